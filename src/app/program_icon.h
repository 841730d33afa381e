// The program's own icon "QUELVORA": the main window's icon and the default
// icon of every window.
#pragma once

#include <QIcon>
#include <QString>

namespace tolmo::app {

// The installation's icon file for "Quelvora" when the icon lookup finds one
// (Ico folders beside the program folder), else the icon the program carries.
QIcon ProgramIcon(const QString& program_folder);

}  // namespace tolmo::app
