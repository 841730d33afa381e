#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>

#include "reports/page_render.h"
#include "reports/print_preview.h"
#include "reports/printer_print.h"
#include "screenshots/sample_listing.h"
#include "reports_test_support.h"
#include "support/test_support.h"

namespace tolmo::reports {
namespace {

using test::FakePrintServices;
using test::FindPhrase;
using test::PdfWords;
using test::ScopedPrintServices;
using test::TestDialogs;

std::unique_ptr<PagePrinterKind> Make(bool mini) {
  if (mini) return std::make_unique<TMINIPRINT>();
  return std::make_unique<THBPRINTER>();
}

class PrinterPrintTest : public ::testing::Test {
 protected:
  FakePrintServices services;
  ScopedPrintServices installed{services};
  TestDialogs d;
};

TEST_F(PrinterPrintTest, ChoosingThePrinter) {
  services.printers = {QStringLiteral("Alfa"), QStringLiteral("Beta")};
  services.default_printer = QStringLiteral("Beta");
  struct Case {
    bool mini, select, preview;
    QString name;
    std::optional<PrinterChoice> dialog;
    bool error;
    QString printer;  // chosen when no error
    const char* message;
  };
  const PrinterChoice alfa{QStringLiteral("Alfa"), QString()};
  const Case cases[] = {
      {false, false, false, QStringLiteral("Alfa"), {}, false, QStringLiteral("Alfa"), nullptr},
      {false, false, false, QString(), {}, false, QStringLiteral("Beta"), nullptr},
      {false, false, false, QStringLiteral("Gamma"), {}, true, {}, "No se puede abrir la impresora Gamma"},
      {false, false, true, QStringLiteral("Gamma"), {}, false, QStringLiteral("Gamma"), nullptr},
      {true, false, false, QString(), {}, true, {}, nullptr},
      {true, false, true, QString(), {}, false, QStringLiteral("Beta"), nullptr},
      {true, false, false, QStringLiteral("Alfa"), {}, false, QStringLiteral("Alfa"), nullptr},
      {false, true, false, QStringLiteral("Beta"), alfa, false, QStringLiteral("Alfa"), nullptr},
      {true, true, true, QString(), std::nullopt, true, {}, nullptr},
  };
  for (const Case& c : cases) {
    if (c.message) d.dialogs.ExpectMessage(ui::MessageKind::kStop, c.message).Title("error");
    services.dialog_answer = c.dialog;
    const int dialogs = services.dialogs;
    auto p = Make(c.mini);
    p->init();
    EXPECT_EQ(p->aprinters, services.printers);
    p->selprinter(c.select, c.preview, false, 9, c.name);
    EXPECT_EQ(p->lprerror, c.error) << c.mini << c.select << c.preview << c.name.toStdString();
    EXPECT_EQ(services.dialogs - dialogs, c.select ? 1 : 0);
    if (!c.error) {
      EXPECT_EQ(p->cprinter, c.printer);
    }
    p->release();
  }
}

TEST_F(PrinterPrintTest, AMachineWithoutPrintersStillPreviews) {
  d.dialogs.ExpectMessage(ui::MessageKind::kStop, "No hay ninguna impresora instalada").Title("error");
  for (bool mini : {false, true}) {
    auto p = Make(mini);
    EXPECT_TRUE(PrintSampleListing(*p)) << mini;
  }
  ASSERT_EQ(services.previews.size(), 2u);
  auto p = Make(false);
  EXPECT_FALSE(PrintSampleListing(*p, [] {
    SampleListingOptions o;
    o.preview = false;
    return o;
  }()));
  EXPECT_TRUE(services.printed.empty());
}

TEST_F(PrinterPrintTest, PagesAreRecordedInMillimetres) {
  services.printers = {QStringLiteral("Alfa")};
  services.default_printer = QStringLiteral("Alfa");
  THBPRINTER p;
  ASSERT_TRUE(PrintSampleListing(p));  // 60 lines: two pages, previewed
  ASSERT_EQ(services.previews.size(), 1u);
  const RecordedDocument& doc = services.previews[0];
  EXPECT_EQ(doc.title, QStringLiteral("Listado de prueba"));
  EXPECT_EQ(doc.preview_scale, 2);
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].size_mm, QSizeF(210, 297));
  const auto* first = std::get_if<TextItem>(&doc.pages[0].items.front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, QStringLiteral("TOLMO Contabilidad"));
  EXPECT_EQ(first->row, 20);
  EXPECT_EQ(first->col, 20);
  EXPECT_EQ(first->font, QStringLiteral("times new roman"));
  EXPECT_EQ(services.preview_targets[0].printer, QStringLiteral("Alfa"));

  // Printed, landscape: the same pages go to the printer.
  TMINIPRINT m;
  m.init();
  m.setunits(QStringLiteral("MM"), 5);
  m.selprinter(false, false, true, 9, QStringLiteral("Alfa"));
  m.begindoc(QStringLiteral("Apaisado"));
  m.beginpage();
  m.printroundrectangle(10, 10, 20, 30);
  m.printimage(30, 10, 40, 30, QStringLiteral("logo.png"));
  m.endpage();
  m.enddoc();
  m.release();
  ASSERT_EQ(services.printed.size(), 1u);
  EXPECT_EQ(services.printed[0].second.printer, QStringLiteral("Alfa"));
  EXPECT_EQ(services.printed[0].first.pages[0].size_mm, QSizeF(297, 210));
  EXPECT_TRUE(services.printed[0].first.landscape);
  EXPECT_EQ(services.printed[0].first.pages[0].items.size(), 2u);
}

TEST_F(PrinterPrintTest, APrinterThatFailsIsReported) {
  services.printers = {QStringLiteral("Alfa")};
  services.print_ok = false;
  d.dialogs.ExpectMessage(ui::MessageKind::kStop, "No se puede abrir la impresora Alfa").Title("error");
  THBPRINTER p;
  SampleListingOptions o;
  o.preview = false;
  o.printer = QStringLiteral("Alfa");
  o.lines = 2;
  EXPECT_TRUE(PrintSampleListing(p, o));
  EXPECT_EQ(services.printed.size(), 1u);
}

TEST_F(PrinterPrintTest, PaintedPagesPutTextsWhereTheyWerePlaced) {
  services.printers = {QStringLiteral("Alfa")};
  THBPRINTER p;
  SampleListingOptions o;
  o.lines = 6;
  o.limit = 56;
  ASSERT_TRUE(PrintSampleListing(p, o));
  ASSERT_EQ(services.previews.size(), 1u);

  tolmo::test::TempFolder dir;
  const QString pdf = QString::fromStdString(dir.file("painted.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  ASSERT_TRUE(PaintDocument(printer, services.previews[0]));

  std::vector<test::PdfPage> pages;
  auto words = PdfWords(pdf, &pages);
  ASSERT_EQ(pages.size(), 2u);
  const double pt = 72 / 25.4;  // true points here
  auto program = FindPhrase(words, 1, QStringLiteral("TOLMO Contabilidad"));
  ASSERT_EQ(program.size(), 2u);
  EXPECT_NEAR(program[0].x_min, 20 * pt, 1.0);
  EXPECT_NEAR(program[0].y_min, 20 * pt, 2.0);  // the row is the top of the line
  auto sheet = FindPhrase(words, 2, QStringLiteral("Hoja: 2"));
  ASSERT_EQ(sheet.size(), 2u);
  EXPECT_NEAR(sheet[1].x_max, 190 * pt, 1.0);
  auto title = FindPhrase(words, 1, QStringLiteral("Listado de prueba"));
  ASSERT_EQ(title.size(), 3u);
  EXPECT_NEAR((title.front().x_min + title.back().x_max) / 2, 105 * pt, 1.0);
}

TEST(PageRenderTest, ShapesLandOnTheirMillimetres) {
  RecordedPage page;
  page.size_mm = QSizeF(100, 50);
  page.items.push_back(RectItem{10, 10, 20, 30, QColor(0, 0, 0), 0.1, QColor(255, 0, 0)});
  page.items.push_back(LineItem{40, 50, 40, 90, QColor(0, 0, 255), 0.5});
  QImage img = RenderPageImage(page, 4);  // 4 dots per millimetre
  ASSERT_EQ(img.size(), QSize(400, 200));
  EXPECT_EQ(QColor(img.pixel(80, 60)), QColor(255, 0, 0));     // inside the rectangle
  EXPECT_EQ(QColor(img.pixel(130, 60)), QColor(255, 255, 255));  // right of it
  EXPECT_EQ(QColor(img.pixel(280, 160)), QColor(0, 0, 255));   // on the line
  EXPECT_EQ(QColor(img.pixel(280, 150)), QColor(255, 255, 255));
}

TEST_F(PrinterPrintTest, PreviewTurnsPagesZoomsAndPrints) {
  services.printers = {QStringLiteral("Alfa")};
  THBPRINTER p;
  ASSERT_TRUE(PrintSampleListing(p));
  PagePreviewWindow w(services.previews[0], PrinterChoice{QStringLiteral("Alfa"), QString()});
  EXPECT_EQ(OpenPreviewCount(), 1);
  auto* label = w.findChild<QLabel*>(QStringLiteral("L_Hoja"));
  auto* next = w.findChild<QPushButton*>(QStringLiteral("Bt_Siguiente"));
  auto* previous = w.findChild<QPushButton*>(QStringLiteral("Bt_Anterior"));
  auto* larger = w.findChild<QPushButton*>(QStringLiteral("Bt_Ampliar"));
  auto* page = w.findChild<QLabel*>(QStringLiteral("L_Pagina"));
  ASSERT_TRUE(label && next && previous && larger && page);
  EXPECT_EQ(label->text(), QStringLiteral("Hoja 1 de 2"));
  EXPECT_FALSE(previous->isEnabled());
  next->click();
  EXPECT_EQ(label->text(), QStringLiteral("Hoja 2 de 2"));
  EXPECT_FALSE(next->isEnabled());
  EXPECT_EQ(w.zoom(), 2);
  const int width = page->pixmap().width();
  larger->click();
  EXPECT_EQ(w.zoom(), 3);
  EXPECT_GT(page->pixmap().width(), width);
  for (int i = 0; i < 10; ++i) larger->click();
  EXPECT_EQ(w.zoom(), PagePreviewWindow::kMaxZoom);
  EXPECT_FALSE(larger->isEnabled());
  w.findChild<QPushButton*>(QStringLiteral("Bt_Imprimir"))->click();
  ASSERT_EQ(services.printed.size(), 1u);
  EXPECT_EQ(services.printed[0].second.printer, QStringLiteral("Alfa"));
  EXPECT_EQ(services.printed[0].first.pages.size(), 2u);
}

}  // namespace
}  // namespace tolmo::reports
