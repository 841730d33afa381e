// Pictures of the ledger and balance windows, drawn off screen from a small
// sample company of two fiscal years and saved as PNG files, so their looks
// can be checked without anybody at the screen.
//
// User-interface thread only; needs the application object.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::statements {

// Saves into `folder` (made when missing): "WinBRext1.png" (the ledger's
// selection on the bank account), "WinBRext1b.png" (its rows over both
// years), "W_Imp1_mayor.png" (the ledger's print dialog), "BALSYS2.png",
// "BALSYS1.png" (with an account chosen) and "BALMAY2.png". The sample
// company lives in a temporary folder removed afterwards. `saved` receives
// the files written. False when a picture could not be written.
bool SaveStatementScreenshots(const QString& folder, QStringList* saved = nullptr);

}  // namespace tolmo::statements
