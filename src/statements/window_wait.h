// What the statement windows show while a listing is being built.
#pragma once

#include <QApplication>
#include <QString>

namespace tolmo::statements {

inline const QString kWaitText = QStringLiteral("Procesando datos del listado");

// Lets the window repaint (its wait text, its progress) while the rows are
// built, without taking the user's clicks and keys.
inline void Pump() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace tolmo::statements
