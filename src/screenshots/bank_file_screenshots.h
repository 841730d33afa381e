// Picture of the bank file window, taken on a small sample company of its
// own in a temporary folder with two saved remittances.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::remittances {

// Saves "W_Imp1_REMINOR.png" into `folder`; returns the paths written.
QStringList SaveBankFileScreenshots(const QString& folder);

}  // namespace tolmo::remittances
