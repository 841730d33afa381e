#include "screenshots/remittance_screenshots.h"

#include <QDir>
#include <QTemporaryDir>

#include "core/clock.h"
#include "core/record_fill.h"
#include "core/session.h"
#include "core/workspace.h"
#include "remittances/remelim_window.h"
#include "remittances/remittance_picker.h"
#include "remittances/remittance_store.h"
#include "remittances/winremdat_window.h"
#include "remittances/winremdatvto_window.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/sample_company.h"
#include "screenshots/window_shot.h"
#include "ui/scripted_dialogs.h"

namespace tolmo::remittances {
namespace {

using screenshots::A;
using screenshots::Save;

RemittanceLine Row(const char* reference, int64_t account, const char* name, const char* bank, const char* town,
                   const QDate& due, const char* amount, int64_t invoice) {
  RemittanceLine l;
  l.reference = QString::fromLatin1(reference);
  l.account = account;
  l.name = QString::fromLatin1(name);
  l.bank_account = QString::fromLatin1(bank);
  l.cheque = QString::fromLatin1(town);
  l.due = due;
  l.amount = A(amount);
  l.company = invoice != 0 ? 1 : 0;
  l.invoice = invoice;
  return l;
}

// A company-year 2026 with a bank, three customers and two employees, and
// three remittances: receipts 1 and 2 (the first posted) and transfers 1.
bool BuildRemittanceSample(core::Session& session, core::Workspace& ws, const QString& program) {
  const QString company = invoicing::SampleCompanyYear(
      session, ws, program, 2026, {"CUENTAS", "APUNTES", "CIERRE", "FAC92", "COBROS", "REMESA", "REMLIN"});
  if (company.isEmpty()) return false;
  core::Table* cuentas = ws.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QStringLiteral("CUENTAS"),
                                     QStringLiteral("shared"), company, 1);
  if (cuentas == nullptr) return false;
  struct Account {
    int64_t code;
    const char* name;
    const char* bank;
    const char* postal_code;
    const char* town;
  } const accounts[] = {{43000001, "Construcciones Ribera S.L.", "2100-0418-45-0200051332", "46001", "VALENCIA"},
                        {43000002, "Reformas del Sur S.A.", "2085-0103-92-0300731702", "41001", "SEVILLA"},
                        {43000003, "Talleres Nogal S.L.", "0049-1500-06-1234567890", "28001", "MADRID"},
                        {46500001, "Lucia Martin Soler", "0182-2370-49-0201514455", "28013", "MADRID"},
                        {46500002, "Pedro Gil Campos", "2100-0418-45-0200051332", "28013", "MADRID"},
                        {57200001, "Banco Comercial c/c", "", "", ""}};
  for (const Account& a : accounts) {
    if (!cuentas->Append()) return false;
    if (!core::RecordFill(*cuentas)
             .Number(QStringLiteral("CODCTA"), a.code)
             .Text(QStringLiteral("NOMCTA"), QString::fromLatin1(a.name))
             .Text(QStringLiteral("BANCTA"), QString::fromLatin1(a.bank))
             .Text(QStringLiteral("CODPOS"), QString::fromLatin1(a.postal_code))
             .Text(QStringLiteral("POBCTA"), QString::fromLatin1(a.town))
             .ok())
      return false;
    (void)cuentas->Commit();
    cuentas->Unlock();
  }
  RemittanceHeader receipts;
  receipts.date = QDate(2026, 3, 2);
  receipts.entry = 41;
  receipts.bank = kDefaultBank;
  const std::vector<RemittanceLine> first = {
      Row("118-A", 43000001, "Construcciones Ribera S.L.", "2100-0418-45-0200051332", "46001-VALENCIA",
          QDate(2026, 3, 15), "1815.00", 118),
      Row("121-A", 43000002, "Reformas del Sur S.A.", "2085-0103-92-0300731702", "41001-SEVILLA",
          QDate(2026, 3, 20), "742.50", 121),
      Row("124-A", 43000003, "Talleres Nogal S.L.", "0049-1500-06-1234567890", "28001-MADRID",
          QDate(2026, 3, 31), "2299.00", 124)};
  std::vector<RemittanceLine> lines = first;
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i].line = static_cast<int>(i) + 1;
    lines[i].date = receipts.date;
    lines[i].entry = receipts.entry;
    lines[i].bank = receipts.bank;
  }
  if (!SaveRemittance(ws, receipts, lines, {}).ok) return false;
  receipts.date = QDate(2026, 4, 1);
  receipts.entry = 0;
  lines.resize(2);
  lines[0].amount = A("605.00");
  lines[0].due = QDate(2026, 4, 15);
  lines[1].amount = A("1210.00");
  lines[1].due = QDate(2026, 4, 30);
  for (auto& l : lines) {
    l.date = receipts.date;
    l.entry = 0;
  }
  if (!SaveRemittance(ws, receipts, lines, {}).ok) return false;
  RemittanceHeader payroll;
  payroll.kind = 6;
  payroll.date = QDate(2026, 3, 31);
  payroll.transfer_type = 1;
  std::vector<RemittanceLine> wages = {
      Row("NOMINA 03", 46500001, "Lucia Martin Soler", "0182-2370-49-0201514455", "28013-MADRID",
          QDate(2026, 3, 31), "1480.25", 0),
      Row("NOMINA 03", 46500002, "Pedro Gil Campos", "2100-0418-45-0200051332", "28013-MADRID",
          QDate(2026, 3, 31), "1395.60", 0)};
  for (size_t i = 0; i < wages.size(); ++i) {
    wages[i].kind = 6;
    wages[i].line = static_cast<int>(i) + 1;
    wages[i].date = payroll.date;
    wages[i].bank = payroll.bank;
  }
  if (!SaveRemittance(ws, payroll, wages, {}).ok) return false;
  ws.CLOSETABLES();
  return true;
}

}  // namespace

QStringList SaveRemittanceEditorScreenshots(const QString& folder) {
  QStringList written;
  QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("quelvora-remesas-XXXXXX")));
  if (!dir.isValid()) return written;
  const QString program = QDir::toNativeSeparators(dir.path());
  core::Session session;
  core::Workspace ws;
  core::ScopedToday today(QDate(2026, 4, 2));
  if (!BuildRemittanceSample(session, ws, program)) return written;
  {
    WinRemDat window(session, ws);
    window.LoadRemittance(1, 1);
    Save(window, folder, QStringLiteral("WinRemDat.png"), &written);
    window.LoadRemittance(1, 2);
    window.Modify();
    window.AddLine();
    window.CellTyped(window.current_row(), WinRemDat::kImporte, QStringLiteral("150"));
    window.SelectRow(1);
    {
      // The question of "Eliminar linea" answered without a screen.
      ui::ScriptedDialogs answers;
      answers.ExpectQuestion(ui::TextMatch::Anything(), true);
      ui::ScopedDialogs scope(answers);
      window.ToggleLine();
    }
    window.SelectRow(2);  // the marked row shows its colour when not selected
    Save(window, folder, QStringLiteral("WinRemDat_edicion.png"), &written);
    {
      WinRemDatVto dialog(session, ws, window.draft(), &window);
      dialog.SetRange(QDate(2026, 4, 1), QDate(2026, 4, 30));
      Save(dialog, folder, QStringLiteral("WinRemDatVto.png"), &written);
    }
    window.Cancel();
    window.SetKind(6);
    window.LoadRemittance(6, 1);
    Save(window, folder, QStringLiteral("WinRemDat_transferencias.png"), &written);
  }
  {
    RemittanceChooser chooser(ws, 1, 2);
    Save(chooser, folder, QStringLiteral("BR_REM1.png"), &written);
  }
  {
    WinRemElim deletion(session, ws);
    Save(deletion, folder, QStringLiteral("REMELIM.png"), &written);
  }
  ws.CLOSETABLES();
  return written;
}

}  // namespace tolmo::remittances
