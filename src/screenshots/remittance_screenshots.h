// Pictures of the remittance editor and its windows, for the screenshot run
// and the documentation, taken on a small sample company built in a
// temporary folder of its own.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::remittances {

// Saves into `folder`: "WinRemDat.png" (a receipt remittance of three
// invoices), "WinRemDat_edicion.png" (edit mode with a row marked for
// removal), "WinRemDat_transferencias.png" (a transfer remittance),
// "WinRemDatVto.png" (the due-date import), "BR_REM1.png" (the chooser) and
// "REMELIM.png" (the deletion window). Returns the paths written.
QStringList SaveRemittanceEditorScreenshots(const QString& folder);

}  // namespace tolmo::remittances
