// The print object every listing draws its pages through.
//
// A listing asks TPRINT for the output kind the user picked ("HbPrinter",
// "PDFPrint", "CSVPrint" ...) and then places texts, lines, rectangles and
// pictures at millimetre positions on numbered pages:
//
//   auto p = TPRINT(kind);
//   p->init();
//   p->setunits("MM", 5);
//   p->selprinter(select, preview, landscape, 9, printer);
//   if (p->lprerror) { p->release(); return; }
//   p->begindoc(title);
//   p->setpreviewsize(2);
//   p->beginpage();  ... printdata / printline / printrectangle ...  p->endpage();
//   p->enddoc();
//   p->release();
//
// Each public operation applies its defaults and then calls the output kind's
// hook of the same name with the suffix "x"; a hook a kind does not provide
// does nothing. Positions are (row, column) from the top-left corner of the
// page, row downwards; the column of a text is where it starts ("L"), ends
// ("R") or its centre ("C").
//
// One print object serves one document, on the user-interface thread.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "reports/print_value.h"

namespace tolmo::reports {

// One text placed by printdata, after the defaults are applied (and, in
// "ROWCOL" units, the character grid turned into millimetres).
struct TextItem {
  double row = 1;
  double col = 1;
  QString text;      // printed text (padded in "ROWCOL" units)
  PrintValue value;  // the value as passed, callbacks resolved
  QString font;
  double size = 12;
  bool bold = false;
  bool italic = false;
  QColor color{0, 0, 0};
  QString align = QStringLiteral("L");  // "L", "R" or "C"
  double width = 15;
  double angle = 0;  // degrees, counter-clockwise
};

struct LineItem {
  double row1 = 1, col1 = 1, row2 = 4, col2 = 4;
  QColor color{0, 0, 0};
  double pen = 0.1;
};

struct RectItem {
  double row1 = 1, col1 = 1, row2 = 4, col2 = 4;
  QColor color{0, 0, 0};
  double pen = 0.1;
  QColor fill{255, 255, 255};
};

struct ImageItem {
  double row1 = 1, col1 = 1, row2 = 4, col2 = 4;
  QString file;
};

// One cell of the page's cell list (cell-collecting kinds): row index, column
// position, text, font size, alignment, font name, bold flag, colour, then the
// value as passed (kept for "CalcPrint" and "ExcelPrint") and the italic flag.
struct CellRecord {
  double row = 0;
  double col = 0;
  QString text;
  double size = 12;
  QString align = QStringLiteral("L");
  QString font;
  bool bold = false;
  QColor color{0, 0, 0};
  PrintValue value;
  bool italic = false;
};

// What selprinter was asked for.
struct PrinterRequest {
  bool select = false;     // choose the printer in the printer dialog
  bool preview = false;    // show the pages on screen instead of printing
  bool landscape = false;
  int paper = 0;           // Windows paper code (9 = A4); 0 when not given
  QString printer;         // printer name; empty for the default
  int quality = 0;         // 0 when not given
  double paper_width = 0;  // user-defined paper in mm when both are non-zero
  double paper_height = 0;
};

class TPRINTBASE {
 public:
  TPRINTBASE();
  virtual ~TPRINTBASE();
  TPRINTBASE(const TPRINTBASE&) = delete;
  TPRINTBASE& operator=(const TPRINTBASE&) = delete;

  // --- Fields ---
  QString cprintlibrary = QStringLiteral("HBPRINTER");
  QString cunits = QStringLiteral("ROWCOL");
  double cunitslin = 1;
  double nmhor = 2.105263157894737;
  double nmver = 4.255319148936170;
  double nhfij = 3.243243243243243;
  double nvfij = 7.272727272727273;
  double nlmargin = 0;
  double ntmargin = 0;
  QString cprinter;
  QStringList aprinters;
  QStringList aports;
  bool lprerror = false;
  bool exit = false;
  QColor acolor{0, 0, 0};
  QString cfontname = QStringLiteral("Courier New");
  double nfontsize = 12;
  double nwpen = 0.1;
  QString tempfile;
  bool impreview = false;
  bool lprop = false;
  int nlinpag = 0;
  std::vector<CellRecord> alincelda;

  // Folder the file-writing kinds write into ("Print.csv", "<title>.pdf" ...);
  // the current folder when the object is made.
  QString output_folder;

  // --- Operations ---
  void init();
  void setprop(bool flag = false);
  void setcpl(int characters_per_line);
  void begindoc(const QString& title = QStringLiteral("MiniGui printing"));
  void enddoc();
  void printdos();
  void beginpage(double width_mm = 0, double height_mm = 0);
  void condendos();
  void normaldos();
  void endpage();
  void release();
  // `font` empty: cfontname; `size` 0: nfontsize; no colour: acolor.
  void printdata(double row = 1, double col = 1, const PrintValue& value = {},
                 const QString& font = {}, double size = 0, bool bold = false,
                 std::optional<QColor> color = {}, const QString& align = QStringLiteral("L"),
                 double width = 15, double angle = 0, bool italic = false);
  void printimage(double row1 = 1, double col1 = 1, double row2 = 4, double col2 = 4,
                  const QString& file = {});
  void printline(double row1 = 1, double col1 = 1, double row2 = 4, double col2 = 4,
                 std::optional<QColor> color = {}, std::optional<double> pen = {});
  void printrectangle(double row1 = 1, double col1 = 1, double row2 = 4, double col2 = 4,
                      std::optional<QColor> color = {}, std::optional<double> pen = {},
                      std::optional<QColor> fill = {});
  void selprinter(bool select, bool preview, bool landscape = false, int paper = 0,
                  const QString& printer = {}, int quality = 0, double paper_width = 0,
                  double paper_height = 0);
  QString getdefprinter();
  void setcolor(const QColor& color);
  void setpreviewsize(int scale = 0);
  void setunits(const QString& units = QStringLiteral("ROWCOL"), double mm_per_row = 1);
  void printroundrectangle(double row1 = 1, double col1 = 1, double row2 = 4, double col2 = 4,
                           std::optional<QColor> color = {}, std::optional<double> pen = {});
  QString version() const;
  void setlmargin(double margin);
  void settmargin(double margin);

 protected:
  virtual void initx() {}
  virtual void setpropx(bool) {}
  virtual void setcplx(int) {}
  virtual void begindocx(const QString&) {}
  virtual void enddocx() {}
  virtual void printdosx() {}
  virtual void beginpagex(double, double) {}
  virtual void condendosx() {}
  virtual void normaldosx() {}
  virtual void endpagex() {}
  virtual void releasex() {}
  virtual void printdatax(const TextItem&) {}
  virtual void printimagex(const ImageItem&) {}
  virtual void printlinex(const LineItem&) {}
  virtual void printrectanglex(const RectItem&) {}
  virtual void selprinterx(const PrinterRequest&) {}
  virtual QString getdefprinterx() { return QString(); }
  virtual void setcolorx(const QColor&) {}
  virtual void setpreviewsizex(int) {}
  virtual void setunitsx(const QString&, double) {}
  virtual void printroundrectanglex(const LineItem&) {}
  virtual void setlmarginx(double) {}
  virtual void settmarginx(double) {}

  // Drawing kinds turn the character grid ("ROWCOL" units) into millimetres;
  // the cell-collecting and plain-text kinds use rows and columns as given.
  virtual bool UsesMillimetreGeometry() const { return true; }

 private:
  void SetGridFactors(double font_size);
  double GridRow(double row) const { return row * nmver + nvfij; }
  double GridCol(double col) const { return col * nmhor + 2 * nhfij; }
  // The corners of a line, rectangle or picture in the kind's own units.
  void ToDrawingCorners(double* row1, double* col1, double* row2, double* col2);
};

// A new print object of the output kind named by `kind`, compared in upper
// case: "HBPRINTER", "MINIPRINT", "PDFPRINT", "CALCPRINT", "EXCELPRINT",
// "HTMLPRINT", "CSVPRINT", "RTFPRINT", "DOSPRINT"; any other name gives the
// "HbPrinter" kind.
std::unique_ptr<TPRINTBASE> TPRINT(const QString& kind);
// The kind named by the process-wide print-library setting; "HbPrinter" when
// none is set (the setting then becomes "HBPRINTER").
std::unique_ptr<TPRINTBASE> TPRINT();
QString PrintLibrarySetting();
void SetPrintLibrarySetting(const QString& kind);

// The output kinds in the order of the "Formato" list.
const QStringList& PrintKinds();

// The screen font for `font_name`: when the executable's file name contains
// "MEDIA", Arial becomes "Free Sans", Courier "DejaVu Sans Mono" and Times New
// Roman "FreeSerif"; otherwise the name unchanged. `executable` defaults to
// the running program's file name.
QString NOMFUENTE(const QString& font_name, const QString& executable = {});

}  // namespace tolmo::reports
