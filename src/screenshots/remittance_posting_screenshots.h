// Pictures of the remittance posting and listing windows, for the
// screenshot run and the documentation, taken on a small sample company
// built in a temporary folder of its own.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::remittances {

// Saves into `folder`: "REMCONT.png" (a posted receipts remittance and a
// transfer one), "W_Imp1_REMLCTA.png", "W_Imp1_REMLCON.png",
// "W_Imp1_REMIREM.png" and "REMIREM_hoja.png" (the first page of the
// remittance document). Returns the paths written.
QStringList SaveRemittancePostingScreenshots(const QString& folder);

}  // namespace tolmo::remittances
