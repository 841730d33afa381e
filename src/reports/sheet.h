// A spreadsheet held in memory and written as an .xlsx workbook or an
// OpenDocument spreadsheet (.ods). The spreadsheet output kinds and the
// spreadsheet export fill one; both files get the same cells, formulas,
// number formats and styles.
//
// Rows and columns are 0-based here; formulas use the spreadsheet's own A1
// references ("=SUM(D10:D20)", "=+C5+D5-E5") and are stored in each file
// format's own syntax, with their values computed beforehand so that a program
// that does not recalculate on opening still shows them.
#pragma once

#include <QColor>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "storage/decimal.h"

namespace tolmo::reports {

using storage::Decimal;

enum class HAlign { kGeneral, kLeft, kCenter, kRight };

struct CellFormat {
  bool bold = false;
  bool italic = false;
  QString font_name;     // empty: the sheet's font
  double font_size = 0;  // 0: the sheet's size
  HAlign align = HAlign::kGeneral;
  std::optional<QColor> color;       // characters
  std::optional<QColor> background;  // solid fill
  bool border_top = false;           // thin continuous line
  bool border_bottom = false;
  QString number_format;  // in the file format's syntax ("#,##0.00"); empty: general

  bool operator==(const CellFormat&) const = default;
};

struct SheetCell {
  enum class Kind { kEmpty, kText, kNumber, kFormula };
  Kind kind = Kind::kEmpty;
  QString text;
  Decimal number;
  QString formula;  // "=SUM(D10:D20)"
  CellFormat format;
};

struct SheetImage {
  int row = 0;
  int col = 0;
  QString file;
};

class Sheet {
 public:
  QString name = QStringLiteral("Hoja1");
  QString font_name = QStringLiteral("Arial");
  double font_size = 10;
  std::vector<SheetImage> images;

  // Set the content, keeping the cell's format.
  void SetText(int row, int col, const QString& text);
  void SetNumber(int row, int col, Decimal value);
  void SetFormula(int row, int col, const QString& formula);
  // The cell's format, creating an empty cell when there is none.
  CellFormat& Format(int row, int col);

  const SheetCell* Find(int row, int col) const;
  const std::map<std::pair<int, int>, SheetCell>& cells() const { return cells_; }
  int RowCount() const;     // last used row + 1
  int ColumnCount() const;  // last used column + 1

  // The number in the cell, or the value of its formula; nullopt for text and
  // empty cells and for formulas that cannot be computed.
  std::optional<Decimal> Value(int row, int col) const;
  // The text a spreadsheet shows for the cell with a Spanish locale.
  QString DisplayText(int row, int col) const;

  // Widths (in characters of the sheet's font) that fit every cell of the
  // columns first..last; columns without content are left alone.
  void AutoFitColumns(int first_col, int last_col);
  void SetColumnWidth(int col, double characters) { widths_[col] = characters; }
  const std::map<int, double>& column_widths() const { return widths_; }

 private:
  SheetCell& Cell(int row, int col) { return cells_[{row, col}]; }
  std::map<std::pair<int, int>, SheetCell> cells_;
  std::map<int, double> widths_;
};

// The value of a formula made of numbers, cell references, SUM over ranges,
// "+", "-", "*", "/" and parentheses; nullopt for anything else.
std::optional<Decimal> EvaluateFormula(const Sheet& sheet, const QString& formula);
// The formula in OpenDocument's syntax: "=SUM(D1:D9)" gives "of:=SUM([.D1:.D9])".
QString ToOpenFormula(const QString& formula);
// A number as a Spanish spreadsheet shows it under `number_format`
// ("#,##0.00" gives "-1.234,50"); the plain number for an empty format.
QString FormatSheetNumber(Decimal value, const QString& number_format);
// Decimals and grouping of a number format such as "#,##0.00".
int NumberFormatDecimals(const QString& number_format);
bool NumberFormatGrouping(const QString& number_format);

// Write the sheet, replacing the file; false when the file cannot be written.
bool WriteXlsx(const Sheet& sheet, const QString& path);
bool WriteOds(const Sheet& sheet, const QString& path);

}  // namespace tolmo::reports
