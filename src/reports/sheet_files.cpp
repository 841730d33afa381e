// Writing a Sheet as an .xlsx workbook (libxlsxwriter) and as an OpenDocument
// spreadsheet (our own zip and XML).
#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>
#include <map>
#include <set>

#include "reports/sheet.h"
#include "reports/zip_writer.h"

namespace tolmo::reports {

namespace {

// Packs the colour as 0xRRGGBB, dropping alpha: pure red becomes 0xFF0000.
lxw_color_t LxwColor(const QColor& c) {
  return static_cast<lxw_color_t>((c.red() << 16) | (c.green() << 8) | c.blue());
}

// One key per distinct look, so equal formats share one entry of the file.
QString FormatKey(const CellFormat& f) {
  // All ten fields are joined with "|", so two formats give the same key exactly when every field
  // matches. Both writers use it: WriteXlsx to share one lxw_format, and WriteOds to share one
  // "ceN" style.
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
      .arg(f.bold)
      .arg(f.italic)
      .arg(f.font_name)
      .arg(f.font_size)
      .arg(static_cast<int>(f.align))
      .arg(f.color ? f.color->name() : QString())
      .arg(f.background ? f.background->name() : QString())
      .arg(f.border_top)
      .arg(f.border_bottom)
      .arg(f.number_format);
}

// Same trimming as an empty-format FormatSheetNumber, but keeping the "." so the ODS office:value
// attribute stays machine-readable: "1234.500000" becomes "1234.5".
QString PlainNumber(Decimal v) {
  QString s = QString::fromStdString(v.ToString(Decimal::kScaleDigits));
  while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
    s.chop(1);
  return s;
}

}  // namespace

bool WriteXlsx(const Sheet& sheet, const QString& path) {
  // The old file is removed first; workbook_new gives null when it cannot create the workbook.
  QFile::remove(path);
  QByteArray file = QFile::encodeName(path);
  lxw_workbook* wb = workbook_new(file.constData());
  if (!wb) return false;
  // Worksheet names in .xlsx are limited to 31 characters.
  QByteArray name = sheet.name.left(31).toUtf8();
  lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
  if (!ws) {
    // Closing the workbook also frees it, so the early return does not leak it.
    workbook_close(wb);
    return false;
  }
  // The lxw_format objects belong to the workbook; this map only avoids adding a second copy of
  // the same look.
  std::map<QString, lxw_format*> formats;
  auto format_for = [&](const CellFormat& f) {
    QString key = FormatKey(f);
    auto it = formats.find(key);
    if (it != formats.end()) return it->second;
    lxw_format* x = workbook_add_format(wb);
    // Unset font name and size fall back to the sheet's, so every format written carries an
    // explicit font.
    QByteArray font = (f.font_name.isEmpty() ? sheet.font_name : f.font_name).toUtf8();
    format_set_font_name(x, font.constData());
    format_set_font_size(x, f.font_size > 0 ? f.font_size : sheet.font_size);
    if (f.bold) format_set_bold(x);
    if (f.italic) format_set_italic(x);
    if (f.color) format_set_font_color(x, LxwColor(*f.color));
    if (f.background) {
      // A fill colour only shows with a solid pattern set.
      format_set_pattern(x, LXW_PATTERN_SOLID);
      format_set_bg_color(x, LxwColor(*f.background));
    }
    if (f.border_top) format_set_top(x, LXW_BORDER_THIN);
    if (f.border_bottom) format_set_bottom(x, LXW_BORDER_THIN);
    // kGeneral sets no alignment and leaves the spreadsheet's own default.
    switch (f.align) {
      case HAlign::kLeft: format_set_align(x, LXW_ALIGN_LEFT); break;
      case HAlign::kCenter: format_set_align(x, LXW_ALIGN_CENTER); break;
      case HAlign::kRight: format_set_align(x, LXW_ALIGN_RIGHT); break;
      default: break;
    }
    if (!f.number_format.isEmpty()) {
      QByteArray nf = f.number_format.toUtf8();
      format_set_num_format(x, nf.constData());
    }
    formats[key] = x;
    return x;
  };

  for (const auto& [key, cell] : sheet.cells()) {
    auto row = static_cast<lxw_row_t>(key.first);
    auto col = static_cast<lxw_col_t>(key.second);
    // Every cell gets a format, even a default one, so the sheet's font applies to all of them.
    lxw_format* fmt = format_for(cell.format);
    switch (cell.kind) {
      case SheetCell::Kind::kText: {
        QByteArray text = cell.text.toUtf8();
        worksheet_write_string(ws, row, col, text.constData(), fmt);
        break;
      }
      case SheetCell::Kind::kNumber:
        worksheet_write_number(ws, row, col, cell.number.ToDouble(), fmt);
        break;
      case SheetCell::Kind::kFormula: {
        QByteArray formula = cell.formula.toUtf8();
        auto v = sheet.Value(key.first, key.second);
        // The computed value is stored beside the formula for readers that do not recalculate; an
        // uncomputable formula stores 0.
        worksheet_write_formula_num(ws, row, col, formula.constData(), fmt, v ? v->ToDouble() : 0.0);
        break;
      }
      case SheetCell::Kind::kEmpty:
        // Empty cells exist only because Format() created them; they are written blank so their
        // borders and fills still appear.
        worksheet_write_blank(ws, row, col, fmt);
        break;
    }
  }
  for (const auto& [col, width] : sheet.column_widths())
    worksheet_set_column(ws, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width, nullptr);
  for (const SheetImage& image : sheet.images) {
    // Missing image files are skipped instead of failing the whole workbook.
    if (!QFileInfo::exists(image.file)) continue;
    QByteArray img = QFile::encodeName(image.file);
    worksheet_insert_image(ws, static_cast<lxw_row_t>(image.row), static_cast<lxw_col_t>(image.col),
                           img.constData());
  }
  worksheet_activate(ws);
  // workbook_close is what writes the file, so its result is the success of the whole export.
  return workbook_close(wb) == LXW_NO_ERROR;
}

namespace {

const char* kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char* kStyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
const char* kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char* kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const char* kFoNs = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
const char* kNumberNs = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
const char* kSvgNs = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
const char* kOfNs = "urn:oasis:names:tc:opendocument:xmlns:of:1.2";

// Called right after a root start element, so the declarations land on that root and all prefixes
// below resolve.
void OdfNamespaces(QXmlStreamWriter& w) {
  w.writeNamespace(QString::fromLatin1(kOfficeNs), QStringLiteral("office"));
  w.writeNamespace(QString::fromLatin1(kStyleNs), QStringLiteral("style"));
  w.writeNamespace(QString::fromLatin1(kTextNs), QStringLiteral("text"));
  w.writeNamespace(QString::fromLatin1(kTableNs), QStringLiteral("table"));
  w.writeNamespace(QString::fromLatin1(kFoNs), QStringLiteral("fo"));
  w.writeNamespace(QString::fromLatin1(kNumberNs), QStringLiteral("number"));
  w.writeNamespace(QString::fromLatin1(kSvgNs), QStringLiteral("svg"));
  w.writeNamespace(QString::fromLatin1(kOfNs), QStringLiteral("of"));
}

// Each font named by a style must be declared here; the std::set keeps names unique and sorted.
void FontFaces(QXmlStreamWriter& w, const std::set<QString>& fonts) {
  w.writeStartElement(QString::fromLatin1(kOfficeNs), QStringLiteral("font-face-decls"));
  for (const QString& f : fonts) {
    w.writeStartElement(QString::fromLatin1(kStyleNs), QStringLiteral("font-face"));
    w.writeAttribute(QString::fromLatin1(kStyleNs), QStringLiteral("name"), f);
    w.writeAttribute(QString::fromLatin1(kSvgNs), QStringLiteral("font-family"), f);
    w.writeEndElement();
  }
  w.writeEndElement();
}

// "10" becomes "10pt".
QString Pt(double size) { return QString::number(size) + QStringLiteral("pt"); }

// styles.xml holds only the default cell style, with the sheet's font and size, and the empty
// "Default" style that every automatic cell style in content.xml names as its parent.
QByteArray OdsStyles(const Sheet& sheet, const std::set<QString>& fonts) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.writeStartDocument();
  w.writeStartElement(QString::fromLatin1(kOfficeNs), QStringLiteral("document-styles"));
  OdfNamespaces(w);
  w.writeAttribute(QString::fromLatin1(kOfficeNs), QStringLiteral("version"), QStringLiteral("1.2"));
  FontFaces(w, fonts);
  w.writeStartElement(QString::fromLatin1(kOfficeNs), QStringLiteral("styles"));
  w.writeStartElement(QString::fromLatin1(kStyleNs), QStringLiteral("default-style"));
  w.writeAttribute(QString::fromLatin1(kStyleNs), QStringLiteral("family"), QStringLiteral("table-cell"));
  w.writeStartElement(QString::fromLatin1(kStyleNs), QStringLiteral("text-properties"));
  w.writeAttribute(QString::fromLatin1(kStyleNs), QStringLiteral("font-name"), sheet.font_name);
  w.writeAttribute(QString::fromLatin1(kFoNs), QStringLiteral("font-size"), Pt(sheet.font_size));
  w.writeEndElement();
  w.writeEndElement();
  w.writeStartElement(QString::fromLatin1(kStyleNs), QStringLiteral("style"));
  w.writeAttribute(QString::fromLatin1(kStyleNs), QStringLiteral("name"), QStringLiteral("Default"));
  w.writeAttribute(QString::fromLatin1(kStyleNs), QStringLiteral("family"), QStringLiteral("table-cell"));
  w.writeEndElement();
  w.writeEndElement();  // styles
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

// The "/" entry carries the package's media type; each listed part follows as "text/xml".
QByteArray OdfManifest(const QString& media_type, const QStringList& files) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  const QString ns = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
  w.writeStartDocument();
  w.writeNamespace(ns, QStringLiteral("manifest"));
  w.writeStartElement(ns, QStringLiteral("manifest"));
  w.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
  w.writeStartElement(ns, QStringLiteral("file-entry"));
  w.writeAttribute(ns, QStringLiteral("full-path"), QStringLiteral("/"));
  w.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
  w.writeAttribute(ns, QStringLiteral("media-type"), media_type);
  w.writeEndElement();
  for (const QString& f : files) {
    w.writeStartElement(ns, QStringLiteral("file-entry"));
    w.writeAttribute(ns, QStringLiteral("full-path"), f);
    w.writeAttribute(ns, QStringLiteral("media-type"), QStringLiteral("text/xml"));
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

// Spreadsheet column width in centimetres for a width in characters of a
// 10-point font.
QString ColumnWidthCm(double characters, double font_size) {
  // Linear in characters and font size: 12 characters at 10 points give 12*0.19+0.1 = 2.38, so
  // "2.380cm"; at 12 points they give "2.836cm".
  double cm = characters * 0.19 * font_size / 10.0 + 0.1;
  return QString::number(cm, 'f', 3) + QStringLiteral("cm");
}

}  // namespace

bool WriteOds(const Sheet& sheet, const QString& path) {
  // Styles: one per distinct cell format, one per number format, one per width.
  std::map<QString, QString> cell_styles;     // key -> "ceN"
  std::map<QString, CellFormat> cell_formats;  // key -> format
  std::map<QString, QString> number_styles;   // number format -> "NN"
  // The sheet's font is always declared, since the default style in styles.xml uses it.
  std::set<QString> fonts{sheet.font_name};
  for (const auto& [key, cell] : sheet.cells()) {
    const CellFormat& f = cell.format;
    // Cells with a default format get no style, so they fall back to "Default".
    if (f == CellFormat()) continue;
    QString k = FormatKey(f);
    if (!cell_styles.count(k)) {
      // Style names follow first appearance in row order: "ce1", "ce2" and so on.
      const QString name = QStringLiteral("ce%1").arg(cell_styles.size() + 1);
      cell_styles[k] = name;
      cell_formats[k] = f;
    }
    if (!f.font_name.isEmpty()) fonts.insert(f.font_name);
    if (!f.number_format.isEmpty() && !number_styles.count(f.number_format)) {
      // Number style names start at 100: the first format is "N100" and the next "N101".
      const QString name = QStringLiteral("N%1").arg(number_styles.size() + 100);
      number_styles[f.number_format] = name;
    }
  }

  QByteArray content;
  QXmlStreamWriter w(&content);
  const QString office = QString::fromLatin1(kOfficeNs), style = QString::fromLatin1(kStyleNs),
                text = QString::fromLatin1(kTextNs), table = QString::fromLatin1(kTableNs),
                fo = QString::fromLatin1(kFoNs), number = QString::fromLatin1(kNumberNs);
  w.writeStartDocument();
  w.writeStartElement(office, QStringLiteral("document-content"));
  OdfNamespaces(w);
  w.writeAttribute(office, QStringLiteral("version"), QStringLiteral("1.2"));
  FontFaces(w, fonts);
  w.writeStartElement(office, QStringLiteral("automatic-styles"));
  for (const auto& [nf, name] : number_styles) {
    w.writeStartElement(number, QStringLiteral("number-style"));
    w.writeAttribute(style, QStringLiteral("name"), name);
    w.writeStartElement(number, QStringLiteral("number"));
    // Only the decimal count and the grouping flag of each format string are carried over into the
    // ODS number style.
    w.writeAttribute(number, QStringLiteral("decimal-places"), QString::number(NumberFormatDecimals(nf)));
    w.writeAttribute(number, QStringLiteral("min-integer-digits"), QStringLiteral("1"));
    if (NumberFormatGrouping(nf)) w.writeAttribute(number, QStringLiteral("grouping"), QStringLiteral("true"));
    w.writeEndElement();
    w.writeEndElement();
  }
  for (const auto& [col, width] : sheet.column_widths()) {
    w.writeStartElement(style, QStringLiteral("style"));
    // Column styles are named "co" plus the 1-based column; the table-column elements below build
    // the same names.
    w.writeAttribute(style, QStringLiteral("name"), QStringLiteral("co%1").arg(col + 1));
    w.writeAttribute(style, QStringLiteral("family"), QStringLiteral("table-column"));
    w.writeStartElement(style, QStringLiteral("table-column-properties"));
    w.writeAttribute(style, QStringLiteral("column-width"), ColumnWidthCm(width, sheet.font_size));
    w.writeEndElement();
    w.writeEndElement();
  }
  for (const auto& [key, name] : cell_styles) {
    const CellFormat& f = cell_formats[key];
    w.writeStartElement(style, QStringLiteral("style"));
    w.writeAttribute(style, QStringLiteral("name"), name);
    w.writeAttribute(style, QStringLiteral("family"), QStringLiteral("table-cell"));
    w.writeAttribute(style, QStringLiteral("parent-style-name"), QStringLiteral("Default"));
    if (!f.number_format.isEmpty())
      w.writeAttribute(style, QStringLiteral("data-style-name"), number_styles[f.number_format]);
    w.writeStartElement(style, QStringLiteral("table-cell-properties"));
    if (f.background) w.writeAttribute(fo, QStringLiteral("background-color"), f.background->name());
    if (f.border_top) w.writeAttribute(fo, QStringLiteral("border-top"), QStringLiteral("0.06pt solid #000000"));
    if (f.border_bottom)
      w.writeAttribute(fo, QStringLiteral("border-bottom"), QStringLiteral("0.06pt solid #000000"));
    if (f.align != HAlign::kGeneral)
      w.writeAttribute(style, QStringLiteral("text-align-source"), QStringLiteral("fix"));
    w.writeEndElement();
    if (f.align != HAlign::kGeneral) {
      w.writeStartElement(style, QStringLiteral("paragraph-properties"));
      w.writeAttribute(fo, QStringLiteral("text-align"),
                       f.align == HAlign::kRight    ? QStringLiteral("end")
                       : f.align == HAlign::kCenter ? QStringLiteral("center")
                                                    : QStringLiteral("start"));
      w.writeEndElement();
    }
    w.writeStartElement(style, QStringLiteral("text-properties"));
    if (f.bold) w.writeAttribute(fo, QStringLiteral("font-weight"), QStringLiteral("bold"));
    if (f.italic) w.writeAttribute(fo, QStringLiteral("font-style"), QStringLiteral("italic"));
    if (!f.font_name.isEmpty()) w.writeAttribute(style, QStringLiteral("font-name"), f.font_name);
    if (f.font_size > 0) w.writeAttribute(fo, QStringLiteral("font-size"), Pt(f.font_size));
    if (f.color) w.writeAttribute(fo, QStringLiteral("color"), f.color->name());
    w.writeEndElement();
    w.writeEndElement();
  }
  w.writeEndElement();  // automatic-styles

  w.writeStartElement(office, QStringLiteral("body"));
  w.writeStartElement(office, QStringLiteral("spreadsheet"));
  w.writeStartElement(table, QStringLiteral("table"));
  w.writeAttribute(table, QStringLiteral("name"), sheet.name);
  // At least one column is declared, even for an empty sheet.
  const int columns = std::max(1, sheet.ColumnCount());
  for (int c = 0; c < columns; ++c) {
    w.writeStartElement(table, QStringLiteral("table-column"));
    if (sheet.column_widths().count(c))
      w.writeAttribute(table, QStringLiteral("style-name"), QStringLiteral("co%1").arg(c + 1));
    w.writeEndElement();
  }
  const auto& cells = sheet.cells();
  auto it = cells.begin();
  int next_row = 0;
  while (it != cells.end()) {
    int row = it->first.first;
    // Skipped rows become a single empty row repeated as needed. With cells only in rows 0 and 3,
    // rows 1 and 2 become one row repeated 2 times.
    if (row > next_row) {
      w.writeStartElement(table, QStringLiteral("table-row"));
      if (row - next_row > 1)
        w.writeAttribute(table, QStringLiteral("number-rows-repeated"), QString::number(row - next_row));
      w.writeEmptyElement(table, QStringLiteral("table-cell"));
      w.writeEndElement();
    }
    w.writeStartElement(table, QStringLiteral("table-row"));
    int next_col = 0;
    for (; it != cells.end() && it->first.first == row; ++it) {
      int col = it->first.second;
      const SheetCell& cell = it->second;
      // Skipped columns work the same way: with cells in columns 1 and 4, column 0 is one plain
      // empty cell, and columns 2 and 3 become one cell repeated 2 times.
      if (col > next_col) {
        w.writeStartElement(table, QStringLiteral("table-cell"));
        if (col - next_col > 1)
          w.writeAttribute(table, QStringLiteral("number-columns-repeated"), QString::number(col - next_col));
        w.writeEndElement();
      }
      w.writeStartElement(table, QStringLiteral("table-cell"));
      if (!(cell.format == CellFormat()))
        w.writeAttribute(table, QStringLiteral("style-name"), cell_styles[FormatKey(cell.format)]);
      std::optional<Decimal> value;
      switch (cell.kind) {
        case SheetCell::Kind::kText:
          w.writeAttribute(office, QStringLiteral("value-type"), QStringLiteral("string"));
          break;
        case SheetCell::Kind::kNumber:
          value = cell.number;
          break;
        case SheetCell::Kind::kFormula:
          w.writeAttribute(table, QStringLiteral("formula"), ToOpenFormula(cell.formula));
          // Like the .xlsx writer, an uncomputable formula is stored with value 0.
          value = sheet.Value(row, col).value_or(Decimal());
          break;
        case SheetCell::Kind::kEmpty:
          break;
      }
      // Numbers and formulas are typed as floats with a plain value; text cells only have the
      // string type and the paragraph.
      if (value) {
        w.writeAttribute(office, QStringLiteral("value-type"), QStringLiteral("float"));
        w.writeAttribute(office, QStringLiteral("value"), PlainNumber(*value));
      }
      if (cell.kind != SheetCell::Kind::kEmpty)
        w.writeTextElement(text, QStringLiteral("p"), sheet.DisplayText(row, col));
      w.writeEndElement();
      next_col = col + 1;
    }
    w.writeEndElement();  // table-row
    next_row = row + 1;
  }
  // With no cells the loop wrote no row, so one empty row is added here.
  if (cells.empty()) {  // a table holds at least one row
    w.writeStartElement(table, QStringLiteral("table-row"));
    w.writeEmptyElement(table, QStringLiteral("table-cell"));
    w.writeEndElement();
  }
  w.writeEndElement();  // table
  w.writeEndElement();  // spreadsheet
  w.writeEndElement();  // body
  w.writeEndElement();
  w.writeEndDocument();

  ZipWriter zip;
  // The mimetype entry is added first and stored uncompressed, as OpenDocument packages expect.
  zip.AddStored(QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.spreadsheet"));
  zip.AddDeflated(QStringLiteral("META-INF/manifest.xml"),
                  OdfManifest(QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
                              {QStringLiteral("content.xml"), QStringLiteral("styles.xml")}));
  zip.AddDeflated(QStringLiteral("content.xml"), content);
  zip.AddDeflated(QStringLiteral("styles.xml"), OdsStyles(sheet, fonts));
  // The result of WriteTo becomes the success of the whole export.
  return zip.WriteTo(path);
}

}  // namespace tolmo::reports
