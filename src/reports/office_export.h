// Export of a listing to an office document: a spreadsheet (the Excel target
// writes an .xlsx workbook, the Calc target an OpenDocument spreadsheet) or a
// text document (Word: .docx, Writer: OpenDocument text). The file is written
// into a folder (the temporary folder by default), named after the listing's
// title, and opened with the program associated with its type for the user to
// edit, save or print.
//
// A spreadsheet export runs in this order:
//
//   SpreadsheetExport x(ExportTarget::kExcel, title);
//   if (!x.Start()) return;                       // wait window; message on failure
//   x.WriteHeadings(9, {"Codigo", "Nombre", "Debe", "Haber"}, {3, 4});
//   for each record: x.SetText(...), x.SetAmount(...), x.SetAmountFormula(...); x.RowDone();
//   x.WriteTotals(row, 2, {3, 4}, 10, last_row);
//   x.WriteHeaderBlock(header);
//   x.Finish(4);                                  // widths, file, opened
//
// Rows and columns are 1-based for both targets (A1 is row 1, column 1), so
// both produce the same sheet. Formulas are given in the spreadsheet's A1 form
// with English function names ("=SUM(D10:D20)") and stored in each file's own
// syntax; amounts carry the number format "#,##0.00", which a Spanish office
// program shows as "1.234,56".
// User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "reports/sheet.h"

namespace tolmo::reports {

enum class ExportTarget { kExcel, kCalc, kWord, kWriter };

// "Excel no esta disponible", "OpenOffice Calc no esta disponible", "Word no
// esta disponible", "OpenOffice Writer no esta disponible".
QString UnavailableMessage(ExportTarget target);

// The number format of amount cells.
inline const QString kAmountFormat = QStringLiteral("#,##0.00");

// The header block above the heading row.
struct ExportHeader {
  QString program_name;  // row 1
  QDate today;           // row 2, "dd-mm-yyyy"
  QString company;       // row 3 (the window title for the ledger)
  QString title;         // row 4, size 16
  std::vector<std::pair<QString, QString>> criteria;  // rows 5...: label in A, value in B
};

class SpreadsheetExport {
 public:
  // `target` is kExcel or kCalc. `folder` empty: the temporary folder.
  SpreadsheetExport(ExportTarget target, const QString& title, const QString& folder = {});
  ~SpreadsheetExport();
  SpreadsheetExport(const SpreadsheetExport&) = delete;
  SpreadsheetExport& operator=(const SpreadsheetExport&) = delete;

  ExportTarget target() const { return target_; }
  bool excel() const { return target_ == ExportTarget::kExcel; }

  // Shows the wait window "Procesando datos del listado" and prepares the
  // sheet ("Listado" in Arial 10 for Excel, the first sheet for Calc). When
  // the document cannot be made (the folder cannot be written): hides the
  // wait window, shows the target's message (stop, "error") and returns false.
  bool Start();

  // The column-heading row: one text per column from column A, bold, on the
  // heading colour (Excel palette 36, Calc "AMARILLOPALIDO"), Excel with a
  // bottom border. `amount_columns` are right-aligned; with `centre` Excel
  // centres the whole row instead.
  void WriteHeadings(int row, const QStringList& headings, const std::vector<int>& amount_columns,
                     bool centre = false);

  void SetText(int row, int col, const QString& text);
  void SetAmount(int row, int col, Decimal amount);
  // A derived amount column written as a formula, with the amount format.
  void SetAmountFormula(int row, int col, const QString& formula);
  // A date as text, "dd-mm-yyyy" or "dd-mm-yy".
  void SetDate(int row, int col, const QDate& date, bool two_digit_year = false);
  // After each data row: calls `progress` and lets pending window messages run.
  void RowDone();
  std::function<void()> progress;

  // The totals row: "Total" in `label_col` (right-aligned in Excel) and, for
  // each amount column, SUM over first_row..last_row (0 when there is no
  // row in between); on the totals colour
  // (Excel palette 35, Calc "VERDEPALIDO"), Excel with a top border, bold
  // (Calc always, Excel when `bold`).
  void WriteTotals(int row, int label_col, const std::vector<int>& amount_columns, int first_row,
                   int last_row, bool bold = true);

  // The header block of rows 1 to 4 and one row per criterion; Excel aligns
  // it left.
  void WriteHeaderBlock(const ExportHeader& header);

  // Fits the widths of columns 1..`columns` (Calc: only `calc_columns` when
  // given), writes the file, hides the wait window and opens the file. False
  // when the file cannot be written (after a message).
  bool Finish(int columns, const std::vector<int>& calc_columns = {});

  Sheet& sheet() { return sheet_; }
  const Sheet& sheet() const { return sheet_; }
  // The file Finish writes.
  const QString& file_path() const { return path_; }

 private:
  void StyleRange(int row, int first_col, int last_col, const std::function<void(CellFormat&)>& style);

  ExportTarget target_;
  QString title_;
  QString folder_;
  QString path_;
  Sheet sheet_;
  int heading_columns_ = 0;
  bool waiting_ = false;
};

// Formulas of the derived columns, with 1-based row numbers.
// "=SUM(" + letters + first row + ":" + letters + last row + ")".
QString SumFormula(int col, int first_row, int last_row);
// Opening + debit - credit of the row: "=+C5+D5-E5".
QString BalanceFormula(int row);
// Previous balance + debit - credit: "=+F4+D5-E5".
QString RunningBalanceFormula(int previous_row, int row);
// The first running balance: "=+D5-E5".
QString FirstRunningBalanceFormula(int row);

// The header lines of a text-document export.
struct TextExportHeader {
  QString program_name;
  QDate today;
  QString company;
  QString title;
};

// Writes the listing as fixed-pitch text (Courier 10, bold): the program's
// name, spaces (43 for Word, 53 for Writer) and "Hoja: 1"; the date, 11
// spaces and the company; the title after 21 spaces (Word) or 13 spaces in
// size 16 (Writer); an empty line; then `lines`, one paragraph each. Shows
// the wait window meanwhile and opens the file at the end. False after the
// target's message when the document cannot be made. `target` is kWord or
// kWriter.
bool ExportTextDocument(ExportTarget target, const TextExportHeader& header, const QStringList& lines,
                        const QString& folder = {}, QString* written_path = nullptr);

// The texts of the document's paragraphs, as ExportTextDocument writes them.
QStringList TextDocumentLines(ExportTarget target, const TextExportHeader& header, const QStringList& lines);

// The document files themselves.
bool WriteDocx(const QString& path, const QStringList& lines);
// `title_line` is the 0-based paragraph shown in size 16 from its first
// non-blank character (-1 for none).
bool WriteOdt(const QString& path, const QStringList& lines, int title_line);

}  // namespace tolmo::reports
