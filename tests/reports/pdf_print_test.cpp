#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "reports/page_frame.h"
#include "reports/pdf_print.h"
#include "screenshots/sample_listing.h"
#include "reports_test_support.h"
#include "support/test_support.h"
#include "support/values.h"

namespace tolmo::reports {
namespace {

using test::FakePrintServices;
using test::FindPhrase;
using test::PdfPage;
using test::PdfWord;
using test::PdfWords;
using test::ScopedPrintServices;
using test::TestDialogs;

constexpr double kPt = 2.83;  // the engine's millimetre-to-point factor

using tolmo::test::Folder;

class PdfPrintTest : public ::testing::Test {
 protected:
  tolmo::test::TempFolder dir;
  FakePrintServices services;
  ScopedPrintServices installed{services};
  TestDialogs d;

  // A one-page document; `draw` places what the test needs.
  QString OnePage(const std::function<void(TPDFPRINT&)>& draw, bool landscape = false, int paper = 9,
                  double width = 0, double height = 0) {
    TPDFPRINT p;
    p.output_folder = Folder(dir);
    p.init();
    p.setunits(QStringLiteral("MM"), 5);
    p.selprinter(false, true, landscape, paper);  // previewed: opened, no message
    p.begindoc(QStringLiteral("Una hoja"));
    p.beginpage(width, height);
    draw(p);
    p.endpage();
    p.enddoc();
    p.release();
    return QDir(Folder(dir)).filePath(QStringLiteral("Una hoja.pdf"));
  }
};

// The baseline a text of `size` at `row` must sit on, top-down.
double Baseline(double row, double size) { return row * kPt + size / 1.4; }

void ExpectOnBaseline(const PdfWord& w, double row, double size) {
  const double base = Baseline(row, size);
  EXPECT_LT(w.y_min, base) << w.text.toStdString();
  EXPECT_GT(w.y_max, base) << w.text.toStdString();
  EXPECT_LT(w.y_max - base, 0.3 * size) << w.text.toStdString();
}

TEST_F(PdfPrintTest, SampleListingTextsSitWhereTheyWerePlaced) {
  TPDFPRINT p;
  p.output_folder = Folder(dir);
  SampleListingOptions o;
  o.title = QStringLiteral("Listado remesa por concepto/importe");
  o.lines = 6;
  o.limit = 56;
  ASSERT_TRUE(PrintSampleListing(p, o));

  // The "/" of the title cannot be part of a file name.
  const QString file = QDir(Folder(dir)).filePath(QStringLiteral("Listado remesa por concepto-importe.pdf"));
  EXPECT_EQ(p.file_name(), file);
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(services.opened, QStringList{file});  // previewed: opened with its program

  std::vector<PdfPage> pages;
  auto words = PdfWords(file, &pages);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NEAR(pages[0].width, 595.276, 0.01);
  EXPECT_NEAR(pages[0].height, 841.89, 0.01);

  for (int page : {1, 2}) {
    // Left-aligned: starts at the column.
    auto program = FindPhrase(words, page, QStringLiteral("TOLMO Contabilidad"));
    ASSERT_EQ(program.size(), 2u);
    EXPECT_NEAR(program[0].x_min, 20 * kPt, 0.01);
    ExpectOnBaseline(program[0], 20, 12);
    // Right-aligned: ends at the column.
    auto sheet = FindPhrase(words, page, QStringLiteral("Hoja: ") + QString::number(page));
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_NEAR(sheet[1].x_max, 190 * kPt, 0.01);
    // Centred on the column.
    auto title = FindPhrase(words, page, QStringLiteral("Listado remesa por concepto/importe"));
    ASSERT_EQ(title.size(), 4u);
    EXPECT_NEAR((title.front().x_min + title.back().x_max) / 2, 105 * kPt, 0.01);
    ExpectOnBaseline(title[0], 32, 18);
    auto debit = FindPhrase(words, page, QStringLiteral("Debe"));
    ASSERT_EQ(debit.size(), 1u);
    EXPECT_NEAR(debit[0].x_max, 160 * kPt, 0.01);
    ExpectOnBaseline(debit[0], 40, 8);
  }
  auto first = FindPhrase(words, 1, QStringLiteral("43000000"));
  ASSERT_EQ(first.size(), 1u);
  ExpectOnBaseline(first[0], PageFrame::kFirstLineRow, 8);  // under the rule at 44, not on it
  auto carried = FindPhrase(words, 1, QStringLiteral("Sigue en la hoja: 2"));
  ASSERT_EQ(carried.size(), 5u);
  EXPECT_NEAR((carried.front().x_min + carried.back().x_max) / 2, 105 * kPt, 0.01);
  ExpectOnBaseline(carried[0], 67, 10);
  auto total = FindPhrase(words, 2, QStringLiteral("905.349,78"));
  ASSERT_EQ(total.size(), 1u);
  EXPECT_NEAR(total[0].x_max, 190 * kPt, 0.01);

  const QString fonts = QString::fromLatin1(test::RunTool(QStringLiteral("pdffonts"), {file}));
  EXPECT_TRUE(fonts.contains(QStringLiteral("Times-Roman")));
  EXPECT_TRUE(fonts.contains(QStringLiteral("Times-Bold")));
  const QString info = QString::fromUtf8(test::RunTool(QStringLiteral("pdfinfo"), {file}));
  EXPECT_TRUE(info.contains(QStringLiteral("Listado remesa por concepto/importe")));
}

TEST_F(PdfPrintTest, FontsByNameBoldAndItalic) {
  struct Case {
    const char* font;
    bool bold, italic;
    const char* pdf;
  };
  const Case cases[] = {
      {"times new roman", false, false, "Times-Roman"},  {"times new roman", true, false, "Times-Bold"},
      {"times new roman", true, true, "Times-BoldItalic"}, {"Arial", false, true, "Times-Italic"},
      {"helvetica", true, true, "Helvetica-BoldOblique"}, {"Helvetica", false, true, "Helvetica-Oblique"},
      {"Courier New", true, false, "Courier-Bold"},        {"courier", false, false, "Courier"},
      {"Symbol", true, false, "Symbol"}};
  for (const Case& c : cases)
    EXPECT_EQ(TPDFPRINT::PdfFontName(QString::fromLatin1(c.font), c.bold, c.italic), QString::fromLatin1(c.pdf))
        << c.font << c.bold << c.italic;

  QString file = OnePage([](TPDFPRINT& p) {
    p.printdata(20, 20, QStringLiteral("uno"), QStringLiteral("times new roman"), 10, true, {}, QStringLiteral("L"),
                15, 0, true);
    p.printdata(30, 20, QStringLiteral("dos"), QStringLiteral("Courier New"), 10, true);
    p.printdata(40, 20, QStringLiteral("abc"), QStringLiteral("Symbol"), 10);
    p.printdata(50, 20, QString::fromUtf8("año €"), QStringLiteral("Helvetica"), 10);
  });
  const QString fonts = QString::fromLatin1(test::RunTool(QStringLiteral("pdffonts"), {file}));
  for (const char* f : {"Times-BoldItalic", "Courier-Bold", "Symbol", "Helvetica"})
    EXPECT_TRUE(fonts.contains(QString::fromLatin1(f))) << f;
  auto words = PdfWords(file);
  EXPECT_FALSE(FindPhrase(words, 1, QString::fromUtf8("año €")).empty());  // Windows-1252 text
}

TEST_F(PdfPrintTest, PaperOrientationAndOwnPageSize) {
  struct Case {
    int paper;
    bool landscape;
    double width, height;  // page size asked for in beginpage
    double pt_w, pt_h;
  };
  const Case cases[] = {
      {9, false, 0, 0, 595.276, 841.89},   {9, true, 0, 0, 841.89, 595.276},
      {8, false, 0, 0, 841.89, 1190.551},  {1, false, 0, 0, 612, 792},
      {99, false, 0, 0, 595.276, 841.89},  {0, false, 0, 0, 595.276, 841.89},
      {9, false, 100, 50, 283, 141.5},
  };
  for (const Case& c : cases) {
    QString file = OnePage([](TPDFPRINT& p) { p.printdata(10, 10, QStringLiteral("x")); }, c.landscape, c.paper,
                           c.width, c.height);
    std::vector<PdfPage> pages;
    PdfWords(file, &pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, c.pt_w, 0.01) << c.paper << " " << c.landscape;
    EXPECT_NEAR(pages[0].height, c.pt_h, 0.01) << c.paper << " " << c.landscape;
  }
  EXPECT_EQ(TPDFPRINT::PaperSizeForCode(9), 3);
  EXPECT_EQ(TPDFPRINT::PaperSizeForCode(5), 1);
  EXPECT_EQ(TPDFPRINT::PaperSizeForCode(42), 3);
}

TEST_F(PdfPrintTest, LinesAndRectanglesAreFlippedOntoThePage) {
  QString file = OnePage([](TPDFPRINT& p) {
    p.printline(44, 20, 44, 190, QColor(255, 0, 0), 0.5);
    p.printrectangle(10, 20, 30, 60, QColor(0, 0, 255), 1, QColor(0, 255, 0));
  });
  const QString pdf = QString::fromLatin1(test::ReadFile(file));
  // Line: stroke colour, width, from (20, 44) to (190, 44) in points, y upwards.
  EXPECT_TRUE(pdf.contains(QStringLiteral("1 0 0 RG")));
  EXPECT_TRUE(pdf.contains(QStringLiteral("56.6 717.37 m\n537.70001 717.37 l\nS"))) << pdf.toStdString();
  // Rectangle: filled with the fill colour first, then outlined.
  QRegularExpression rect(QStringLiteral("0 1 0 rg\\n56\\.6 756\\.9\\d* 113\\.2\\d* 56\\.6\\d* re\\nf\\n0 0 1 RG\\n1 w\\n"
                                         "56\\.6 756\\.9\\d* 113\\.2\\d* 56\\.6\\d* re\\nS"));
  EXPECT_TRUE(rect.match(pdf).hasMatch()) << pdf.toStdString();
}

TEST_F(PdfPrintTest, TurnedTextTurnsAboutItsOwnPlace) {
  QString file = OnePage([](TPDFPRINT& p) {
    p.printdata(100, 50, QStringLiteral("VERTICAL"), QStringLiteral("Helvetica"), 12, false, {}, QStringLiteral("L"),
                15, 90);
  });
  const QString pdf = QString::fromLatin1(test::ReadFile(file));
  // Turned by 90 degrees about (50 mm, 100 mm) from the top of the page.
  QRegularExpression matrix(QStringLiteral("-?0(\\.0+\\d*)? 1 -1 -?0(\\.0+\\d*)? 141\\.5 558\\.89\\d* Tm"));
  EXPECT_TRUE(matrix.match(pdf).hasMatch()) << pdf.toStdString();
  auto words = PdfWords(file);
  auto w = FindPhrase(words, 1, QStringLiteral("VERTICAL"));
  ASSERT_EQ(w.size(), 1u);
  // It runs upwards from its place and stays on the page.
  EXPECT_LT(w[0].y_max, 100 * kPt + 1);
  EXPECT_GT(w[0].y_min, 0);
  EXPECT_NEAR(w[0].x_max, 50 * kPt + 12 / 1.4, 3);
}

TEST_F(PdfPrintTest, OnlyJpegAndPngPicturesAreDrawn) {
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::red);
  const QString png = QDir(Folder(dir)).filePath(QStringLiteral("logo.PNG"));
  const QString jpg = QDir(Folder(dir)).filePath(QStringLiteral("logo.jpeg"));
  const QString bmp = QDir(Folder(dir)).filePath(QStringLiteral("logo.bmp"));
  ASSERT_TRUE(img.save(png, "PNG"));
  ASSERT_TRUE(img.save(jpg, "JPEG"));
  ASSERT_TRUE(img.save(bmp, "BMP"));
  QString file = OnePage([&](TPDFPRINT& p) {
    p.printimage(10, 10, 20, 50, png);
    p.printimage(30, 10, 40, 50, jpg);
    p.printimage(50, 10, 60, 50, bmp);
    p.printimage(70, 10, 80, 50, QDir(Folder(dir)).filePath(QStringLiteral("missing.png")));
    p.printdata(90, 10, QStringLiteral("after"));
  });
  QString list = QString::fromLatin1(test::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}));
  EXPECT_EQ(list.count(QRegularExpression(QStringLiteral("\\n\\s+1\\s+\\d+\\s+image"))), 2) << list.toStdString();
  EXPECT_FALSE(FindPhrase(PdfWords(file), 1, QStringLiteral("after")).empty());
}

TEST_F(PdfPrintTest, OpeningAndFailureMessages) {
  // Not previewed: written, not opened, and the user is told where it is.
  const QString quiet = QDir(Folder(dir)).filePath(QStringLiteral("Sin vista.pdf"));
  d.dialogs.ExpectMessage(ui::MessageKind::kInfo, QStringLiteral("Fichero grabado en:\n") + quiet);
  {
    TPDFPRINT p;
    p.output_folder = Folder(dir);
    p.init();
    p.selprinter(false, false);
    p.begindoc(QStringLiteral("Sin vista"));
    p.beginpage();
    p.printdata(10, 10, QStringLiteral("x"));
    p.endpage();
    p.enddoc();
    p.release();
  }
  EXPECT_TRUE(QFile::exists(quiet));
  EXPECT_TRUE(services.opened.isEmpty());

  // Previewed without a program for PDF files.
  services.open_ok = false;
  const QString file = QDir(Folder(dir)).filePath(QStringLiteral("Vista.pdf"));
  d.dialogs
      .ExpectMessage(ui::MessageKind::kInfo,
                     QStringLiteral("No hay programa asociado a PDF\n\nFichero grabado en:\n") + file)
      .Title("Informacion");
  {
    TPDFPRINT p;
    p.output_folder = Folder(dir);
    p.init();
    p.setunits(QStringLiteral("MM"), 5);
    p.selprinter(true, true, false, 9, QStringLiteral("ignorada"));
    p.begindoc(QStringLiteral("Vista"));
    p.beginpage();
    p.printdata(10, 10, QStringLiteral("x"));
    p.endpage();
    p.enddoc();
    p.release();
  }
  EXPECT_EQ(services.opened, QStringList{file});

  // A folder that cannot take the file.
  d.dialogs.ExpectMessage(ui::MessageKind::kStop, "Pdf no ha sido creado").Title("error");
  TPDFPRINT p;
  p.output_folder = QDir(Folder(dir)).filePath(QStringLiteral("no/such/folder"));
  p.init();
  p.selprinter(false, true);
  p.begindoc(QStringLiteral("Perdido"));
  p.beginpage();
  p.printdata(10, 10, QStringLiteral("x"));
  p.endpage();
  p.enddoc();
  p.release();
  EXPECT_EQ(services.opened.size(), 1);
}

}  // namespace
}  // namespace tolmo::reports
