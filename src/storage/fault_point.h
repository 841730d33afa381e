// Named places in the engine where a test may stop the process (a kill at a
// chosen moment) to show that what is left on disk is whole. The program
// installs no handler, and then a point costs one test of a pointer.
//
// The handler is process-wide; set it before the work starts (tests set it in
// a child process they then kill or let end).
#pragma once

namespace tolmo::storage {

using FaultPointHandler = void (*)(const char* point);

// Installs `handler` (null removes it).
void SetFaultPointHandler(FaultPointHandler handler);

// Calls the handler, if any, with the point's name.
void FaultPoint(const char* point);

}  // namespace tolmo::storage
