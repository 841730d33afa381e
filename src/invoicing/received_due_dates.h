// VENCIR: the description of a received invoice's hand-entered due dates,
// read from FACVTO of the invoice's company-year.
//
// User-interface thread only, like every table operation.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

#include "core/session.h"
#include "core/workspace.h"

namespace tolmo::invoicing {

// "Vto.30,60 dias" for due dates 30 and 60 days after `invoice_date`;
// "Contado" for an invoice without rows; "Vto." when the company-year has no
// FACVTO table. The folder is the session's company folder, or that of
// company-year `company` through the registry when it is another one. The
// workspace's selected table is as it was afterwards.
QString VENCIR(core::Workspace& ws, const core::Session& session, int company, int64_t registration,
               const QDate& invoice_date);

}  // namespace tolmo::invoicing
