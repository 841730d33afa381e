// The program's start: regional settings, one copy per executable, the
// program folder and the session, the company registry, the main window, and
// the clean-up when the main window has gone.
//
// User-interface thread only.
#pragma once

#include <QString>

#include "core/startup.h"

namespace tolmo::app {

// Spanish for everything the toolkit shows and formats.
void ApplyRegionalSettings();

// Start-up steps 7 to 9 (core::StartCompanyRegistry) with their questions and
// messages through the dialog service.
core::RegistryStartup StartCompanyRegistry(core::Session& session, core::Workspace& workspace);

// The start function: runs the session until the main window is released and
// returns the exit code. The application object must exist. Recognises
// "--screenshot-dir DIR" (used by scripts/screenshots): every window is
// opened in turn, saved as a PNG in DIR, and the program ends.
int QUELVORA();

}  // namespace tolmo::app
