// Finding windows and controls by name, and placing a window relative to
// another one (normally the main window "Ventana1").
//
// User-interface thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace tolmo::ui {

// The top-level window whose objectName is `name` (exact match first, then
// ignoring case); null when there is none.
QWidget* FindWindow(const QString& name);
// The widget named `name` inside `window` (exact match first, then ignoring
// case); null when `window` is null or holds no such control.
QWidget* FindControl(QWidget* window, const QString& name);

// Where VENTANACENTRAR puts a window of geometry `window` against the
// rectangle `reference`. `mode`, compared in upper case:
//   "CENTRAR" (or empty)  centred in both directions;
//   "HORIZONTAL"          only the column; column 0 when not narrower;
//   "VERTICAL"            only the row; row 0 when not lower;
//   "ALINEAR"             the window's own position taken relative to the reference.
// Any other mode leaves the window where it is.
QPoint PlacedPosition(const QRect& window, const QRect& reference, const QString& mode);

// Moves `window` by PlacedPosition against `reference`'s frame, or against the
// whole desktop at (0, 0) when `reference` is null. Nothing when `window` is null.
void VENTANACENTRAR(QWidget* window, const QWidget* reference,
                    const QString& mode = QStringLiteral("CENTRAR"));
// The same, finding both windows by name.
void VENTANACENTRAR(const QString& window, const QString& reference = QStringLiteral("Ventana1"),
                    const QString& mode = QStringLiteral("CENTRAR"));

}  // namespace tolmo::ui
