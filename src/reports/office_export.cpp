/*
 * Fills a sheet or builds fixed-pitch text lines for a listing, then writes the file and opens it.
 * SpreadsheetExport takes 1-based rows and columns and turns them into the 0-based cells of its
 * Sheet. It styles the heading and totals rows by target, and Finish writes an .xlsx or .ods file.
 * Text exports put header lines before the listing and zip them into a .docx or .odt package built
 * with QXmlStreamWriter. Start must run first, because it resets the sheet and fixes the path;
 * WriteHeadings should come before WriteTotals; Finish comes last. The flag waiting_ records
 * whether the wait window is still shown.
 */
#include "reports/office_export.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>
#include <algorithm>

#include "reports/column_letters.h"
#include "reports/output_files.h"
#include "reports/zip_writer.h"
#include "ui/colors.h"
#include "ui/dialogs.h"

namespace tolmo::reports {

namespace {

// Both Start and ExportTextDocument show this text in the wait window.
const QString kWaitText = QStringLiteral("Procesando datos del listado");

// Excel's standard palette: index 36 light yellow, 35 light green.
const QColor kExcelHeading(255, 255, 153);
const QColor kExcelTotals(204, 255, 204);

// Both export paths make this their only check before writing. A missing folder and a read-only
// folder both fail it, and either failure leads to the target's "no esta disponible" message.
bool FolderWritable(const QString& folder) {
  QFileInfo info(folder);
  return info.isDir() && info.isWritable();
}

// An empty folder means the system temporary folder. The constructor and ExportTextDocument both
// go through here, so the default is the same for spreadsheets and documents.
QString DefaultFolder(const QString& folder) { return folder.isEmpty() ? QDir::tempPath() : folder; }

}  // namespace

// Each enumerator returns inside the switch; the empty text after it is reached only by a value
// outside the enum.
QString UnavailableMessage(ExportTarget target) {
  switch (target) {
    case ExportTarget::kExcel: return QStringLiteral("Excel no esta disponible");
    case ExportTarget::kCalc: return QStringLiteral("OpenOffice Calc no esta disponible");
    case ExportTarget::kWord: return QStringLiteral("Word no esta disponible");
    case ExportTarget::kWriter: return QStringLiteral("OpenOffice Writer no esta disponible");
  }
  return QString();
}

// The letters come from LETRAEXCEL and appear at both ends of the range through the repeated %1.
// For example, letters "D" with rows 10 and 20 give "=SUM(D10:D20)".
QString SumFormula(int col, int first_row, int last_row) {
  const QString letters = LETRAEXCEL(col);
  return QStringLiteral("=SUM(%1%2:%1%3)").arg(letters).arg(first_row).arg(last_row);
}

// The columns are fixed as C, D and E, so the caller's layout must put opening, debit and credit
// there. For example, row 5 gives "=+C5+D5-E5".
QString BalanceFormula(int row) { return QStringLiteral("=+C%1+D%1-E%1").arg(row); }

// The previous balance is read from column F of previous_row. For example, (4, 5) gives
// "=+F4+D5-E5", so the running balance itself must sit in column F.
QString RunningBalanceFormula(int previous_row, int row) {
  return QStringLiteral("=+F%1+D%2-E%2").arg(previous_row).arg(row);
}

// The first data row has no F cell above it to add, so only debit minus credit is used.
QString FirstRunningBalanceFormula(int row) { return QStringLiteral("=+D%1-E%1").arg(row); }

// --- Spreadsheet export --------------------------------------------------

SpreadsheetExport::SpreadsheetExport(ExportTarget target, const QString& title, const QString& folder)
    : target_(target), title_(title), folder_(DefaultFolder(folder)) {}

// This hides the wait window when Start showed it but Finish never ran, for example when the
// caller returns early, so the window does not stay on screen.
SpreadsheetExport::~SpreadsheetExport() {
  if (waiting_) ui::Dialogs().HideWait();
}

bool SpreadsheetExport::Start() {
  ui::Dialogs().ShowWait(kWaitText);
  waiting_ = true;
  // On failure the window is hidden and waiting_ cleared here, so the destructor does not hide it
  // a second time.
  if (!FolderWritable(folder_)) {
    ui::Dialogs().HideWait();
    waiting_ = false;
    ui::MsgStop(UnavailableMessage(target_), QStringLiteral("error"));
    return false;
  }
  // The sheet is reset here, so a second Start throws away every cell written before it.
  sheet_ = Sheet();
  if (excel()) {
    sheet_.name = QStringLiteral("Listado");
    sheet_.font_name = QStringLiteral("Arial");
    sheet_.font_size = 10;
  } else {
    // What a new spreadsheet of the office package starts with.
    sheet_.name = QStringLiteral("Hoja1");
    sheet_.font_name = QStringLiteral("Liberation Sans");
    sheet_.font_size = 10;
  }
  // The path is fixed now, from the sanitized title and the target's extension. file_path() is
  // therefore known before Finish writes to it.
  path_ = UnusedFilePath(folder_, SafeFileName(title_), excel() ? QStringLiteral("xlsx") : QStringLiteral("ods"));
  return true;
}

// The range is inclusive and 1-based. When first_col is greater than last_col nothing is styled.
void SpreadsheetExport::StyleRange(int row, int first_col, int last_col,
                                   const std::function<void(CellFormat&)>& style) {
  for (int c = first_col; c <= last_col; ++c) style(sheet_.Format(row - 1, c - 1));
}

void SpreadsheetExport::WriteHeadings(int row, const QStringList& headings,
                                      const std::vector<int>& amount_columns, bool centre) {
  // The heading count is remembered so that WriteTotals can paint its colour across the full table
  // width.
  heading_columns_ = static_cast<int>(headings.size());
  for (int i = 0; i < headings.size(); ++i) sheet_.SetText(row - 1, i, headings[i]);
  // std::max keeps at least column A styled when the heading list is empty.
  const int last = std::max(1, heading_columns_);
  StyleRange(row, 1, last, [&](CellFormat& f) {
    f.bold = true;
    if (excel()) {
      f.background = kExcelHeading;
      f.border_bottom = true;
      if (centre) f.align = HAlign::kCenter;
    } else {
      f.background = ui::MICOLOR(QStringLiteral("AMARILLOPALIDO"));
    }
  });
  // When Excel centres the row, the centring wins over the amount alignment. Calc ignores `centre`
  // and always right-aligns the amount headings.
  if (!(excel() && centre))
    for (int c : amount_columns) sheet_.Format(row - 1, c - 1).align = HAlign::kRight;
}

void SpreadsheetExport::SetText(int row, int col, const QString& text) { sheet_.SetText(row - 1, col - 1, text); }

// The value is stored as a number, not as text, so the sheet can sum it; the amount format then
// sets how it is shown.
void SpreadsheetExport::SetAmount(int row, int col, Decimal amount) {
  sheet_.SetNumber(row - 1, col - 1, amount);
  sheet_.Format(row - 1, col - 1).number_format = kAmountFormat;
}

void SpreadsheetExport::SetAmountFormula(int row, int col, const QString& formula) {
  sheet_.SetFormula(row - 1, col - 1, formula);
  sheet_.Format(row - 1, col - 1).number_format = kAmountFormat;
}

void SpreadsheetExport::SetDate(int row, int col, const QDate& date, bool two_digit_year) {
  // The date is written as text, not as a date value. An invalid date leaves an empty text in the
  // cell.
  SetText(row, col, date.isValid() ? date.toString(two_digit_year ? QStringLiteral("dd-MM-yy")
                                                                  : QStringLiteral("dd-MM-yyyy"))
                                   : QString());
}

// processEvents keeps the wait window painted and responsive during long record loops; `progress`
// is optional.
void SpreadsheetExport::RowDone() {
  if (progress) progress();
  QCoreApplication::processEvents();
}

void SpreadsheetExport::WriteTotals(int row, int label_col, const std::vector<int>& amount_columns,
                                    int first_row, int last_row, bool bold) {
  sheet_.SetText(row - 1, label_col - 1, QStringLiteral("Total"));
  if (excel()) sheet_.Format(row - 1, label_col - 1).align = HAlign::kRight;
  // `last` grows to the rightmost amount column, so the colour covers the table. For example, 4
  // headings, label column 2 and amounts {3, 6} give last = 6, styling A to F.
  int last = std::max(heading_columns_, label_col);
  for (int c : amount_columns) {
    // Without detail rows the range would end above its start and take in
    // the total's own cell: a circular reference.
    if (last_row < first_row) {
      // The zero is written as a real number with the amount format, so the cell looks like the
      // other totals.
      SetAmount(row, c, Decimal());
    } else {
      SetAmountFormula(row, c, SumFormula(c, first_row, last_row));
    }
    last = std::max(last, c);
  }
  StyleRange(row, 1, last, [&](CellFormat& f) {
    if (excel()) {
      f.background = kExcelTotals;
      f.border_top = true;
      f.bold = bold;
    } else {
      f.background = ui::MICOLOR(QStringLiteral("VERDEPALIDO"));
      f.bold = true;
    }
  });
}

// This writes only columns A and B of rows 1 to 4 plus one row per criterion, so it may run after
// the data. The heading row must lie below these rows, or its cells in A and B are overwritten.
void SpreadsheetExport::WriteHeaderBlock(const ExportHeader& h) {
  sheet_.SetText(0, 0, h.program_name);
  sheet_.SetText(1, 0, h.today.isValid() ? h.today.toString(QStringLiteral("dd-MM-yyyy")) : QString());
  sheet_.SetText(2, 0, h.company);
  sheet_.SetText(3, 0, h.title);
  // Only the title cell gets the larger size; the other header rows keep the sheet's font size.
  sheet_.Format(3, 0).font_size = 16;
  int row = 4;
  for (const auto& [label, value] : h.criteria) {
    sheet_.SetText(row, 0, label);
    sheet_.SetText(row, 1, value);
    ++row;
  }
  // After the loop, `row` is one past the last criterion row, so the left alignment covers exactly
  // the rows written above.
  if (excel())
    for (int r = 0; r < row; ++r)
      for (int c = 0; c < 2; ++c) sheet_.Format(r, c).align = HAlign::kLeft;
}

// Excel always fits columns A to `columns`. Calc fits only the listed columns when any are given.
// std::max makes `columns` 0 fit column A alone rather than an inverted range.
bool SpreadsheetExport::Finish(int columns, const std::vector<int>& calc_columns) {
  if (excel() || calc_columns.empty()) {
    sheet_.AutoFitColumns(0, std::max(0, columns - 1));
  } else {
    for (int c : calc_columns) sheet_.AutoFitColumns(c - 1, c - 1);
  }
  const bool written = excel() ? WriteXlsx(sheet_, path_) : WriteOds(sheet_, path_);
  // The wait window is hidden before any message or opened program appears, so it does not cover
  // them.
  if (waiting_) ui::Dialogs().HideWait();
  waiting_ = false;
  if (!written) {
    TellNotWritten(path_);
    return false;
  }
  // The suffix ("xlsx" or "ods") is taken from the path chosen in Start.
  OpenWrittenFile(path_, QFileInfo(path_).suffix());
  return true;
}

// --- Text documents ------------------------------------------------------

QStringList TextDocumentLines(ExportTarget target, const TextExportHeader& h, const QStringList& lines) {
  const bool word = target == ExportTarget::kWord;
  const QString date = h.today.isValid() ? h.today.toString(QStringLiteral("dd-MM-yyyy")) : QString();
  QStringList out;
  // The blanks are a fixed count, not padding to a column, so the position of "Hoja: 1" moves with
  // the length of the program name.
  out << h.program_name + QString(word ? 43 : 53, QLatin1Char(' ')) + QStringLiteral("Hoja: 1");
  out << date + QString(11, QLatin1Char(' ')) + h.company;
  out << QString(word ? 21 : 13, QLatin1Char(' ')) + h.title;
  // The empty line puts the title at index 2, and ExportTextDocument passes that index to WriteOdt
  // as the title line.
  out << QString();
  out << lines;
  return out;
}

namespace {

const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// Each line becomes its own paragraph with zero spacing before and after. The text is Courier,
// bold, w:sz 20 (half-points, so 10 pt). Page size and margins are in twentieths of a point: 11906
// by 16838 is A4, and 1134 is 2 cm.
QByteArray DocxDocument(const QStringList& lines) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.writeStartDocument(QStringLiteral("1.0"), true);
  w.writeNamespace(kWordNs, QStringLiteral("w"));
  w.writeStartElement(kWordNs, QStringLiteral("document"));
  w.writeStartElement(kWordNs, QStringLiteral("body"));
  for (const QString& line : lines) {
    w.writeStartElement(kWordNs, QStringLiteral("p"));
    w.writeStartElement(kWordNs, QStringLiteral("pPr"));
    w.writeStartElement(kWordNs, QStringLiteral("spacing"));
    w.writeAttribute(kWordNs, QStringLiteral("before"), QStringLiteral("0"));
    w.writeAttribute(kWordNs, QStringLiteral("after"), QStringLiteral("0"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(kWordNs, QStringLiteral("r"));
    w.writeStartElement(kWordNs, QStringLiteral("rPr"));
    w.writeStartElement(kWordNs, QStringLiteral("rFonts"));
    for (const char* a : {"ascii", "hAnsi", "cs"})
      w.writeAttribute(kWordNs, QString::fromLatin1(a), QStringLiteral("Courier"));
    w.writeEndElement();
    w.writeEmptyElement(kWordNs, QStringLiteral("b"));
    w.writeStartElement(kWordNs, QStringLiteral("sz"));
    w.writeAttribute(kWordNs, QStringLiteral("val"), QStringLiteral("20"));
    w.writeEndElement();
    w.writeEndElement();  // rPr
    w.writeStartElement(kWordNs, QStringLiteral("t"));
    // Without xml:space="preserve", Word would drop leading and repeated blanks, and the
    // fixed-pitch columns would shift.
    w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    w.writeCharacters(line);
    w.writeEndElement();
    w.writeEndElement();  // r
    w.writeEndElement();  // p
  }
  w.writeStartElement(kWordNs, QStringLiteral("sectPr"));
  w.writeStartElement(kWordNs, QStringLiteral("pgSz"));
  w.writeAttribute(kWordNs, QStringLiteral("w"), QStringLiteral("11906"));
  w.writeAttribute(kWordNs, QStringLiteral("h"), QStringLiteral("16838"));
  w.writeEndElement();
  w.writeStartElement(kWordNs, QStringLiteral("pgMar"));
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"top", "1134"}, {"right", "851"}, {"bottom", "1134"}, {"left", "851"},
           {"header", "709"}, {"footer", "709"}, {"gutter", "0"}})
    w.writeAttribute(kWordNs, QString::fromLatin1(name), QString::fromLatin1(value));
  w.writeEndElement();
  w.writeEndElement();  // sectPr
  w.writeEndElement();  // body
  w.writeEndElement();  // document
  w.writeEndDocument();
  return out;
}

// Text of an OpenDocument paragraph: runs of blanks (and a leading blank) as
// <text:s/>, since XML readers would fold them.
void WriteOdfText(QXmlStreamWriter& w, const QString& ns, const QString& text) {
  // For example, " a  b" gives <text:s text:c="1"/>, then "a", then <text:s text:c="2"/>, then
  // "b". Only a single blank after other text is written as a plain character.
  int i = 0;
  while (i < text.size()) {
    if (text[i] == QLatin1Char(' ')) {
      int j = i;
      while (j < text.size() && text[j] == QLatin1Char(' ')) ++j;
      int n = j - i;
      if (n == 1 && i > 0) {
        w.writeCharacters(QStringLiteral(" "));
      } else {
        w.writeStartElement(ns, QStringLiteral("s"));
        w.writeAttribute(ns, QStringLiteral("c"), QString::number(n));
        w.writeEndElement();
      }
      i = j;
    } else {
      int j = i;
      while (j < text.size() && text[j] != QLatin1Char(' ')) ++j;
      w.writeCharacters(text.mid(i, j - i));
      i = j;
    }
  }
}

}  // namespace

// The package holds the three parts a .docx needs: the content types, the root relationship to
// word/document.xml, and the document itself.
bool WriteDocx(const QString& path, const QStringList& lines) {
  ZipWriter zip;
  zip.AddDeflated(QStringLiteral("[Content_Types].xml"),
                  QByteArrayLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                      "</Types>"));
  zip.AddDeflated(QStringLiteral("_rels/.rels"),
                  QByteArrayLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/officeDocument\" Target=\"word/document.xml\"/>"
                      "</Relationships>"));
  zip.AddDeflated(QStringLiteral("word/document.xml"), DocxDocument(lines));
  return zip.WriteTo(path);
}

// Every paragraph uses style P1: zero margins, Courier 10 pt bold. Style T1 adds only the 16 pt
// size, for the title span. The manifest lists the package root and content.xml.
bool WriteOdt(const QString& path, const QStringList& lines, int title_line) {
  const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
  const QString style = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
  const QString text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
  const QString fo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
  const QString svg = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");
  QByteArray content;
  QXmlStreamWriter w(&content);
  w.writeStartDocument();
  w.writeNamespace(office, QStringLiteral("office"));
  w.writeNamespace(style, QStringLiteral("style"));
  w.writeNamespace(text, QStringLiteral("text"));
  w.writeNamespace(fo, QStringLiteral("fo"));
  w.writeNamespace(svg, QStringLiteral("svg"));
  w.writeStartElement(office, QStringLiteral("document-content"));
  w.writeAttribute(office, QStringLiteral("version"), QStringLiteral("1.2"));
  w.writeStartElement(office, QStringLiteral("font-face-decls"));
  w.writeStartElement(style, QStringLiteral("font-face"));
  w.writeAttribute(style, QStringLiteral("name"), QStringLiteral("Courier"));
  w.writeAttribute(svg, QStringLiteral("font-family"), QStringLiteral("Courier"));
  w.writeAttribute(style, QStringLiteral("font-pitch"), QStringLiteral("fixed"));
  w.writeEndElement();
  w.writeEndElement();
  w.writeStartElement(office, QStringLiteral("automatic-styles"));
  w.writeStartElement(style, QStringLiteral("style"));
  w.writeAttribute(style, QStringLiteral("name"), QStringLiteral("P1"));
  w.writeAttribute(style, QStringLiteral("family"), QStringLiteral("paragraph"));
  w.writeStartElement(style, QStringLiteral("paragraph-properties"));
  w.writeAttribute(fo, QStringLiteral("margin-top"), QStringLiteral("0cm"));
  w.writeAttribute(fo, QStringLiteral("margin-bottom"), QStringLiteral("0cm"));
  w.writeEndElement();
  w.writeStartElement(style, QStringLiteral("text-properties"));
  w.writeAttribute(style, QStringLiteral("font-name"), QStringLiteral("Courier"));
  w.writeAttribute(fo, QStringLiteral("font-size"), QStringLiteral("10pt"));
  w.writeAttribute(fo, QStringLiteral("font-weight"), QStringLiteral("bold"));
  w.writeEndElement();
  w.writeEndElement();
  w.writeStartElement(style, QStringLiteral("style"));
  w.writeAttribute(style, QStringLiteral("name"), QStringLiteral("T1"));
  w.writeAttribute(style, QStringLiteral("family"), QStringLiteral("text"));
  w.writeStartElement(style, QStringLiteral("text-properties"));
  w.writeAttribute(fo, QStringLiteral("font-size"), QStringLiteral("16pt"));
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndElement();  // automatic-styles
  w.writeStartElement(office, QStringLiteral("body"));
  w.writeStartElement(office, QStringLiteral("text"));
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    w.writeStartElement(text, QStringLiteral("p"));
    w.writeAttribute(text, QStringLiteral("style-name"), QStringLiteral("P1"));
    // The leading blanks stay outside the 16 pt span, so the indentation keeps the 10 pt width of
    // the other lines.
    if (i == title_line) {
      int start = 0;
      while (start < line.size() && line[start] == QLatin1Char(' ')) ++start;
      WriteOdfText(w, text, line.left(start));
      w.writeStartElement(text, QStringLiteral("span"));
      w.writeAttribute(text, QStringLiteral("style-name"), QStringLiteral("T1"));
      WriteOdfText(w, text, line.mid(start));
      w.writeEndElement();
    } else {
      WriteOdfText(w, text, line);
    }
    w.writeEndElement();
  }
  w.writeEndElement();  // text
  w.writeEndElement();  // body
  w.writeEndElement();
  w.writeEndDocument();

  QByteArray manifest;
  {
    const QString ns = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    QXmlStreamWriter m(&manifest);
    m.writeStartDocument();
    m.writeNamespace(ns, QStringLiteral("manifest"));
    m.writeStartElement(ns, QStringLiteral("manifest"));
    m.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
    m.writeStartElement(ns, QStringLiteral("file-entry"));
    m.writeAttribute(ns, QStringLiteral("full-path"), QStringLiteral("/"));
    m.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
    m.writeAttribute(ns, QStringLiteral("media-type"), QStringLiteral("application/vnd.oasis.opendocument.text"));
    m.writeEndElement();
    m.writeStartElement(ns, QStringLiteral("file-entry"));
    m.writeAttribute(ns, QStringLiteral("full-path"), QStringLiteral("content.xml"));
    m.writeAttribute(ns, QStringLiteral("media-type"), QStringLiteral("text/xml"));
    m.writeEndElement();
    m.writeEndElement();
    m.writeEndDocument();
  }
  ZipWriter zip;
  // The OpenDocument packaging format requires an uncompressed "mimetype" entry as the first entry
  // of the zip, so it is added before anything else.
  zip.AddStored(QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.text"));
  zip.AddDeflated(QStringLiteral("META-INF/manifest.xml"), manifest);
  zip.AddDeflated(QStringLiteral("content.xml"), content);
  return zip.WriteTo(path);
}

// The flow mirrors Start followed by Finish for a spreadsheet: wait window, folder check, path
// from the title, build the lines, write, hide the window, then report or open the file.
bool ExportTextDocument(ExportTarget target, const TextExportHeader& header, const QStringList& lines,
                        const QString& folder, QString* written_path) {
  const bool word = target == ExportTarget::kWord;
  const QString dir = DefaultFolder(folder);
  ui::Dialogs().ShowWait(kWaitText);
  if (!FolderWritable(dir)) {
    ui::Dialogs().HideWait();
    ui::MsgStop(UnavailableMessage(target), QStringLiteral("error"));
    return false;
  }
  const QString path =
      UnusedFilePath(dir, SafeFileName(header.title), word ? QStringLiteral("docx") : QStringLiteral("odt"));
  const QStringList all = TextDocumentLines(target, header, lines);
  // Only Writer receives the title index 2 for the 16 pt size; Word sets the title in the same
  // size as every other line.
  const bool written = word ? WriteDocx(path, all) : WriteOdt(path, all, 2);
  ui::Dialogs().HideWait();
  if (!written) {
    TellNotWritten(path);
    return false;
  }
  // The path is reported only after a successful write; on failure the caller's string is left as
  // it was.
  if (written_path) *written_path = path;
  OpenWrittenFile(path, QFileInfo(path).suffix());
  return true;
}

}  // namespace tolmo::reports
