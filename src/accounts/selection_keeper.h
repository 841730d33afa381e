// The selection guards live in core; the account lookups and their callers
// name them from here as well.
#pragma once

#include "core/selection_keeper.h"

namespace tolmo::accounts {

using core::PositionKeeper;
using core::SelectionKeeper;

}  // namespace tolmo::accounts
