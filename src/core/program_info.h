// Names the program shows and writes, and the constants its version text is
// made from.
#pragma once

namespace tolmo::core {

// The program identifier: the name of the start function. Shared code asks
// PROGRAMA() to know which program it serves, and the program folder of an
// installation bears this name.
inline constexpr const char* kProgramId = "QUELVORA";
inline constexpr const char* kProgramDisplayName = "TOLMO Contabilidad";
// The executable's file name (the program file the start-up looks for in the
// current folder).
inline constexpr const char* kExecutableName = "quelvora";

// The version text is display name + " v" + major + "." + minor: major is the
// build year minus the program's first year, minor the build month.
inline constexpr int kFirstYear = 2007;
inline constexpr int kBuildYear = 2010;
inline constexpr int kBuildMonth = 1;
inline constexpr int kBuildDay = 21;

}  // namespace tolmo::core
