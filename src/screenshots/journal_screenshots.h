// Pictures of the journal windows, for the screenshot run and the
// documentation: each window is built on the session's company, laid out at
// its size and saved as a PNG file without being shown to anybody.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "core/session.h"
#include "core/workspace.h"

namespace tolmo::journal {

// Saves into `folder`: "WinAsiDat1.png" (the editor on the last entry of
// APUNTES), "WinAsiDat1_edicion.png" (the same entry after "Modificar"),
// "WinBRasi1.png" (the entry browse on it) and "BR_TOLMOASI.png" (the entry
// viewer on it; only when the journal has an entry). Returns the paths
// written; a file that could not be written is left out.
QStringList SaveJournalScreenshots(core::Session& session, core::Workspace& workspace, const QString& folder);

}  // namespace tolmo::journal
