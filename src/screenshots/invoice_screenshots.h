// Pictures of the issued-invoice windows, for the screenshot run and the
// documentation. They are taken on a small sample company built for the
// purpose in a temporary folder of its own, so that no user data is touched
// and every page has something to show.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::invoicing {

// Saves into `folder`: "WinFacEmi1.png" (an invoice with its schedule and
// collections), "WinFacEmi1_albaranes.png" (the delivery-note page),
// "WinFacEmi1_edicion.png" (edit mode), "WinEmi2Con.png" (the posting
// dialog), "WinFpago.png" and "Winfacbus1.png" (the browse). Returns the
// paths written.
QStringList SaveInvoiceScreenshots(const QString& folder);

}  // namespace tolmo::invoicing
