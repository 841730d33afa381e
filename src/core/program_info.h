// Names the program shows and writes.
#pragma once

namespace tolmo::core {

inline constexpr const char* kProgramDisplayName = "TOLMO Contabilidad";
inline constexpr const char* kExecutableName = "quelvora";

}  // namespace tolmo::core
