#include "sheet_readers.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <vector>

#include "reports/column_letters.h"
#include "reports_test_support.h"

namespace tolmo::reports::test {

std::pair<int, int> At(const QString& a1) {
  static const QRegularExpression re(QStringLiteral("^([A-Z]+)([0-9]+)$"));
  auto m = re.match(a1);
  if (!m.hasMatch()) return {-1, -1};
  return {m.captured(2).toInt() - 1, LETRAEXCELN(m.captured(1)) - 1};
}

namespace {

QString Attr(const QXmlStreamReader& r, const char* qualified) {
  const QString name = QString::fromLatin1(qualified);
  for (const auto& a : r.attributes())
    if (a.qualifiedName() == name) return a.value().toString();
  return QString();
}

double Points(const QString& size) {
  QString s = size;
  s.remove(QStringLiteral("pt"));
  return s.toDouble();
}

}  // namespace

CellMap ReadOds(const QString& path, QString* sheet_name) {
  QByteArray xml = ZipEntry(path, QStringLiteral("content.xml"));
  std::map<QString, ReadCell> styles;     // cell style name -> style fields
  std::map<QString, QString> data_styles;  // style name -> data style name
  std::map<QString, QString> numbers;     // number style -> "grouping:decimals"
  CellMap cells;
  QXmlStreamReader r(xml);
  QString style, number_style;
  int row = -1, col = 0;
  while (!r.atEnd()) {
    r.readNext();
    if (!r.isStartElement()) continue;
    const QString q = r.qualifiedName().toString();
    if (q == QLatin1String("number:number-style")) {
      number_style = Attr(r, "style:name");
    } else if (q == QLatin1String("number:number")) {
      numbers[number_style] = QStringLiteral("%1:%2")
                                  .arg(Attr(r, "number:grouping") == QLatin1String("true") ? 1 : 0)
                                  .arg(Attr(r, "number:decimal-places"));
    } else if (q == QLatin1String("style:style")) {
      style = Attr(r, "style:name");
      styles[style];
      if (!Attr(r, "style:data-style-name").isEmpty()) data_styles[style] = Attr(r, "style:data-style-name");
    } else if (q == QLatin1String("style:text-properties")) {
      ReadCell& s = styles[style];
      s.bold = Attr(r, "fo:font-weight") == QLatin1String("bold");
      s.italic = Attr(r, "fo:font-style") == QLatin1String("italic");
      s.font_size = Points(Attr(r, "fo:font-size"));
      s.font_name = Attr(r, "style:font-name");
      s.color = Attr(r, "fo:color").toLower();
    } else if (q == QLatin1String("style:paragraph-properties")) {
      styles[style].align = Attr(r, "fo:text-align");
    } else if (q == QLatin1String("style:table-cell-properties")) {
      ReadCell& s = styles[style];
      s.background = Attr(r, "fo:background-color").toLower();
      s.border_top = !Attr(r, "fo:border-top").isEmpty();
      s.border_bottom = !Attr(r, "fo:border-bottom").isEmpty();
    } else if (q == QLatin1String("table:table")) {
      if (sheet_name) *sheet_name = Attr(r, "table:name");
    } else if (q == QLatin1String("table:table-row")) {
      QString repeat = Attr(r, "table:number-rows-repeated");
      row += 1;
      col = 0;
      if (!repeat.isEmpty()) row += repeat.toInt() - 1;
    } else if (q == QLatin1String("table:table-cell")) {
      QString repeat = Attr(r, "table:number-columns-repeated");
      QString type = Attr(r, "office:value-type");
      QString name = Attr(r, "table:style-name");
      if (type.isEmpty() && name.isEmpty()) {
        col += repeat.isEmpty() ? 1 : repeat.toInt();
        continue;
      }
      ReadCell c = styles.count(name) ? styles[name] : ReadCell();
      if (data_styles.count(name)) c.number_format = numbers[data_styles[name]];
      c.type = type;
      c.value = Attr(r, "office:value");
      c.formula = Attr(r, "table:formula");
      // The text of the first paragraph.
      while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.qualifiedName() == QLatin1String("text:p")) {
          c.text = r.readElementText(QXmlStreamReader::IncludeChildElements);
          break;
        }
        if (r.isEndElement() && r.qualifiedName() == QLatin1String("table:table-cell")) break;
      }
      cells[{row, col}] = c;
      ++col;
    }
  }
  return cells;
}

CellMap ReadXlsx(const QString& path, QString* sheet_name) {
  if (sheet_name) {
    QXmlStreamReader wb(ZipEntry(path, QStringLiteral("xl/workbook.xml")));
    while (!wb.atEnd()) {
      wb.readNext();
      if (wb.isStartElement() && wb.name() == QLatin1String("sheet")) {
        *sheet_name = wb.attributes().value(QStringLiteral("name")).toString();
        break;
      }
    }
  }
  QStringList strings;
  {
    QXmlStreamReader r(ZipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
    while (!r.atEnd()) {
      r.readNext();
      if (r.isStartElement() && r.name() == QLatin1String("si"))
        strings << r.readElementText(QXmlStreamReader::IncludeChildElements);
    }
  }
  // Styles.
  std::map<int, QString> formats;
  struct Font {
    bool bold = false, italic = false;
    double size = 0;
    QString name;
  };
  std::vector<Font> fonts;
  std::vector<QString> fills;
  std::vector<std::pair<bool, bool>> borders;
  std::vector<ReadCell> xfs;
  {
    QXmlStreamReader r(ZipEntry(path, QStringLiteral("xl/styles.xml")));
    QString section;
    while (!r.atEnd()) {
      r.readNext();
      if (r.isEndElement() && (r.name() == QLatin1String("fonts") || r.name() == QLatin1String("fills") ||
                               r.name() == QLatin1String("borders") || r.name() == QLatin1String("cellXfs")))
        section.clear();
      if (!r.isStartElement()) continue;
      const QString n = r.name().toString();
      auto a = r.attributes();
      if (n == QLatin1String("fonts") || n == QLatin1String("fills") || n == QLatin1String("borders") ||
          n == QLatin1String("cellXfs")) {
        section = n;
      } else if (n == QLatin1String("numFmt")) {
        formats[a.value(QStringLiteral("numFmtId")).toInt()] = a.value(QStringLiteral("formatCode")).toString();
      } else if (section == QLatin1String("fonts")) {
        if (n == QLatin1String("font")) fonts.push_back({});
        if (n == QLatin1String("b")) fonts.back().bold = true;
        if (n == QLatin1String("i")) fonts.back().italic = true;
        if (n == QLatin1String("sz")) fonts.back().size = a.value(QStringLiteral("val")).toDouble();
        if (n == QLatin1String("name")) fonts.back().name = a.value(QStringLiteral("val")).toString();
      } else if (section == QLatin1String("fills")) {
        if (n == QLatin1String("fill")) fills.push_back(QString());
        if (n == QLatin1String("fgColor"))
          fills.back() = QLatin1Char('#') + a.value(QStringLiteral("rgb")).toString().right(6).toLower();
      } else if (section == QLatin1String("borders")) {
        if (n == QLatin1String("border")) borders.push_back({false, false});
        if (n == QLatin1String("top") && a.hasAttribute(QStringLiteral("style"))) borders.back().first = true;
        if (n == QLatin1String("bottom") && a.hasAttribute(QStringLiteral("style"))) borders.back().second = true;
      } else if (section == QLatin1String("cellXfs")) {
        if (n == QLatin1String("xf")) {
          ReadCell s;
          int font = a.value(QStringLiteral("fontId")).toInt();
          if (font < static_cast<int>(fonts.size())) {
            s.bold = fonts[font].bold;
            s.italic = fonts[font].italic;
            s.font_size = fonts[font].size;
            s.font_name = fonts[font].name;
          }
          int fill = a.value(QStringLiteral("fillId")).toInt();
          if (fill < static_cast<int>(fills.size())) s.background = fills[fill];
          int border = a.value(QStringLiteral("borderId")).toInt();
          if (border < static_cast<int>(borders.size())) {
            s.border_top = borders[border].first;
            s.border_bottom = borders[border].second;
          }
          int nf = a.value(QStringLiteral("numFmtId")).toInt();
          if (formats.count(nf)) s.number_format = formats[nf];
          xfs.push_back(s);
        }
        if (n == QLatin1String("alignment")) xfs.back().align = a.value(QStringLiteral("horizontal")).toString();
      }
    }
  }
  CellMap cells;
  QXmlStreamReader r(ZipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
  std::pair<int, int> at{-1, -1};
  ReadCell* current = nullptr;
  while (!r.atEnd()) {
    r.readNext();
    if (!r.isStartElement()) continue;
    const QString n = r.name().toString();
    auto a = r.attributes();
    if (n == QLatin1String("c")) {
      at = At(a.value(QStringLiteral("r")).toString());
      int s = a.value(QStringLiteral("s")).toInt();
      ReadCell c = s < static_cast<int>(xfs.size()) ? xfs[s] : ReadCell();
      c.type = a.hasAttribute(QStringLiteral("t")) ? a.value(QStringLiteral("t")).toString() : QStringLiteral("n");
      cells[at] = c;
      current = &cells[at];
    } else if (n == QLatin1String("f") && current) {
      current->formula = r.readElementText();
    } else if (n == QLatin1String("v") && current) {
      QString v = r.readElementText();
      if (current->type == QLatin1String("s"))
        current->text = strings.value(v.toInt());
      else
        current->value = v;
    }
  }
  return cells;
}

}  // namespace tolmo::reports::test
