// Connects the table access layer's questions to the dialog service.
#pragma once

#include "core/workspace.h"

namespace tolmo::ui {

// The retry question of a sharing conflict, as a yes/no box titled "error".
void InstallRetryQuestion(core::Workspace& workspace);

}  // namespace tolmo::ui
