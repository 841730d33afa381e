#include "storage/fault_point.h"

namespace tolmo::storage {

namespace {
FaultPointHandler g_handler = nullptr;
}  // namespace

void SetFaultPointHandler(FaultPointHandler handler) { g_handler = handler; }

void FaultPoint(const char* point) {
  if (g_handler) g_handler(point);
}

}  // namespace tolmo::storage
