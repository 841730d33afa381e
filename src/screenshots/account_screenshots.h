// Pictures of the chart-of-accounts windows, drawn off screen from a small
// sample company and saved as PNG files, so their looks can be checked
// without anybody at the screen.
//
// User-interface thread only; needs the application object.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::accounts {

// Saves "WinCueDat1.png" (an account loaded in view mode), "WinBRcue1.png"
// (the picker after typing "gar") and "W_CueSal1.png" into `folder`, which is
// made when missing. The sample company lives in a temporary folder removed
// afterwards. `saved` receives the files written. False when a picture could
// not be written.
bool SaveAccountScreenshots(const QString& folder, QStringList* saved = nullptr);

}  // namespace tolmo::accounts
