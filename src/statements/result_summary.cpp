#include "statements/result_summary.h"

#include <QDir>
#include <QFileInfo>

#include "core/company_registry.h"
#include "reports/amount_format.h"
#include "statements/balance_sheet.h"
#include "statements/page_text.h"
#include "statements/profit_loss.h"
#include "ui/colors.h"
#include "ui/dates.h"

namespace tolmo::statements {

using reports::MIL;
using reports::TPRINTBASE;

namespace {

// Whether the folder holds the journal, whatever the case of its file name.
bool HasJournal(const QString& folder) {
  const QDir dir(folder);
  if (folder.trimmed().isEmpty() || !dir.exists()) return false;
  for (const QString& name : dir.entryList(QDir::Files))
    if (name.compare(QLatin1String("APUNTES.DBF"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

std::vector<YearResult> ComputeResultSummary(core::Workspace& workspace, const QString& program_folder,
                                             int company, int from_year, int to_year,
                                             const std::function<void(int year)>& reading) {
  std::vector<YearResult> out;
  for (int year = from_year; year <= to_year; ++year) {
    if (reading) reading(year);
    YearResult r;
    r.year = year;
    const QString folder = core::EMPRUTANY(workspace, program_folder, company, year).trimmed();
    if (HasJournal(folder)) {
      QString error;
      // A journal that cannot be read counts as missing: its year keeps zeros.
      (void)ForEachApuntesLine(
          workspace, folder,
          [&](int64_t code, const QDate& date, const Amount& debit, const Amount& credit) {
            if (!date.isValid()) return;
            if (const auto v = ResultContribution(code, debit, credit)) r.months[date.month() - 1] += *v;
          },
          nullptr, &error);
    }
    out.push_back(r);
  }
  return out;
}

SummaryGrid MakeSummaryGrid(const std::vector<YearResult>& years, bool accumulated) {
  SummaryGrid g;
  g.accumulated = accumulated;
  g.headings << QStringLiteral("Mes");
  for (const YearResult& y : years) g.headings << QString::number(y.year);
  g.values.assign(13, std::vector<Amount>(years.size()));
  for (size_t c = 0; c < years.size(); ++c) {
    Amount running, total;
    for (int m = 0; m < 12; ++m) {
      running += years[c].months[m];
      total += years[c].months[m];
      g.values[m][c] = accumulated ? running : years[c].months[m];
    }
    g.values[12][c] = total;
  }
  return g;
}

QStringList SummaryGrid::RowTexts(int row) const {
  QStringList t;
  t << (row < 12 ? ui::MES(row + 1) : QStringLiteral("Total"));
  for (const Amount& v : values.at(row)) t << MIL(v, 20, 2).trimmed();
  return t;
}

bool SummaryIsLandscape(const SummaryGrid& grid) { return grid.columns() > 6; }

void PrintResultSummary(TPRINTBASE& p, const ListingHead& head, const SummaryGrid& grid, int from_year,
                        int to_year) {
  const QString title = QString::fromLatin1(kResultSummaryTitle);
  p.begindoc(title);
  p.setpreviewsize(2);
  p.beginpage();
  DrawListingHead(p, head, title, 1);
  Text(p, 40, 20, QStringLiteral("Desde el ejercicio: ") + QString::number(from_year), 12);
  Text(p, 45, 20, QStringLiteral("Hasta el ejercicio: ") + QString::number(to_year), 12);
  const int n = grid.columns();
  const auto x = [](int c) { return 25.0 * c + 20; };  // c: 1-based column
  Text(p, 55, 20, grid.headings.value(0));
  for (int c = 2; c <= n; ++c) Text(p, 55, x(c), grid.headings[c - 1], 10, QStringLiteral("R"));
  p.printline(59, 20, 59, x(n), {}, 0.5);
  double row = 60;
  for (int r = 0; r < 13; ++r, row += 5) {
    if (r == 12) p.printline(row - 1, 20, row - 1, x(n), {}, 0.5);
    const QStringList texts = grid.RowTexts(r);
    Text(p, row, 20, texts[0]);
    for (int c = 2; c <= n; ++c) Text(p, row, x(c), texts[c - 1], 10, QStringLiteral("R"));
  }
  p.endpage();
  p.enddoc();
}

void FillResultSummarySheet(reports::SpreadsheetExport& x, const SummaryGrid& grid) {
  reports::Sheet& s = x.sheet();
  x.SetText(1, 1, QString::fromLatin1(kResultSummaryTitle));
  s.Format(0, 0).bold = true;
  const int n = grid.columns();
  for (int c = 1; c <= n; ++c) {
    s.SetNumber(1, c - 1, Amount::FromInt(c == 1 ? 0 : grid.headings[c - 1].toInt()));
    reports::CellFormat& f = s.Format(1, c - 1);
    f.bold = true;
    f.background = ui::MICOLOR(QStringLiteral("AMARILLOPALIDO"));
  }
  for (int m = 0; m < 12; ++m) {
    x.SetText(m + 3, 1, ui::MES(m + 1));
    // The values as the grid shows them, to the cent.
    for (int c = 2; c <= n; ++c) x.SetAmount(m + 3, c, grid.values[m][c - 2].Rounded(2));
    x.RowDone();
  }
  if (grid.accumulated) return;
  x.SetText(15, 1, QStringLiteral("TOTAL"));
  for (int c = 2; c <= n; ++c) x.SetAmountFormula(15, c, reports::SumFormula(c, 3, 14));
  for (int c = 1; c <= n; ++c) {
    reports::CellFormat& f = s.Format(14, c - 1);
    f.bold = true;
    f.background = ui::MICOLOR(QStringLiteral("VERDEPALIDO"));
  }
}

}  // namespace tolmo::statements
