#include "reports/tprint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "reports/cell_print.h"
#include "reports/dos_print.h"
#include "reports/pdf_print.h"
#include "reports/print_services.h"
#include "reports/printer_print.h"
#include "ui/dialogs.h"

namespace tolmo::reports {

namespace {

QString& LibrarySetting() {
  static QString setting;
  return setting;
}

}  // namespace

TPRINTBASE::TPRINTBASE() : output_folder(QDir::currentPath()) {}

TPRINTBASE::~TPRINTBASE() = default;

void TPRINTBASE::init() {
  if (OpenPreviewCount() > 0) {
    ui::MsgStop(QStringLiteral("Print preview pending, close first"), QStringLiteral("Stop"));
    exit = true;
    return;
  }
  initx();
}

void TPRINTBASE::setprop(bool flag) {
  lprop = flag;
  setpropx(flag);
}

void TPRINTBASE::setcpl(int characters_per_line) {
  switch (characters_per_line) {
    case 60: nfontsize = 14; break;
    case 80: nfontsize = 12; break;
    case 96: nfontsize = 10; break;
    case 120: nfontsize = 8; break;
    case 140: nfontsize = 7; break;
    case 160: nfontsize = 6; break;
    default: nfontsize = 12; break;
  }
  setcplx(characters_per_line);
}

void TPRINTBASE::begindoc(const QString& title) {
  if (exit) return;
  // The listing's own window stays responsive while the document is made.
  QCoreApplication::processEvents();
  begindocx(title);
}

void TPRINTBASE::enddoc() {
  if (exit) return;
  enddocx();
}

void TPRINTBASE::printdos() {
  if (!exit) printdosx();
}

void TPRINTBASE::beginpage(double width_mm, double height_mm) {
  if (!exit) beginpagex(width_mm, height_mm);
}

void TPRINTBASE::condendos() {
  if (!exit) condendosx();
}

void TPRINTBASE::normaldos() {
  if (!exit) normaldosx();
}

void TPRINTBASE::endpage() {
  if (!exit) endpagex();
}

void TPRINTBASE::release() {
  if (exit) return;
  releasex();
}

void TPRINTBASE::SetGridFactors(double font_size) {
  if (cunits == QLatin1String("MM")) {
    nmhor = 1;
    nmver = 1;
    nhfij = 0;
    nvfij = 0;
    return;
  }
  nmhor = font_size / 4.75;
  nmver = lprop ? font_size / 2.35 : 4.255319148936170;
  nvfij = 7.272727272727273;
  nhfij = 3.243243243243243;
}

void TPRINTBASE::printdata(double row, double col, const PrintValue& value, const QString& font,
                           double size, bool bold, std::optional<QColor> color,
                           const QString& align, double width, double angle, bool italic) {
  if (exit) return;
  TextItem t;
  t.value = value.Resolved();
  t.text = t.value.ToText();
  t.font = font.isEmpty() ? cfontname : font;
  t.size = size > 0 ? size : nfontsize;
  t.bold = bold;
  t.italic = italic;
  t.color = color.value_or(acolor);
  t.align = align.trimmed().toUpper();
  if (t.align != QLatin1String("R") && t.align != QLatin1String("C")) t.align = QStringLiteral("L");
  t.width = width;
  t.angle = angle;
  t.row = row;
  t.col = col;
  const bool mm = cunits == QLatin1String("MM");
  if (!mm) {
    int spare = static_cast<int>(width) - static_cast<int>(t.text.size());
    if (spare > 0 && t.align == QLatin1String("C")) t.text.prepend(QString(spare / 2, QLatin1Char(' ')));
    if (spare > 0 && t.align == QLatin1String("R")) t.text.prepend(QString(spare, QLatin1Char(' ')));
  }
  if (UsesMillimetreGeometry()) {
    SetGridFactors(t.size);
    if (!mm) {
      t.row = GridRow(row);
      t.col = GridCol(col);
      if (t.align != QLatin1String("L")) t.col += t.text.size() * nmhor;
    }
  }
  printdatax(t);
}

void TPRINTBASE::ToDrawingCorners(double* row1, double* col1, double* row2, double* col2) {
  if (!UsesMillimetreGeometry()) return;
  SetGridFactors(nfontsize);
  if (cunits == QLatin1String("MM")) return;
  *row1 = GridRow(*row1);
  *row2 = GridRow(*row2);
  *col1 = GridCol(*col1);
  *col2 = GridCol(*col2);
}

void TPRINTBASE::printimage(double row1, double col1, double row2, double col2,
                            const QString& file) {
  if (exit) return;
  ImageItem i{row1, col1, row2, col2, file};
  ToDrawingCorners(&i.row1, &i.col1, &i.row2, &i.col2);
  printimagex(i);
}

void TPRINTBASE::printline(double row1, double col1, double row2, double col2,
                           std::optional<QColor> color, std::optional<double> pen) {
  if (exit) return;
  LineItem l{row1, col1, row2, col2, color.value_or(acolor), pen.value_or(nwpen)};
  ToDrawingCorners(&l.row1, &l.col1, &l.row2, &l.col2);
  printlinex(l);
}

void TPRINTBASE::printrectangle(double row1, double col1, double row2, double col2,
                                std::optional<QColor> color, std::optional<double> pen,
                                std::optional<QColor> fill) {
  if (exit) return;
  RectItem r{row1, col1, row2, col2, color.value_or(acolor), pen.value_or(nwpen),
             fill.value_or(QColor(255, 255, 255))};
  ToDrawingCorners(&r.row1, &r.col1, &r.row2, &r.col2);
  printrectanglex(r);
}

void TPRINTBASE::printroundrectangle(double row1, double col1, double row2, double col2,
                                     std::optional<QColor> color, std::optional<double> pen) {
  if (exit) return;
  LineItem l{row1, col1, row2, col2, color.value_or(acolor), pen.value_or(nwpen)};
  ToDrawingCorners(&l.row1, &l.col1, &l.row2, &l.col2);
  printroundrectanglex(l);
}

void TPRINTBASE::selprinter(bool select, bool preview, bool landscape, int paper,
                            const QString& printer, int quality, double paper_width,
                            double paper_height) {
  if (exit) {
    lprerror = true;
    return;
  }
  lprerror = false;
  PrinterRequest r;
  r.select = select;
  r.preview = preview;
  r.landscape = landscape;
  r.paper = paper;
  r.printer = printer.trimmed();
  r.quality = quality;
  r.paper_width = paper_width;
  r.paper_height = paper_height;
  selprinterx(r);
}

QString TPRINTBASE::getdefprinter() { return getdefprinterx(); }

void TPRINTBASE::setcolor(const QColor& color) {
  acolor = color;
  setcolorx(color);
}

void TPRINTBASE::setpreviewsize(int scale) {
  if (scale <= 0 || scale > 5) scale = 3;
  setpreviewsizex(scale);
}

void TPRINTBASE::setunits(const QString& units, double mm_per_row) {
  cunits = units.trimmed().toUpper() == QLatin1String("MM") ? QStringLiteral("MM")
                                                             : QStringLiteral("ROWCOL");
  setunitsx(cunits, mm_per_row);
}

QString TPRINTBASE::version() const { return QStringLiteral("TPRINT 1.0"); }

void TPRINTBASE::setlmargin(double margin) {
  nlmargin = margin;
  setlmarginx(margin);
}

void TPRINTBASE::settmargin(double margin) {
  ntmargin = margin;
  settmarginx(margin);
}

const QStringList& PrintKinds() {
  static const QStringList kinds = {
      QStringLiteral("HbPrinter"), QStringLiteral("MiniPrint"), QStringLiteral("PDFPrint"),
      QStringLiteral("CalcPrint"), QStringLiteral("ExcelPrint"), QStringLiteral("HTMLPrint"),
      QStringLiteral("CSVPrint"),  QStringLiteral("RTFPrint"),   QStringLiteral("DosPrint")};
  return kinds;
}

std::unique_ptr<TPRINTBASE> TPRINT(const QString& kind) {
  const QString k = kind.trimmed().toUpper();
  if (k == QLatin1String("MINIPRINT")) return std::make_unique<TMINIPRINT>();
  if (k == QLatin1String("PDFPRINT")) return std::make_unique<TPDFPRINT>();
  if (k == QLatin1String("CALCPRINT")) return std::make_unique<TCALCPRINT>();
  if (k == QLatin1String("EXCELPRINT")) return std::make_unique<TEXCELPRINT>();
  if (k == QLatin1String("HTMLPRINT")) return std::make_unique<THTMLPRINT>();
  if (k == QLatin1String("CSVPRINT")) return std::make_unique<TCSVPRINT>();
  if (k == QLatin1String("RTFPRINT")) return std::make_unique<TRTFPRINT>();
  if (k == QLatin1String("DOSPRINT")) return std::make_unique<TDOSPRINT>();
  return std::make_unique<THBPRINTER>();
}

std::unique_ptr<TPRINTBASE> TPRINT() {
  if (LibrarySetting().trimmed().isEmpty()) LibrarySetting() = QStringLiteral("HBPRINTER");
  return TPRINT(LibrarySetting());
}

QString PrintLibrarySetting() { return LibrarySetting(); }

void SetPrintLibrarySetting(const QString& kind) { LibrarySetting() = kind; }

QString NOMFUENTE(const QString& font_name, const QString& executable) {
  QString exe = executable.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                     : QFileInfo(executable).fileName();
  if (!exe.toUpper().contains(QLatin1String("MEDIA"))) return font_name;
  const QString upper = font_name.toUpper();
  if (upper.contains(QLatin1String("ARIAL"))) return QStringLiteral("Free Sans");
  if (upper.contains(QLatin1String("COURIER"))) return QStringLiteral("DejaVu Sans Mono");
  if (upper.contains(QLatin1String("TIMES NEW ROMAN"))) return QStringLiteral("FreeSerif");
  return font_name;
}

}  // namespace tolmo::reports
