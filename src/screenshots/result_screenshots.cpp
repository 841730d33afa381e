#include "screenshots/result_screenshots.h"

#include <QDir>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "core/company_folder.h"
#include "core/record_fill.h"
#include "core/session.h"
#include "core/workspace.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/sample_company.h"
#include "statements/balance_sheet_window.h"
#include "statements/chart_window.h"
#include "statements/result_summary_window.h"

namespace tolmo::statements {

namespace {

struct Line {
  int month;
  int64_t code;
  const char* debit;
  const char* credit;
};

// Sales, purchases and rent of a small shop, month by month.
std::vector<Line> YearLines(int year) {
  std::vector<Line> lines;
  const int base = year == 2023 ? 0 : 1;
  for (int m = 1; m <= 12; ++m) {
    static const char* sales[2][12] = {
        {"3200", "2900", "3500", "4100", "4600", "5200", "6100", "5800", "4300", "3900", "3600", "4800"},
        {"3500", "3300", "3900", "4400", "5100", "5900", "6600", "6200", "4700", "4200", "3900", "5300"}};
    static const char* purchases[2][12] = {
        {"2100", "1900", "2600", "2800", "3100", "3400", "3900", "3700", "2700", "2500", "2300", "5200"},
        {"2300", "2100", "2700", "2900", "3300", "3600", "4000", "3900", "2900", "2600", "2500", "3100"}};
    lines.push_back({m, 57200001, sales[base][m - 1], "0"});
    lines.push_back({m, 70000000, "0", sales[base][m - 1]});
    lines.push_back({m, 60000000, purchases[base][m - 1], "0"});
    lines.push_back({m, 57200001, "0", purchases[base][m - 1]});
    lines.push_back({m, 62100000, "850", "0"});
    lines.push_back({m, 57200001, "0", "850"});
  }
  return lines;
}

bool FillYear(core::Workspace& ws, const QString& program, const QString& folder, int year) {
  if (!screenshots::CreateSampleTables(ws, program, folder, {"CUENTAS", "APUNTES", "CIERRE"})) return false;
  ws.CLOSETABLES();
  core::Table* t = ws.ABRIRDBF(QStringLiteral("APUNTES"), QString(), QString(), QStringLiteral("EXCLUSIVE"), folder);
  if (t == nullptr) return false;
  int entry = 1;
  if (!t->Append()) return false;
  if (!core::RecordFill(*t)
           .Number(QStringLiteral("NASI"), 1)
           .Date(QStringLiteral("FECHA"), QDate(year, 1, 1))
           .Number(QStringLiteral("CODCTA"), 57200001)
           .Text(QStringLiteral("NOMAPU"), QStringLiteral("Asiento de apertura"))
           .Number(QStringLiteral("DEBE"), core::Amount::FromInt(15000))
           .ok())
    return false;
  if (!t->Commit()) return false;
  if (!t->Append()) return false;
  if (!core::RecordFill(*t)
           .Number(QStringLiteral("NASI"), 1)
           .Date(QStringLiteral("FECHA"), QDate(year, 1, 1))
           .Number(QStringLiteral("CODCTA"), 10000000)
           .Text(QStringLiteral("NOMAPU"), QStringLiteral("Asiento de apertura"))
           .Number(QStringLiteral("HABER"), core::Amount::FromInt(15000))
           .ok())
    return false;
  if (!t->Commit()) return false;
  int n = 0;
  for (const Line& l : YearLines(year)) {
    if (n++ % 2 == 0) ++entry;
    if (!t->Append()) return false;
    if (!core::RecordFill(*t)
             .Number(QStringLiteral("NASI"), entry)
             .Date(QStringLiteral("FECHA"), QDate(year, l.month, 28))
             .Number(QStringLiteral("CODCTA"), l.code)
             .Text(QStringLiteral("NOMAPU"), QStringLiteral("Movimiento del mes"))
             .Number(QStringLiteral("DEBE"), *core::Amount::Parse(l.debit))
             .Number(QStringLiteral("HABER"), *core::Amount::Parse(l.credit))
             .ok())
      return false;
    if (!t->Commit()) return false;
  }
  ws.CLOSETABLES();
  return true;
}

}  // namespace

bool SaveResultScreenshots(const QString& folder, QStringList* saved) {
  if (!QDir().mkpath(folder)) return false;
  QTemporaryDir scratch;
  if (!scratch.isValid()) return false;
  const QString program = scratch.path();
  const QString y2023 = QDir(program).filePath(QStringLiteral("TOLMO001"));
  const QString y2024 = QDir(program).filePath(QStringLiteral("TOLMO002"));
  core::Workspace ws;
  if (!screenshots::SampleRegistryOfTwoYears(ws, program)) return false;
  if (!FillYear(ws, program, y2023, 2023) || !FillYear(ws, program, y2024, 2024)) return false;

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
    WinStatement dialog(session, ws, false);
    save(dialog, QStringLiteral("BALSIT"));
  }
  {
    WinStatement dialog(session, ws, true);
    save(dialog, QStringLiteral("BALPYG"));
  }
  {
    WinResVenta window(session, ws);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(WinResVenta::kWidth + 100, WinResVenta::kHeight + 200);
    if (auto* from = window.findChild<QSpinBox*>(QStringLiteral("Ejer1"))) from->setValue(2023);
    ok = window.Calculate() && ok;
    save(window, QStringLiteral("W_ResVenta"));
    const ChartData data = window.ChartOf();
    GraphTest chart(data, nullptr);
    const char* names[] = {"GraphTest_Barras", "GraphTest_Lineas", "GraphTest_Puntos"};
    for (int type = 0; type < 3; ++type) {
      chart.SetType(static_cast<ChartType>(type));
      save(chart, QString::fromLatin1(names[type]));
    }
  }
  ws.CLOSETABLES();
  return ok;
}

}  // namespace tolmo::statements
