#include "screenshots/statement_screenshots.h"

#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include "core/company_folder.h"
#include "core/record_fill.h"
#include "core/session.h"
#include "core/workspace.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/sample_company.h"
#include "statements/ledger_book_window.h"
#include "statements/subaccount_ledger_window.h"
#include "statements/trial_balance_window.h"

namespace tolmo::statements {

namespace {

struct SampleLine {
  int64_t entry;
  int day, month;
  int64_t code;
  const char* text;
  const char* debit;
  const char* credit;
};

// Two years of a small shop: the bank account moves in both.
const SampleLine kYear2023[] = {
    {1, 1, 1, 57200001, "Asiento de apertura", "12000", "0"},
    {1, 1, 1, 10000000, "Asiento de apertura", "0", "12000"},
    {4, 14, 3, 43000001, "Factura 2023-015 Talleres Ebro", "1815", "0"},
    {4, 14, 3, 70000000, "Factura 2023-015 Talleres Ebro", "0", "1500"},
    {4, 14, 3, 47700000, "Factura 2023-015 Talleres Ebro", "0", "315"},
    {9, 2, 5, 57200001, "Cobro factura 2023-015", "1815", "0"},
    {9, 2, 5, 43000001, "Cobro factura 2023-015", "0", "1815"},
    {15, 30, 9, 62900000, "Alquiler local septiembre", "850", "0"},
    {15, 30, 9, 57200001, "Alquiler local septiembre", "0", "850"},
};
const SampleLine kYear2024[] = {
    {1, 1, 1, 57200001, "Asiento de apertura", "12965", "0"},
    {1, 1, 1, 10000000, "Asiento de apertura", "0", "12965"},
    {3, 18, 1, 62800000, "Recibo luz enero", "142.37", "0"},
    {3, 18, 1, 57200001, "Recibo luz enero", "0", "142.37"},
    {6, 7, 2, 43000002, "Factura 2024-004 Comercial Duero", "2420", "0"},
    {6, 7, 2, 70000000, "Factura 2024-004 Comercial Duero", "0", "2000"},
    {6, 7, 2, 47700000, "Factura 2024-004 Comercial Duero", "0", "420"},
    {8, 4, 3, 57200001, "Cobro factura 2024-004", "2420", "0"},
    {8, 4, 3, 43000002, "Cobro factura 2024-004", "0", "2420"},
    {11, 29, 3, 62900000, "Alquiler local marzo", "850", "0"},
    {11, 29, 3, 57200001, "Alquiler local marzo", "0", "850"},
};

const std::pair<int64_t, const char*> kAccounts[] = {
    {10000000, "Capital social"},      {43000001, "Talleres Ebro SL"},   {43000002, "Comercial Duero SA"},
    {47700000, "H.P. IVA repercutido"}, {57200001, "Banco Castilla c/c"}, {62800000, "Suministros"},
    {62900000, "Arrendamientos"},       {70000000, "Ventas de mercaderias"},
};

template <size_t N>
bool FillCompany(core::Workspace& ws, const QString& program, const QString& folder, int year,
                 const SampleLine (&lines)[N]) {
  if (!screenshots::CreateSampleTables(ws, program, folder, {"CUENTAS", "APUNTES", "CIERRE"})) return false;
  ws.CLOSETABLES();
  if (core::Table* t = ws.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QString(), QStringLiteral("EXCLUSIVE"), folder)) {
    for (const auto& [code, name] : kAccounts) {
      if (!t->Append()) return false;
      if (!core::RecordFill(*t)
               .Number(QStringLiteral("CODCTA"), code)
               .Text(QStringLiteral("NOMCTA"), QString::fromUtf8(name))
               .ok())
        return false;
      if (!t->Commit()) return false;
    }
  }
  if (core::Table* t = ws.ABRIRDBF(QStringLiteral("APUNTES"), QString(), QString(), QStringLiteral("EXCLUSIVE"), folder)) {
    int apu = 0;
    int64_t last_entry = -1;
    for (const SampleLine& l : lines) {
      apu = l.entry == last_entry ? apu + 1 : 1;
      last_entry = l.entry;
      if (!t->Append()) return false;
      if (!core::RecordFill(*t)
               .Number(QStringLiteral("NASI"), l.entry)
               .Number(QStringLiteral("APU"), apu)
               .Date(QStringLiteral("FECHA"), QDate(year, l.month, l.day))
               .Number(QStringLiteral("CODCTA"), l.code)
               .Text(QStringLiteral("NOMAPU"), QString::fromUtf8(l.text))
               .Number(QStringLiteral("DEBE"), *core::Amount::Parse(l.debit))
               .Number(QStringLiteral("HABER"), *core::Amount::Parse(l.credit))
               .ok())
        return false;
      if (!t->Commit()) return false;
    }
  }
  ws.CLOSETABLES();
  return true;
}

}  // namespace

bool SaveStatementScreenshots(const QString& folder, QStringList* saved) {
  if (!QDir().mkpath(folder)) return false;
  QTemporaryDir scratch;
  if (!scratch.isValid()) return false;
  const QString program = scratch.path();
  const QString y2023 = QDir(program).filePath(QStringLiteral("TOLMO001"));
  const QString y2024 = QDir(program).filePath(QStringLiteral("TOLMO002"));

  core::Workspace ws;
  if (!screenshots::SampleRegistryOfTwoYears(ws, program)) return false;
  if (!FillCompany(ws, program, y2023, 2023, kYear2023) || !FillCompany(ws, program, y2024, 2024, kYear2024))
    return false;

  core::Session session;
  session.RUTAPROGRAMA = program;
  core::CompanyFolderScope company_folder(session, ws, y2024);
  session.NUMEMP = 2;
  session.EJERANY = 2024;
  session.DMA1 = QDate(2024, 1, 1);
  session.DMA2 = QDate(2024, 12, 31);
  session.NOMPROGRAMA = QStringLiteral("TOLMO Contabilidad");
  session.NOMEMPRESA = QStringLiteral("Ferreteria Ribera SL (2024)");

  bool ok = true;
  auto save = [&](QWidget& widget, const QString& name) {
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool written = reports::SaveWidgetPng(widget, file);
    if (written && saved != nullptr) saved->append(file);
    ok = ok && written;
  };

  {
    LedgerWindowArgs args{program, QStringLiteral("572.1"), QDate(2023, 1, 1), QDate(2024, 12, 31), QStringLiteral("2")};
    WinBRext1 selection(session, args);
    if (auto* first = selection.findChild<QDateEdit*>(QStringLiteral("D_Fec1"))) first->setDate(QDate(2023, 1, 1));
    if (auto* last = selection.findChild<QDateEdit*>(QStringLiteral("D_Fec2"))) last->setDate(QDate(2024, 12, 31));
    save(selection, QStringLiteral("WinBRext1"));
    LedgerHeader header{QStringLiteral("2-Ferreteria Ribera SL 2024"), QDate(2023, 1, 1), QDate(2024, 12, 31),
                        QStringLiteral("57200001"), QStringLiteral("Banco Castilla c/c")};
    WinBRext1b result(session, header, y2024, selection.Compute());
    save(result, QStringLiteral("WinBRext1b"));
    LedgerPrintDialog print(session, [](reports::TPRINTBASE&) {}, QStringLiteral("Imprimir: Mayor de subcuenta"));
    save(print, QStringLiteral("W_Imp1_mayor"));
  }
  {
    WinBalSys2 dialog(session, ws);
    save(dialog, QStringLiteral("BALSYS2"));
  }
  {
    WinBalSys1 dialog(session, ws);
    if (auto* code = dialog.findChild<QLineEdit*>(QStringLiteral("T_CodCta1"))) code->setText(QStringLiteral("57200001"));
    save(dialog, QStringLiteral("BALSYS1"));
  }
  {
    WinBalMay2 dialog(session, ws);
    save(dialog, QStringLiteral("BALMAY2"));
  }
  ws.CLOSETABLES();
  return ok;
}

}  // namespace tolmo::statements
