// Button icons: icon files that the installation provides, else the icons
// built into the program ("ZIMPRIMIR" ...).
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace tolmo::ui {

// The icon names the program carries itself, "Z" + the name in upper case.
const QStringList& BuiltInIconNames();

// The icon file for `name`: for each extension ".ico", ".bmp", ".jpg", ".gif"
// in turn, the folders "Ico" beside the program folder, "Ico" inside the
// product-family folder "TolmoWin" of the program folder's path, and
// "TolmoWin/Ico" under `root` are tried; the first file found wins and its full
// path is returned. Folder and file names are matched ignoring case. When
// there is none, "Z" + name, the name of the built-in icon.
QString ICOBUS(const QString& name, const QString& program_folder,
               const QString& root = QStringLiteral("/"));

// The built-in icon of that name ("ZIMPRIMIR", "Zimprimir" or "imprimir");
// a null icon when the program carries none by that name.
QIcon BuiltInIcon(const QString& name);

// The icon a button shows for `name`: the file ICOBUS finds, else the
// built-in icon, else a null icon (the button shows no icon).
QIcon ButtonIcon(const QString& name, const QString& program_folder,
                 const QString& root = QStringLiteral("/"));

}  // namespace tolmo::ui
