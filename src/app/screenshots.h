// The screenshot run (quelvora --screenshot-dir DIR): each window built so far
// is opened in turn and saved as a PNG, so its looks can be checked without
// anybody at the screen.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <memory>

#include "ui/dialogs.h"

namespace tolmo::app {

class Ventana1;

// A dialog service for runs without a user: every box is written to the
// standard error output, questions are answered yes, three-button boxes with
// their first button, and inputs and choosers are cancelled.
std::unique_ptr<ui::DialogService> UnattendedDialogs();

// Saves the main window, each of its menus and sub-menus, and every other
// window built so far into `folder` ("Ventana1.png", "Ventana1_menu_Empresas.png",
// "VERDATOSPROG.png" ...), and prints one line per file with its size. False
// when a picture could not be written.
bool TakeScreenshots(Ventana1& main, const QString& folder);

}  // namespace tolmo::app
