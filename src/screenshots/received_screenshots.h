// Pictures of the received-invoice windows and of the review, for the
// screenshot run and the documentation, taken on a small sample company
// built in a temporary folder of its own.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::invoicing {

// Saves into `folder`: "WinRecDat1.png" (an intra-community invoice with its
// due dates and payments), "WinRecDat1_edicion.png" (edit mode), the
// browses "WinBRrec1.png" and "Winfacbus1_recibidas.png", the payment
// listing window, the posting dialog "WinRec2Con.png", the groupings
// "WinPagAgr.png" and "WinCobAgr.png" with two invoices each, and
// "CobRep.png" (the review after a run that found a row without invoice).
// Returns the paths written.
QStringList SaveReceivedScreenshots(const QString& folder);

}  // namespace tolmo::invoicing
