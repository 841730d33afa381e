#include "screenshots/received_screenshots.h"

#include <QDir>
#include <QTemporaryDir>
#include <tuple>

#include "core/record_fill.h"
#include "core/session.h"
#include "core/workspace.h"
#include "invoicing/br_rec1_window.h"
#include "invoicing/br_recbus_window.h"
#include "invoicing/cobagr_window.h"
#include "invoicing/coblfec_window.h"
#include "invoicing/cobrep_window.h"
#include "invoicing/received_invoices.h"
#include "invoicing/winrec2con_window.h"
#include "invoicing/winrecdat1_window.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/sample_company.h"
#include "screenshots/window_shot.h"

namespace tolmo::invoicing {
namespace {

using screenshots::A;
using screenshots::Save;

// A company-year 2024 with two suppliers, two banks and three received
// invoices; the first with two due dates, paid once and posted.
bool BuildReceivedSample(core::Session& session, core::Workspace& ws, const QString& program) {
  const QString company = SampleCompanyYear(
      session, ws, program, 2024, {"CUENTAS", "APUNTES", "CIERRE", "FAC92", "COBROS", "FACREB", "FACVTO", "PAGOS"});
  if (company.isEmpty()) return false;
  core::Table* cuentas = ws.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QStringLiteral("CUENTAS"),
                                     QStringLiteral("shared"), company, 1);
  if (cuentas == nullptr) return false;
  const std::pair<int64_t, const char*> accounts[] = {{40000001, "Herramientas Europa GmbH"},
                                                      {40000002, "Suministros Norte S.L."},
                                                      {57200001, "Banco Comercial c/c"},
                                                      {57200002, "Caja Rural c/c"}};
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
  struct Sample {
    int64_t account;
    const char* name;
    const char* reference;
    int day, month, regime;
    const char* base;
  } samples[] = {{40000001, "Herramientas Europa GmbH", "DE-2024-0871", 12, 11, 2, "3200"},
                 {40000002, "Suministros Norte S.L.", "SN/1452", 20, 11, 0, "415.3"},
                 {40000002, "Suministros Norte S.L.", "SN/1530", 5, 12, 0, "128"}};
  for (const Sample& s : samples) {
    ReceivedInvoiceDraft d;
    d.Clear(0, QDate(2024, s.month, s.day));
    d.SetAccount(s.account);
    d.SetSupplier(QString::fromLatin1(s.name));
    d.SetReference(QString::fromLatin1(s.reference));
    d.SetRegime(s.regime);
    d.LeaveBase(0, A(s.base));
    d.LeaveRate(0, A("21"));
    if (!SaveReceivedInvoice(ws, company, d.invoice(), d, 1).ok) return false;
  }
  ReceivedInvoiceDraft d;
  d.Load(*LoadReceivedInvoice(ws, company, 1), {}, {});
  for (int month : {12, 1}) {
    DueDate v;
    v.due = QDate(month == 12 ? 2024 : 2025, month, 12);
    v.amount = A("1936");
    v.bank = 57200001;
    if (!WriteDueDate(ws, company, d.invoice(), v, 1, 2024).ok) return false;
    d.DueDateWritten(v);
  }
  Payment p = d.NewPaymentDefaults();
  p.amount = A("1936");
  p.bank = 57200001;
  if (!WritePayment(ws, company, d.invoice(), p, 1).ok) return false;
  d.PaymentWritten(p);
  (void)WriteReceivedPending(ws, company, 1, d.invoice().pending);
  (void)PostReceivedInvoice(ws, session, d, d.DefaultPostingAccounts(), d.invoice().date);
  // Two pending issued invoices of one customer, for the grouping of
  // collections.
  if (core::Table* fac = ws.ABRIRDBF(QStringLiteral("FAC92"), QString(), QStringLiteral("FAC92"),
                                     QStringLiteral("shared"), company, 1)) {
    const std::tuple<int, int, const char*> issued[] = {{41, 18, "726"}, {57, 10, "302.5"}};
    for (const auto& [number, day, total] : issued) {
      if (!fac->Append()) return false;
      if (!core::RecordFill(*fac)
               .Text(QStringLiteral("SERFAC"), QStringLiteral("A"))
               .Number(QStringLiteral("NFAC"), number)
               .Date(QStringLiteral("FFAC"), QDate(2024, 12, day))
               .Number(QStringLiteral("CODCTA"), 43000007)
               .Text(QStringLiteral("CLIENTE"), QStringLiteral("Construcciones Rio S.A."))
               .Number(QStringLiteral("TFAC"), A(total))
               .Number(QStringLiteral("PEND"), A(total))
               .ok())
        return false;
      (void)fac->Commit();
      fac->Unlock();
    }
  }
  // A payment whose invoice is gone, for the review to find.
  ReceivedInvoice gone = d.invoice();
  gone.registration = 9;
  Payment orphan;
  orphan.date = QDate(2024, 12, 1);
  orphan.amount = A("50");
  (void)WritePayment(ws, company, gone, orphan, 1);
  ws.CLOSETABLES();
  return true;
}

}  // namespace

QStringList SaveReceivedScreenshots(const QString& folder) {
  QStringList written;
  QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("quelvora-recibidas-XXXXXX")));
  if (!dir.isValid()) return written;
  const QString program = QDir::toNativeSeparators(dir.path());
  core::Session session;
  core::Workspace ws;
  if (!BuildReceivedSample(session, ws, program)) return written;
  {
    WinRecDat1 window(session, ws);
    window.LoadInvoice(1);
    Save(window, folder, QStringLiteral("WinRecDat1.png"), &written);
    window.LoadInvoice(2);
    window.Modify();
    Save(window, folder, QStringLiteral("WinRecDat1_edicion.png"), &written);
    window.Cancel();
  }
  {
    WinBRrec1 browse(ws, session.RUTAEMPRESA, 2);
    Save(browse, folder, QStringLiteral("WinBRrec1.png"), &written);
    WImp1Settlements listing(session, ws, SettlementKind::kPayments);
    Save(listing, folder, QStringLiteral("W_Imp1_pagos.png"), &written);
  }
  {
    WinRecbus1 browse(ws, program, 1, 0, QStringLiteral("Suministros"), true);
    Save(browse, folder, QStringLiteral("Winfacbus1_recibidas.png"), &written);
  }
  {
    WinRecDat1 window(session, ws);
    window.LoadInvoice(2);
    WinRec2Con posting(ws, program, window.draft(), nullptr);
    Save(posting, folder, QStringLiteral("WinRec2Con.png"), &written);
  }
  for (SettlementKind kind : {SettlementKind::kPayments, SettlementKind::kCollections}) {
    WinCobAgr grouping(session, ws, kind);
    uint32_t next = kind == SettlementKind::kPayments ? 2 : 1;
    grouping.SetBrowse([&](const GroupingBrowseStart&) { return EmibusChoice{next++, session.RUTAEMPRESA, 1}; });
    grouping.AddRow();
    grouping.AddRow();
    Save(grouping, folder,
         kind == SettlementKind::kPayments ? QStringLiteral("WinPagAgr.png") : QStringLiteral("WinCobAgr.png"),
         &written);
  }
  ws.CLOSETABLES();
  {
    CobRep review(session, ws, QStringLiteral("PAGOS"));
    review.Repasar();
    Save(review, folder, QStringLiteral("CobRep.png"), &written);
  }
  ws.CLOSETABLES();
  return written;
}

}  // namespace tolmo::invoicing
