#include "screenshots/invoice_screenshots.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include "core/record_fill.h"
#include "core/session.h"
#include "core/workspace.h"
#include "invoicing/br_emibus_window.h"
#include "invoicing/issued_invoices.h"
#include "invoicing/winemi2con_window.h"
#include "invoicing/winfacemi1_window.h"
#include "invoicing/winfpago_window.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/sample_company.h"
#include "screenshots/window_shot.h"

namespace tolmo::invoicing {
namespace {

using screenshots::A;
using screenshots::Save;

struct SampleInvoice {
  const char* series;
  int64_t number;
  int day, month;
  const char* customer;
  int64_t account;
  const char* base;
  int64_t payment_code;
};

// A company-year 2024 with three customers, two banks and a few invoices,
// one of them partly collected.
bool BuildInvoiceSample(core::Session& session, core::Workspace& ws, const QString& program) {
  const QString company =
      SampleCompanyYear(session, ws, program, 2024, {"CUENTAS", "APUNTES", "CIERRE", "FAC92", "COBROS"});
  if (company.isEmpty()) return false;

  const std::pair<int64_t, const char*> accounts[] = {
      {43000001, "Construcciones Lopez S.A."}, {43000002, "Reformas Garcia"},
      {43000015, "Talleres Ruiz S.L."},         {57200001, "Banco Comercial c/c"},
      {57200002, "Caja Rural c/c"},             {70000000, "Ventas de mercaderias"}};
  core::Table* cuentas = ws.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QStringLiteral("CUENTAS"),
                                     QStringLiteral("shared"), company, 1);
  if (cuentas == nullptr) return false;
  for (const auto& [code, name] : accounts) {
    if (!cuentas->Append()) return false;
    if (!core::RecordFill(*cuentas)
             .Number(QStringLiteral("CODCTA"), code)
             .Text(QStringLiteral("NOMCTA"), QString::fromLatin1(name))
             .ok())
      return false;
    (void)cuentas->Commit();
    cuentas->Unlock();
  }
  const SampleInvoice invoices[] = {
      {"A", 123, 4, 11, "Construcciones Lopez S.A.", 43000001, "1250", 0},
      {"A", 124, 20, 11, "Reformas Garcia", 43000002, "348.5", 2000},
      {"A", 125, 15, 12, "Talleres Ruiz S.L.", 43000015, "2400", 2232},
      {"B", 12, 18, 12, "Reformas Garcia", 43000002, "96", 0},
  };
  core::Table* fac = ws.ABRIRDBF(QStringLiteral("FAC92"), QString(), QStringLiteral("FAC92"),
                                 QStringLiteral("shared"), company, 1);
  if (fac == nullptr) return false;
  for (const SampleInvoice& s : invoices) {
    if (!fac->Append()) return false;
    if (!core::RecordFill(*fac)
             .Text(QStringLiteral("SERFAC"), QString::fromLatin1(s.series))
             .Number(QStringLiteral("NFAC"), s.number)
             .ok())
      return false;
    (void)fac->Commit();
    fac->Unlock();
    IssuedInvoiceDraft d;
    IssuedInvoice f;
    f.series = QString::fromLatin1(s.series);
    f.number = s.number;
    f.date = QDate(2024, s.month, s.day);
    f.customer = QString::fromLatin1(s.customer);
    f.account = s.account;
    f.payment_code = s.payment_code;
    d.Load(f, {});
    d.LeaveBase(0, A(s.base));
    d.LeaveRate(0, A("21"));
    if (s.number == 125) d.LeaveWithholdingRate(A("15"));
    if (!SaveIssuedInvoice(ws, company, d.invoice(), 1).ok) return false;
  }
  // Invoice 125: posted, first instalment collected and posted.
  IssuedInvoiceDraft d;
  auto f = LoadIssuedInvoice(ws, company, QStringLiteral("A"), 125);
  if (!f) return false;
  d.Load(*f, {});
  if (!PostIssuedInvoice(ws, session, d, d.DefaultPostingAccounts(), f->date).ok) return false;
  Collection paid = d.NewCollectionDefaults(2024);
  paid.amount = d.Schedule(2024).front().amount;
  paid.date = QDate(2024, 12, 30);
  paid.bank = 57200001;
  if (!WriteCollection(ws, company, d.invoice(), paid, 1).ok) return false;
  d.CollectionWritten(paid);
  (void)WritePending(ws, company, QStringLiteral("A"), 125, d.invoice().pending);
  (void)PostCollection(ws, d, paid.recno, FindCollectionJournal(ws, session, 2024));
  ws.CLOSETABLES();
  return true;
}

}  // namespace

QStringList SaveInvoiceScreenshots(const QString& folder) {
  QStringList written;
  QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("quelvora-facturas-XXXXXX")));
  if (!dir.isValid()) return written;
  const QString program = QDir::toNativeSeparators(dir.path());
  core::Session session;
  core::Workspace ws;
  if (!BuildInvoiceSample(session, ws, program)) return written;
  {
    WinFacEmi1 window(session, ws);
    window.LoadInvoice(QStringLiteral("A"), 125);
    Save(window, folder, QStringLiteral("WinFacEmi1.png"), &written);
    window.findChild<QTabWidget*>(QStringLiteral("Tab1"))->setCurrentIndex(1);
    Save(window, folder, QStringLiteral("WinFacEmi1_albaranes.png"), &written);
    window.findChild<QTabWidget*>(QStringLiteral("Tab1"))->setCurrentIndex(0);
    window.LoadInvoice(QStringLiteral("A"), 124);
    window.Modify();
    Save(window, folder, QStringLiteral("WinFacEmi1_edicion.png"), &written);
    window.Cancel();
    window.LoadInvoice(QStringLiteral("A"), 124);
    WinEmi2Con posting(ws, program, window.draft(), nullptr);
    Save(posting, folder, QStringLiteral("WinEmi2Con.png"), &written);
    WinFpago terms(2232, program);
    Save(terms, folder, QStringLiteral("WinFpago.png"), &written);
  }
  {
    Winfacbus1 browse(ws, program, 1, QStringLiteral("A"), 125, QString());
    Save(browse, folder, QStringLiteral("Winfacbus1.png"), &written);
  }
  ws.CLOSETABLES();
  return written;
}

}  // namespace tolmo::invoicing
