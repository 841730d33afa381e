#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "reports/cell_print.h"
#include "screenshots/sample_listing.h"
#include "reports_test_support.h"
#include "sheet_readers.h"
#include "support/test_support.h"
#include "support/values.h"

namespace tolmo::reports {
namespace {

using test::FakePrintServices;
using test::ReadFile;
using test::ScopedPrintServices;
using test::TestDialogs;

using tolmo::test::Folder;

// The files the sample listing must produce, kept beside this test.
QByteArray Expected(const QString& name) {
  return ReadFile(QDir(QStringLiteral(TOLMO_TEST_SOURCE_DIR "/reports/expected")).filePath(name));
}

// The two-page sample: six lines, a page break after three.
SampleListingOptions TwoPages() {
  SampleListingOptions o;
  o.title = QStringLiteral("Listado remesa por concepto/importe");
  o.lines = 6;
  o.limit = 56;
  return o;
}

class CellPrintTest : public ::testing::Test {
 protected:
  tolmo::test::TempFolder dir;
  FakePrintServices services;
  ScopedPrintServices installed{services};
  TestDialogs d;

  // Starts a one-page document in millimetres with `mm_per_row`.
  void Start(TPRINTBASE& p, double mm_per_row) {
    p.output_folder = Folder(dir);
    p.init();
    p.setunits(QStringLiteral("MM"), mm_per_row);
    p.selprinter(false, false);
    p.begindoc(QStringLiteral("Prueba"));
    p.beginpage();
  }
  void End(TPRINTBASE& p) {
    p.endpage();
    p.enddoc();
    p.release();
  }
};

TEST_F(CellPrintTest, CsvRowIndexesOrderTrimmingAndSemicolons) {
  TCSVPRINT p;
  Start(p, 5);
  p.printdata(44, 20, QStringLiteral("  nueve  "));
  p.printdata(40, 20, QStringLiteral("ocho"));
  p.printdata(52, 20, QStringLiteral("b;c"));  // 10.4 -> row 10
  p.printdata(48, 60, QStringLiteral("a"));    // 9.6 -> row 10, further right
  End(p);
  const QString file = QDir(Folder(dir)).filePath(QStringLiteral("Print.csv"));
  EXPECT_EQ(ReadFile(file), QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n\r\nocho\r\nnueve\r\nb,c;a\r\n"));
  EXPECT_EQ(services.opened, QStringList{file});
}

TEST_F(CellPrintTest, WithoutAnAssociatedProgramTheUserIsToldWhereTheFileIs) {
  services.open_ok = false;
  const std::pair<const char*, std::function<std::unique_ptr<TPRINTBASE>()>> kinds[] = {
      {"CSV", [] { return std::make_unique<TCSVPRINT>(); }},
      {"HTML", [] { return std::make_unique<THTMLPRINT>(); }},
      {"RTF", [] { return std::make_unique<TRTFPRINT>(); }},
      {"ODS", [] { return std::make_unique<TCALCPRINT>(); }},
      {"XLSX", [] { return std::make_unique<TEXCELPRINT>(); }},
  };
  for (const auto& [ext, make] : kinds) {
    auto p = make();
    const QString file =
        QDir(Folder(dir)).filePath(QStringLiteral("Print.") + QString::fromLatin1(ext).toLower());
    d.dialogs
        .ExpectMessage(ui::MessageKind::kInfo,
                       QStringLiteral("No se ha localizado el programa asociado a la extension ") +
                           QString::fromLatin1(ext) + QStringLiteral("\n\nEl fichero se ha guardado en:\n") + file)
        .Title("Informacion");
    Start(*p, 5);
    p->printdata(40, 20, QStringLiteral("x"));
    End(*p);
    EXPECT_TRUE(QFileInfo::exists(file)) << ext;
  }
}

TEST_F(CellPrintTest, HtmlCellsAreWrappedAndEscaped) {
  THTMLPRINT p;
  Start(p, 5);
  p.printdata(10, 60, QStringLiteral("derecha"), QStringLiteral("Arial"), 10, false, {}, QStringLiteral("R"));
  p.printdata(10, 20, QStringLiteral("A&B <c>"), QStringLiteral("Courier New"), 10, true, {}, QStringLiteral("C"));
  p.printdata(20, 20, QStringLiteral("cuatro"));
  End(p);
  QString html = QString::fromLatin1(ReadFile(QDir(Folder(dir)).filePath(QStringLiteral("Print.html"))));
  const QString table = QStringLiteral(
      "<table align='center' border='0'>\r\n"
      "<tr><td></td></tr>\r\n"
      "<tr>\r\n"
      "<td>\r\n"
      "<div align='center'><strong><font face='Courier New, Courier, monospace'>A&amp;B &lt;c&gt;</font>"
      "</strong></div>\r\n"
      "</td>\r\n"
      "<td>\r\n"
      "<div align='right'>derecha</div>\r\n"
      "</td>\r\n"
      "</tr>\r\n"
      "<tr><td></td></tr>\r\n"
      "<tr>\r\n"
      "<td>\r\n"
      "<font face='Courier New, Courier, monospace'>cuatro</font>\r\n"
      "</td>\r\n"
      "</tr>\r\n"
      "\r\n"
      "</table>\r\n"
      "\r\n"
      "</body>\r\n"
      "</html>\r\n"
      "\r\n");
  EXPECT_TRUE(html.endsWith(table)) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<title>Prueba</title>")));
}

TEST_F(CellPrintTest, RtfSizesTabStopsEscapesAndLandscape) {
  TRTFPRINT p;
  p.output_folder = Folder(dir);
  p.creation_time = QDateTime(QDate(2024, 1, 2), QTime(3, 4));
  p.init();
  p.setunits(QStringLiteral("MM"), 5);
  p.selprinter(false, false, true);
  p.begindoc(QString());
  p.beginpage();
  const std::pair<double, const char*> sizes[] = {{8, "\\fs16"}, {9, ""}, {10, ""}, {11, "\\fs24"},
                                                  {12, "\\fs24"}, {13, "\\fs28"}};
  double row = 10;
  for (const auto& [size, code] : sizes) {
    p.printdata(row, 20, QStringLiteral("t"), {}, size);
    row += 5;
  }
  p.printdata(row, 160, QString::fromUtf8("{a}\\ñ€"), {}, 13, false, {}, QStringLiteral("R"));
  p.printdata(row, 10, QStringLiteral("cero"), {}, 13, false, {}, QStringLiteral("C"));
  End(p);
  QString rtf = QString::fromLatin1(ReadFile(QDir(Folder(dir)).filePath(QStringLiteral("Print.rtf"))));
  EXPECT_TRUE(rtf.contains(QStringLiteral("{\\info{\\title List}{\\creatim\\yr2024\\mo1\\dy2\\hr3\\min4}}")));
  EXPECT_TRUE(rtf.contains(QStringLiteral("\\paperw16840\\paperh11907\\margl567\\margr567\\margt851\\margb851\\landscape")));
  // Size codes: a group change only where the size changes (10 at the start).
  EXPECT_TRUE(rtf.contains(QStringLiteral("{}{\\b\\f0\\fs16 \\tab t")));
  EXPECT_EQ(rtf.count(QStringLiteral("{}{\\b\\f0 \\tab t\r\n")), 2);  // 9 and 10: no size code
  EXPECT_TRUE(rtf.contains(QStringLiteral("{}{\\b\\f0\\fs24 \\tab t")));
  EXPECT_TRUE(rtf.contains(QStringLiteral("{}{\\b\\f0\\fs28 \\tab t")));
  // Tab stops at (column - 10) * 56.7 twips, in column order.
  EXPECT_TRUE(rtf.contains(QStringLiteral("\\nowidctlpar\\tqc\\tx0\\tqr\\tx8505\\faauto")));
  EXPECT_TRUE(rtf.contains(QStringLiteral("\\itap0 {\\tab cero\\tab \\{a\\}\\\\\\'f1\\'80")));
  EXPECT_TRUE(rtf.endsWith(QStringLiteral("\r\n\\par }}\r\n")));
  EXPECT_FALSE(rtf.contains(QStringLiteral("\\page")));
}

TEST_F(CellPrintTest, SampleListingGivesTheExpectedCsvHtmlAndRtf) {
  for (const char* kind : {"CSVPrint", "HTMLPrint", "RTFPrint"}) {
    auto p = TPRINT(QString::fromLatin1(kind));
    p->output_folder = Folder(dir);
    if (auto* rtf = dynamic_cast<TRTFPRINT*>(p.get())) rtf->creation_time = QDateTime(QDate(2024, 3, 15), QTime(10, 20));
    ASSERT_TRUE(PrintSampleListing(*p, TwoPages()));
  }
  for (const char* name : {"Print.csv", "Print.html", "Print.rtf"}) {
    QByteArray got = ReadFile(QDir(Folder(dir)).filePath(QString::fromLatin1(name)));
    QByteArray want = Expected(QStringLiteral("sample_listing.") + QString::fromLatin1(name).section('.', 1));
    ASSERT_FALSE(want.isEmpty()) << name;
    EXPECT_EQ(got, want) << name;
  }
  EXPECT_EQ(services.opened.size(), 3);
}

TEST_F(CellPrintTest, CalcSheetFromTheSampleListing) {
  TCALCPRINT p;
  p.output_folder = Folder(dir);
  ASSERT_TRUE(PrintSampleListing(p, TwoPages()));
  const QString file = QDir(Folder(dir)).filePath(QStringLiteral("Print.ods"));
  ASSERT_EQ(services.opened, QStringList{file});
  // The package: "mimetype" first and stored, as OpenDocument asks.
  EXPECT_EQ(test::ReadFile(file).mid(30, 8), QByteArray("mimetype"));
  EXPECT_EQ(test::ZipEntry(file, QStringLiteral("mimetype")),
            QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
  QString sheet;
  test::CellMap cells = test::ReadOds(file, &sheet);
  auto at = [&](int row, int col) -> test::ReadCell& { return cells[{row, col}]; };
  EXPECT_EQ(sheet, QStringLiteral("Hoja1"));
  // Zero-based rows: row index 5 (20 mm / 4) of page 1; cells of a row in
  // consecutive columns whatever their positions.
  EXPECT_EQ(at(5, 0).text, QStringLiteral("TOLMO Contabilidad"));
  EXPECT_EQ(at(5, 1).text, QStringLiteral("Hoja: 1"));
  EXPECT_EQ(at(5, 1).align, QStringLiteral("end"));
  EXPECT_EQ(at(6, 1).align, QStringLiteral("center"));
  EXPECT_EQ(at(8, 0).font_size, 18);  // sheet font: the first cell's, size 12
  EXPECT_EQ(at(11, 0).text, QStringLiteral("43000000"));
  EXPECT_EQ(at(11, 1).text, QStringLiteral("Caja, euros 1"));
  // Amounts written the Spanish way are numbers with the amount format.
  EXPECT_EQ(at(11, 2).type, QStringLiteral("float"));
  EXPECT_EQ(at(11, 2).value, QStringLiteral("12345.67"));
  EXPECT_EQ(at(11, 2).number_format, QStringLiteral("1:2"));
  EXPECT_EQ(at(14, 0).text, QStringLiteral("Suma"));
  EXPECT_TRUE(at(14, 0).bold);
  EXPECT_EQ(at(17, 0).text, QStringLiteral("Sigue en la hoja: 2"));
  // Page 2 starts after page 1's last row (17) + 1.
  EXPECT_EQ(at(18 + 5, 1).text, QStringLiteral("Hoja: 2"));
  EXPECT_EQ(at(18 + 14, 0).text, QStringLiteral("Total"));
  EXPECT_EQ(at(18 + 14, 2).value, QStringLiteral("905349.78"));
}

TEST_F(CellPrintTest, CalcNumbersColoursAndFonts) {
  TCALCPRINT p;
  Start(p, 5);
  p.printdata(10, 20, QStringLiteral("primera"), QStringLiteral("Arial"), 10);
  p.printdata(15, 20, PrintValue(Decimal::FromMillionths(-1234500000), 2), QStringLiteral("Arial"), 10);
  p.printdata(15, 60, QStringLiteral("rojo"), QStringLiteral("Courier New"), 10, true, QColor(255, 0, 0));
  End(p);
  test::CellMap cells = test::ReadOds(QDir(Folder(dir)).filePath(QStringLiteral("Print.ods")));
  auto at = [&](int row, int col) -> test::ReadCell& { return cells[{row, col}]; };
  EXPECT_EQ(at(3, 0).type, QStringLiteral("float"));
  EXPECT_EQ(at(3, 0).value, QStringLiteral("-1234.5"));
  EXPECT_EQ(at(3, 1).type, QStringLiteral("string"));
  EXPECT_EQ(at(3, 1).color, QStringLiteral("#ff0000"));
  EXPECT_EQ(at(3, 1).font_name, QStringLiteral("Courier New"));
  EXPECT_TRUE(at(3, 1).bold);
  EXPECT_TRUE(at(2, 0).font_name.isEmpty());  // the sheet's own font
}

TEST_F(CellPrintTest, ExcelWorkbookFromTheSampleListing) {
  TEXCELPRINT p;
  p.output_folder = Folder(dir);
  ASSERT_TRUE(PrintSampleListing(p, TwoPages()));
  const QString file = QDir(Folder(dir)).filePath(QStringLiteral("Print.xlsx"));
  ASSERT_EQ(services.opened, QStringList{file});
  QString sheet;
  test::CellMap cells = test::ReadXlsx(file, &sheet);
  EXPECT_EQ(sheet, QStringLiteral("List"));
  // One-based rows: row index 5 is sheet row 5 (zero-based 4).
  EXPECT_EQ(cells[test::At("A5")].text, QStringLiteral("TOLMO Contabilidad"));
  EXPECT_EQ(cells[test::At("B5")].align, QStringLiteral("right"));
  EXPECT_EQ(cells[test::At("A11")].text, QStringLiteral("43000000"));  // a code stays text
  // Amounts written the Spanish way become numbers a sheet can add up.
  EXPECT_EQ(cells[test::At("C11")].type, QStringLiteral("n"));
  EXPECT_EQ(cells[test::At("C11")].value, QStringLiteral("12345.67"));
  EXPECT_EQ(cells[test::At("C11")].number_format, QStringLiteral("#,##0.00"));
  EXPECT_TRUE(cells[test::At("A14")].bold);
  EXPECT_EQ(cells[test::At("A14")].text, QStringLiteral("Suma"));
  EXPECT_EQ(cells[test::At("A14")].font_name, QStringLiteral("times new roman"));
  EXPECT_EQ(cells[test::At("B23")].text, QStringLiteral("Hoja: 2"));
  EXPECT_EQ(cells[test::At("C32")].value, QStringLiteral("905349.78"));
}

TEST_F(CellPrintTest, ExcelPicturesAndAnUnclosedPage) {
  QImage logo(8, 8, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  const QString png = QDir(Folder(dir)).filePath(QStringLiteral("logo.png"));
  ASSERT_TRUE(logo.save(png));
  TEXCELPRINT p;
  Start(p, 5);
  p.printimage(10, 20, 30, 60, png);
  p.printimage(10, 20, 30, 60, QDir(Folder(dir)).filePath(QStringLiteral("missing.png")));
  p.printdata(40, 20, QStringLiteral("sin endpage"));
  p.enddoc();
  p.release();
  const QString file = QDir(Folder(dir)).filePath(QStringLiteral("Print.xlsx"));
  EXPECT_TRUE(test::ZipMembers(file).contains(QStringLiteral("xl/media/image1.png")));
  EXPECT_FALSE(test::ZipMembers(file).contains(QStringLiteral("xl/media/image2.png")));
  test::CellMap cells = test::ReadXlsx(file);
  EXPECT_EQ(cells[test::At("A8")].text, QStringLiteral("sin endpage"));
}

TEST(SpanishAmountTest, WhichTextsAreAmounts) {
  struct Case {
    const char* text;
    bool amount;
    const char* value;
    int decimals;
  };
  const Case cases[] = {{"1.234,56", true, "1234.56", 2}, {"  -0,50", true, "-0.5", 2},
                        {"1.234", true, "1234", 0},       {"12,5", true, "12.5", 1},
                        {"43000000", false, "", 0},       {"01-02-2024", false, "", 0},
                        {"12.34", false, "", 0},          {"Hoja: 1", false, "", 0},
                        {"1.2345,6", false, "", 0}};
  for (const Case& c : cases) {
    auto got = SpanishAmount(QString::fromLatin1(c.text));
    EXPECT_EQ(got.has_value(), c.amount) << c.text;
    if (got && c.amount) {
      EXPECT_EQ(got->first, *Decimal::Parse(c.value)) << c.text;
      EXPECT_EQ(got->second, c.decimals) << c.text;
    }
  }
}

}  // namespace
}  // namespace tolmo::reports
