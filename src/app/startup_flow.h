// The program's start: regional settings, one copy per executable, the
// program folder and the session, the company registry, the main window, and
// the clean-up when the main window has gone.
//
// User-interface thread only.
#pragma once

#include <QString>

#include "core/startup.h"

namespace tolmo::app {

// Spanish for everything the toolkit shows and formats: the locale and the
// toolkit's own texts (file choosers, the menus of text boxes, standard
// buttons).
void ApplyRegionalSettings();

// Installs the toolkit's Spanish translation (qtbase_es from the toolkit's
// translations folder) once; false when it is not installed, and the toolkit's
// texts stay in English. The application object must exist.
bool LoadToolkitTranslation();

// Start-up steps 7 to 9 (core::StartCompanyRegistry) with their questions and
// messages through the dialog service.
core::RegistryStartup StartCompanyRegistry(core::Session& session, core::Workspace& workspace);

// The start function: runs the session until the main window is released and
// returns the exit code. The application object must exist. Recognises
// "--screenshot-dir DIR" (used by scripts/screenshots): every window is
// opened in turn, saved as a PNG in DIR, and the program ends.
int QUELVORA();

}  // namespace tolmo::app
