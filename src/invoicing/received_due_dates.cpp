#include "invoicing/received_due_dates.h"

#include <QDir>
#include <vector>

#include "accounts/selection_keeper.h"
#include "core/company_registry.h"
#include "invoicing/invoice_terms.h"
#include "storage/dbf.h"

namespace tolmo::invoicing {

QString VENCIR(core::Workspace& ws, const core::Session& session, int company, int64_t registration,
               const QDate& invoice_date) {
  const QString none = QStringLiteral("Vto.");
  QString folder = session.RUTAEMPRESA;
  if (company != session.NUMEMP) {
    const core::CompanyFolderResult where = core::BUSRUTAEMP(ws, session.RUTAPROGRAMA, session.NUMEMP, company);
    if (!where.found()) return none;
    folder = where.folder;
  }
  if (!storage::DbfTable::FindFile(QDir(folder).filePath(QStringLiteral("FACVTO.DBF")).toStdString())) return none;
  accounts::SelectionKeeper keep(ws);
  const bool own = QDir::cleanPath(folder) == QDir::cleanPath(ws.company_folder());
  const QString alias = own ? QStringLiteral("FACVTO") : QStringLiteral("FACVTO_O");
  core::Table* t = ws.ABRIRDBF(QStringLiteral("FACVTO"), QString(), alias, QStringLiteral("shared"), folder);
  if (t != nullptr && QDir::cleanPath(t->folder()) != QDir::cleanPath(folder)) {
    ws.Close(alias);
    t = ws.ABRIRDBF(QStringLiteral("FACVTO"), QString(), alias, QStringLiteral("shared"), folder);
  }
  if (t == nullptr) return none;
  accounts::PositionKeeper position(*t);
  t->SetOrder(1);
  std::vector<int> days;
  for (bool found = t->Seek(registration); found && !t->eof() && t->Integer(QStringLiteral("NREG")) == registration;
       t->Skip(1)) {
    if (t->Integer(QStringLiteral("NEMP")) != company) continue;
    const QDate due = t->Date(QStringLiteral("FVTO"));
    days.push_back(invoice_date.isValid() && due.isValid() ? static_cast<int>(invoice_date.daysTo(due)) : 0);
  }
  return ReceivedDueDaysText(days);
}

}  // namespace tolmo::invoicing
