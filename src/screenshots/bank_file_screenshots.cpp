#include "screenshots/bank_file_screenshots.h"

#include <QDir>
#include <QTemporaryDir>

#include "core/record_fill.h"
#include "core/session.h"
#include "core/workspace.h"
#include "remittances/reminor_window.h"
#include "remittances/remittance_picker.h"
#include "remittances/remittance_text.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/sample_company.h"

namespace tolmo::remittances {
namespace {

struct SampleLine {
  int kind, number, line;
  const char* reference;
  int64_t account;
  const char* name;
  const char* bank_account;
  const char* amount;
  int due_day;
};

bool BuildBankFileSample(core::Session& session, core::Workspace& ws, const QString& program) {
  const QString company = invoicing::SampleCompanyYear(session, ws, program, 2026,
                                                       {"CUENTAS", "FAC92", "REMESA", "REMLIN"}, F("B12345674"));
  if (company.isEmpty()) return false;
  if (core::Table* t = ws.ABRIRDBF(F("CUENTAS"), QString(), F("CUENTAS"), F("shared"), company); t && t->Append()) {
    if (!core::RecordFill(*t)
             .Number(F("CODCTA"), 57200001)
             .Text(F("NOMCTA"), F("Banco de la empresa"))
             .Text(F("BANCTA"), F("2100-0418-45-0200051332"))
             .ok())
      return false;
    (void)t->Commit();
    t->Unlock();
  }
  ws.CLOSETABLES();

  const SampleLine lines[] = {
      {1, 7, 1, "A-1201", 43000001, "Construcciones Lopez S.A.", "0049-1500-06-1234567890", "1250.00", 5},
      {1, 7, 2, "A-1207", 43000002, "Reformas Garcia", "2085-0103-92-0300731702", "348.50", 10},
      {1, 7, 3, "A-1215", 43000015, "Talleres Ruiz S.L.", "2100-0418-45-0200051332", "2904.00", 15},
      {6, 2, 1, "F-880", 40000001, "Suministros Norte S.A.", "0182-2370-49-0201514455", "992.20", 20},
  };
  core::Table* t = ws.ABRIRDBF(F("REMESA"), QString(), F("REMESA"), F("shared"), company);
  if (t == nullptr) return false;
  for (const SampleLine& s : lines) {
    if (!t->Append()) return false;
    if (!core::RecordFill(*t)
             .Number(F("SERIE"), s.kind)
             .Number(F("NREM"), s.number)
             .Number(F("LREM"), s.line)
             .Date(F("FREM"), QDate(2026, 3, 1))
             .Number(F("CODBAN"), 57200001)
             .Number(F("TRANOMI"), 1)
             .Text(F("NFRA"), F(s.reference))
             .Number(F("CODCTA"), s.account)
             .Text(F("NOMCTA"), F(s.name))
             .Text(F("BANCTA"), F(s.bank_account))
             .Date(F("FVTO"), QDate(2026, 3, s.due_day))
             .Number(F("IMPORTE"), *core::Amount::Parse(s.amount))
             .ok())
      return false;
    (void)t->Commit();
    t->Unlock();
  }
  ws.CLOSETABLES();
  return true;
}

}  // namespace

QStringList SaveBankFileScreenshots(const QString& folder) {
  QStringList written;
  QTemporaryDir dir(QDir(QDir::tempPath()).filePath(F("quelvora-remesas-XXXXXX")));
  if (!dir.isValid()) return written;
  const QString program = QDir::toNativeSeparators(dir.path());
  core::Session session;
  core::Workspace ws;
  if (!BuildBankFileSample(session, ws, program)) return written;
  {
    WinReminor window(session, ws);
    window.picker()->Select(1, 7);
    window.SetFormat(BankFileFormat::kSepa);
    const QString path = QDir(folder).filePath(F("W_Imp1_REMINOR.png"));
    if (reports::SaveWidgetPng(window, path)) written << path;
  }
  ws.CLOSETABLES();
  return written;
}

}  // namespace tolmo::remittances
