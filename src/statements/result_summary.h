// The result summary ("Resumen de Perdidas y ganancias"): the monthly result
// (income minus expenses: credit - debit of the lines on groups 6 and 7, 72
// and 78 left out) of several fiscal years of the company side by side, as
// the grid shows it, prints it and writes it into a spreadsheet.
//
// Plain functions; the window is result_summary_window.h. User-interface
// thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"
#include "reports/office_export.h"
#include "reports/tprint.h"
#include "statements/statement_listings.h"

namespace tolmo::statements {

using core::Amount;

inline constexpr const char* kResultSummaryTitle = "Resumen de Perdidas y ganancias";
inline constexpr const char* kNoSummaryData = "No hay datos en las fechas introducidas";

struct YearResult {
  int year = 0;
  std::array<Amount, 12> months{};  // January .. December
};

// For each year from `from_year` to `to_year`: the folder of company-year
// `company`'s year through the registry's year chain, and the results of
// the months of its APUNTES (deleted lines skipped). A year whose folder or
// journal is missing keeps its zeros. `reading` (may be null) is told each
// year before it is read. Empty when `from_year` is after `to_year`.
std::vector<YearResult> ComputeResultSummary(core::Workspace& workspace, const QString& program_folder,
                                             int company, int from_year, int to_year,
                                             const std::function<void(int year)>& reading = nullptr);

// The grid's contents: headings "Mes" and one per year; twelve month rows
// and "Total". With `accumulated` each month shows the sum up to it; "Total"
// is always the sum of the twelve months.
struct SummaryGrid {
  QStringList headings;
  std::vector<std::vector<Amount>> values;  // [row][year]; 13 rows, the last "Total"
  bool accumulated = false;
  // The texts the grid shows: month name or "Total", then each value with
  // thousands points and 2 decimals, left-trimmed.
  QStringList RowTexts(int row) const;
  int columns() const { return static_cast<int>(headings.size()); }
};
SummaryGrid MakeSummaryGrid(const std::vector<YearResult>& years, bool accumulated);

// The printed page: portrait, landscape with more than 6 columns (the
// caller opens the print object so).
bool SummaryIsLandscape(const SummaryGrid& grid);
void PrintResultSummary(reports::TPRINTBASE& p, const ListingHead& head, const SummaryGrid& grid, int from_year,
                        int to_year);

// The Calc sheet: A1 the title, row 2 the headings as numbers, rows 3 to 14
// the months and, with "Mensual", row 15 "TOTAL" with sums.
void FillResultSummarySheet(reports::SpreadsheetExport& x, const SummaryGrid& grid);

}  // namespace tolmo::statements
