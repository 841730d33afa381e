// Pictures of the year-end windows for the screenshot run: each is built on
// the session's company with its figures, laid out at its size and saved as
// a PNG file; nothing is posted nor opened.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "core/session.h"
#include "core/workspace.h"

namespace tolmo::journal {

// Saves into `folder`: "W_Imp1_ASICIE.png" (the closing entry window after
// "Calcular"), "WinEmpApe.png" (when the session's company can open its next
// year) and "WinEmpSini.png" (towards the next year, or the year the opening
// would make). Returns the paths written.
QStringList SaveYearEndScreenshots(core::Session& session, core::Workspace& workspace, const QString& folder);

}  // namespace tolmo::journal
