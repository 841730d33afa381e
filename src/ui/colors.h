// The colour vocabulary of the windows ("AZULCLARO", "GRISCLARO" ...), the
// platform's system colours, and the editable/read-only look of a control.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace tolmo::ui {

// The named colour, compared ignoring case; white for a name not in the table.
QColor MICOLOR(const QString& name);

// Background colour of a window or control, kept by Qt's palette.
void SetBackground(QWidget* widget, const QColor& color);

// true: the control becomes editable on "BLANCO"; false: read-only on
// "GRISCLARO". Controls without a read-only state (buttons, check boxes) are
// enabled or disabled instead. Returns false when the control does not exist.
bool MICOLOR_ENABLED(bool flag, QWidget* control);
bool MICOLOR_ENABLED(bool flag, const QString& window, const QString& control);

// The platform's current colour for a system colour element, by its classic
// name ("BTNFACE", "COLOR_BTNFACE", "3DFACE" ...) or index (15). Black for an
// element that does not exist.
QColor COLORSYS(const QString& element);
QColor COLORSYS(int element);

}  // namespace tolmo::ui
