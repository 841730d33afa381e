// COPIAPP: the values of a window's controls as text, to the clipboard.
//
// User-interface thread only.
#pragma once

#include <QString>

class QWidget;

namespace tolmo::ui {

// The value of a control as text: the text of text boxes, labels and combo
// boxes, "dd-mm-yyyy" for dates, ".T." or ".F." for check boxes and radio
// buttons, the number of spin boxes and progress bars. Null for controls
// without a value (push buttons, grids, containers).
QString ControlValueText(const QWidget* control);

// Copies one line per named control of `window`, "name value", sorted by
// control name, to the clipboard and shows the lines in an information box
// titled "Portapapeles". Mode "TODOS" (any case) takes every control with a
// value; any other mode only those whose names begin with "T_". Returns the
// copied text; nothing happens for a null window.
QString COPIAPP(const QString& mode, QWidget* window);
// The same for the window named `window`.
QString COPIAPP(const QString& mode, const QString& window);

}  // namespace tolmo::ui
