// Pictures of the statement dialogs, the result summary and its chart in
// each type, drawn off screen from a small company of two fiscal years and
// saved as PNG files.
//
// User-interface thread only; needs the application object.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::statements {

// Saves into `folder` (made when missing): "BALSIT.png", "BALPYG.png",
// "W_ResVenta.png" (2023 and 2024 computed) and "GraphTest_Barras.png",
// "GraphTest_Lineas.png", "GraphTest_Puntos.png". `saved` receives the
// files written. False when a picture could not be written.
bool SaveResultScreenshots(const QString& folder, QStringList* saved = nullptr);

}  // namespace tolmo::statements
