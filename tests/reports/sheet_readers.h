// Readers for the spreadsheets the engine writes, enough to check cells,
// formulas, number formats and styles: an OpenDocument spreadsheet's
// content.xml and an .xlsx workbook's first sheet.
#pragma once

#include <QString>
#include <map>
#include <utility>

namespace tolmo::reports::test {

struct ReadCell {
  QString type;     // ODS: "string", "float"; XLSX: "s" (shared text), "n" (number), "str" (formula)
  QString text;     // the shown text (ODS) or the string (XLSX)
  QString value;    // numeric value as written
  QString formula;  // as written in the file
  // Style, resolved:
  bool bold = false;
  bool italic = false;
  QString align;          // "right"/"end", "center", "left"/"start" or empty
  QString background;     // "#rrggbb" lower case, empty for none
  QString color;          // characters
  double font_size = 0;   // 0: the default
  QString font_name;
  QString number_format;  // XLSX format code; ODS "grouping:decimals" e.g. "1:2"
  bool border_top = false;
  bool border_bottom = false;
};

using CellMap = std::map<std::pair<int, int>, ReadCell>;  // (row, column), 0-based

CellMap ReadOds(const QString& path, QString* sheet_name = nullptr);
CellMap ReadXlsx(const QString& path, QString* sheet_name = nullptr);

// "C11" -> (10, 2).
std::pair<int, int> At(const QString& a1);

}  // namespace tolmo::reports::test
