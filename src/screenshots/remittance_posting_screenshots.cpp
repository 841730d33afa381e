#include "screenshots/remittance_posting_screenshots.h"

#include <QDir>
#include <QTemporaryDir>

#include "core/session.h"
#include "core/workspace.h"
#include "remittances/remcont_window.h"
#include "remittances/remittance_listing_window.h"
#include "remittances/remittance_listings.h"
#include "remittances/remittance_posting.h"
#include "remittances/remittance_text.h"
#include "reports/page_render.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/sample_company.h"
#include "screenshots/window_shot.h"

namespace tolmo::remittances {
namespace {

using screenshots::A;
using screenshots::Save;

// Keeps the pages drawn on it, to be painted as the preview would.
class PageKeeper : public reports::TPRINTBASE {
 public:
  PageKeeper() { setunits(F("MM"), 4); }
  reports::RecordedDocument doc;

 protected:
  void beginpagex(double, double) override { doc.pages.push_back({QSizeF(210, 297), {}}); }
  void printdatax(const reports::TextItem& t) override { Add(t); }
  void printlinex(const reports::LineItem& l) override { Add(l); }

 private:
  void Add(reports::PageItem item) {
    if (!doc.pages.empty()) doc.pages.back().items.push_back(std::move(item));
  }
};

// A company-year 2026 with its bank, two customers and a supplier, three
// issued invoices in a receipts remittance (posted) and a transfer.
bool BuildPostingSample(core::Session& session, core::Workspace& ws, const QString& program) {
  const QString company = invoicing::SampleCompanyYear(
      session, ws, program, 2026,
      {"CUENTAS", "APUNTES", "CIERRE", "FAC92", "COBROS", "FACREB", "FACVTO", "PAGOS", "REMESA", "REMLIN"});
  if (company.isEmpty()) return false;

  core::Table* cuentas = ws.ABRIRDBF(F("CUENTAS"), QString(), F("CUENTAS"), F("shared"), company, 1);
  if (cuentas == nullptr) return false;
  struct Account {
    int64_t code;
    const char* name;
    const char* bank;
  } accounts[] = {{57200001, "Banco Comercial c/c", "2100-0418-45-0200051332"},
                  {66430001, "Gastos bancarios", ""},
                  {43000001, "Construcciones Levante S.A.", "0049-1500-05-1234567890"},
                  {43000002, "Reformas Garcia S.L.", "2085-0103-92-0300731702"},
                  {40000001, "Suministros Norte S.L.", "0182-2370-41-0201514455"}};
  for (const Account& a : accounts) {
    if (!cuentas->Append()) return false;
    (void)(cuentas->SetNumber(F("CODCTA"), a.code) && cuentas->SetText(F("NOMCTA"), F(a.name)) &&
           cuentas->SetText(F("BANCTA"), F(a.bank)) && cuentas->Commit());
    cuentas->Unlock();
  }
  core::Table* fac = ws.ABRIRDBF(F("FAC92"), QString(), F("FAC92"), F("shared"), company, 1);
  core::Table* rem = OpenRemittances(ws);
  if (fac == nullptr || rem == nullptr) return false;
  struct Line {
    int kind, number, line;
    const char* reference;
    int64_t account;
    const char* name;
    const char* bank;
    const char* amount;
    int due_day, due_month;
  } lines[] = {{1, 1, 1, "101-A", 43000001, "Construcciones Levante S.A.", "0049-1500-05-1234567890", "1210.00", 15, 3},
               {1, 1, 2, "102-A", 43000002, "Reformas Garcia S.L.", "2085-0103-92-0300731702", "484.00", 31, 3},
               {1, 1, 3, "103-A", 43000001, "Construcciones Levante S.A.", "0049-1500-05-1234567890", "363.00", 15, 4},
               {6, 1, 1, "SN/1452", 40000001, "Suministros Norte S.L.", "0182-2370-41-0201514455", "502.51", 10, 3}};
  for (const Line& l : lines) {
    if (l.kind == 1) {
      if (!fac->Append()) return false;
      (void)(fac->SetText(F("SERFAC"), F("A")) &&
             fac->SetNumber(F("NFAC"), QString::fromLatin1(l.reference).left(3).toLongLong()) &&
             fac->SetDate(F("FFAC"), QDate(2026, 2, 20)) && fac->SetNumber(F("CODCTA"), l.account) &&
             fac->SetText(F("CLIENTE"), F(l.name)) && fac->SetNumber(F("TFAC"), A(l.amount)) &&
             fac->SetNumber(F("PEND"), A(l.amount)) && fac->SetNumber(F("NEMP"), 1) && fac->Commit());
      fac->Unlock();
    }
    if (!rem->Append()) return false;
    (void)(rem->SetNumber(F("SERIE"), l.kind) && rem->SetNumber(F("NREM"), l.number) &&
           rem->SetNumber(F("LREM"), l.line) && rem->SetDate(F("FREM"), QDate(2026, 3, 2)) &&
           rem->SetNumber(F("CODBAN"), 57200001) && rem->SetNumber(F("TRANOMI"), 1) &&
           rem->SetText(F("NFRA"), F(l.reference)) && rem->SetNumber(F("CODCTA"), l.account) &&
           rem->SetText(F("NOMCTA"), F(l.name)) && rem->SetText(F("BANCTA"), F(l.bank)) &&
           rem->SetDate(F("FVTO"), QDate(2026, l.due_month, l.due_day)) &&
           rem->SetNumber(F("IMPORTE"), A(l.amount)) && rem->Commit());
    rem->Unlock();
  }
  if (!PostRemittance(ws, session, 1, 1, A("4.50"), kDefaultChargesAccount).ok) return false;
  (void)RecordCollections(ws, session, 1, 1);
  ws.CLOSETABLES();
  return true;
}

}  // namespace

QStringList SaveRemittancePostingScreenshots(const QString& folder) {
  QStringList written;
  QTemporaryDir dir(QDir(QDir::tempPath()).filePath(F("quelvora-remesas-XXXXXX")));
  if (!dir.isValid()) return written;
  const QString program = QDir::toNativeSeparators(dir.path());
  core::Session session;
  core::Workspace ws;
  if (!BuildPostingSample(session, ws, program)) return written;
  {
    WinRemCont window(session, ws);
    Save(window, folder, F("REMCONT.png"), &written);
  }
  {
    WinRemListing window(session, ws, true);
    Save(window, folder, F("W_Imp1_REMLCTA.png"), &written);
  }
  {
    WinRemListing window(session, ws, false);
    Save(window, folder, F("W_Imp1_REMLCON.png"), &written);
  }
  {
    WinRemPrint window(session, ws);
    Save(window, folder, F("W_Imp1_REMIREM.png"), &written);
  }
  const RemittanceDocument doc = BuildRemittanceDocument(ws, 1, 1, 1);
  PageKeeper p;
  PrintRemittanceDocument(p, doc, 20, 20, 1, session.NOMPROGRAMA, session.NOMEMPRESA, QDate(2026, 3, 2));
  if (!p.doc.pages.empty()) {
    const QString path = QDir(folder).filePath(F("REMIREM_hoja.png"));
    if (reports::RenderPageImage(p.doc.pages.front(), 4).save(path)) written.append(path);
  }
  ws.CLOSETABLES();
  return written;
}

}  // namespace tolmo::remittances
