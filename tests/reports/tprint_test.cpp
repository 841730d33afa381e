#include <gtest/gtest.h>

#include <QDate>

#include "reports/cell_print.h"
#include "reports/dos_print.h"
#include "reports/pdf_print.h"
#include "reports/print_preview.h"
#include "reports/printer_print.h"
#include "reports/tprint.h"
#include "reports_test_support.h"

namespace tolmo::reports {
namespace {

using test::FakePrintServices;
using test::ScopedPrintServices;
using test::TestDialogs;

// A print object that keeps what reaches the hooks.
class Recorder : public TPRINTBASE {
 public:
  std::vector<TextItem> texts;
  std::vector<LineItem> lines;

 protected:
  void printdatax(const TextItem& t) override { texts.push_back(t); }
  void printlinex(const LineItem& l) override { lines.push_back(l); }
};

TEST(TprintTest, FactoryPicksTheKindByNameIgnoringCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"HbPrinter", "HBPRINTER"}, {"MiniPrint", "MINIPRINT"}, {"pdfprint", "PDFPRINT"},
      {"CalcPrint", "CALCPRINT"}, {"EXCELPRINT", "EXCELPRINT"}, {"HTMLPrint", "HTMLPRINT"},
      {"CSVPrint", "CSVPRINT"},   {"RTFPrint", "RTFPRINT"},     {"DosPrint", "DOSPRINT"},
      {"XYZ", "HBPRINTER"},       {"", "HBPRINTER"}};
  for (const auto& [kind, library] : cases) {
    auto p = TPRINT(QString::fromLatin1(kind));
    p->init();
    EXPECT_EQ(p->cprintlibrary, QString::fromLatin1(library)) << kind;
  }
  EXPECT_NE(dynamic_cast<TPDFPRINT*>(TPRINT(QStringLiteral("pdfprint")).get()), nullptr);
  EXPECT_NE(dynamic_cast<THBPRINTER*>(TPRINT(QStringLiteral("XYZ")).get()), nullptr);
  EXPECT_EQ(PrintKinds().size(), 9);
  EXPECT_EQ(PrintKinds().front(), QStringLiteral("HbPrinter"));
}

TEST(TprintTest, FactoryWithoutKindUsesAndFillsTheSetting) {
  SetPrintLibrarySetting(QString());
  EXPECT_NE(dynamic_cast<THBPRINTER*>(TPRINT().get()), nullptr);
  EXPECT_EQ(PrintLibrarySetting(), QStringLiteral("HBPRINTER"));
  SetPrintLibrarySetting(QStringLiteral("CSVPRINT"));
  EXPECT_NE(dynamic_cast<TCSVPRINT*>(TPRINT().get()), nullptr);
  SetPrintLibrarySetting(QString());
}

TEST(TprintTest, DefaultsAndSmallSetters) {
  Recorder p;
  EXPECT_EQ(p.cunits, QStringLiteral("ROWCOL"));
  EXPECT_EQ(p.cfontname, QStringLiteral("Courier New"));
  EXPECT_EQ(p.nfontsize, 12);
  EXPECT_DOUBLE_EQ(p.nwpen, 0.1);
  EXPECT_EQ(p.acolor, QColor(0, 0, 0));

  const std::pair<int, double> cpl[] = {{60, 14}, {80, 12}, {96, 10}, {120, 8}, {140, 7}, {160, 6}, {132, 12}};
  for (const auto& [chars, size] : cpl) {
    p.setcpl(chars);
    EXPECT_EQ(p.nfontsize, size) << chars;
  }
  p.setunits(QStringLiteral("mm"), 5);
  EXPECT_EQ(p.cunits, QStringLiteral("MM"));
  p.setunits(QStringLiteral("cm"));
  EXPECT_EQ(p.cunits, QStringLiteral("ROWCOL"));
  p.setlmargin(7);
  p.settmargin(9);
  EXPECT_EQ(p.nlmargin, 7);
  EXPECT_EQ(p.ntmargin, 9);
  p.setcolor(QColor(10, 20, 30));
  EXPECT_EQ(p.acolor, QColor(10, 20, 30));
}

TEST(TprintTest, PreviewSizeOutsideOneToFiveIsThree) {
  FakePrintServices services;
  ScopedPrintServices installed(services);
  for (auto [asked, kept] : {std::pair{9, 3}, {0, 3}, {-1, 3}, {5, 5}, {1, 1}}) {
    THBPRINTER p;
    p.init();
    p.selprinter(false, true);
    p.begindoc(QStringLiteral("t"));
    EXPECT_EQ(p.document().preview_scale, 2);  // set by begindoc
    p.setpreviewsize(asked);
    EXPECT_EQ(p.document().preview_scale, kept) << asked;
  }
}

TEST(TprintTest, ValuesPrintAsTheirText) {
  Recorder p;
  p.setunits(QStringLiteral("MM"));
  int calls = 0;
  p.printdata(1, 1, QStringLiteral("texto"));
  p.printdata(1, 1, PrintValue(Decimal::FromMillionths(-1234500000), 2));
  p.printdata(1, 1, 42);
  p.printdata(1, 1, QDate(2024, 2, 9));
  p.printdata(1, 1, QDate());
  p.printdata(1, 1, true);
  p.printdata(1, 1, false);
  p.printdata(1, 1, PrintValue::Object{});
  p.printdata(1, 1, PrintValue::Array{});
  p.printdata(1, 1, PrintValue());
  p.printdata(1, 1, PrintValue::Callback([&] {
                ++calls;
                return PrintValue(PrintValue::Callback([] { return PrintValue(QStringLiteral("dentro")); }));
              }));
  QStringList got;
  for (const TextItem& t : p.texts) got << t.text;
  EXPECT_EQ(got, (QStringList{"texto", "-1234.50", "42", "09-02-2024", "  -  -    ", "T", "F", "< Object >",
                              "< Array >", "", "dentro"}));
  EXPECT_EQ(calls, 1);
}

TEST(TprintTest, DefaultsOfTheDrawingCallsComeFromTheObject) {
  Recorder p;
  p.setunits(QStringLiteral("MM"));
  p.setcolor(QColor(1, 2, 3));
  p.printdata(10, 20, QStringLiteral("x"));
  const TextItem& t = p.texts.back();
  EXPECT_EQ(t.font, QStringLiteral("Courier New"));
  EXPECT_EQ(t.size, 12);
  EXPECT_EQ(t.color, QColor(1, 2, 3));
  EXPECT_EQ(t.align, QStringLiteral("L"));
  EXPECT_EQ(t.row, 10);
  EXPECT_EQ(t.col, 20);
  p.printline();
  EXPECT_EQ(p.lines.back().row2, 4);
  EXPECT_DOUBLE_EQ(p.lines.back().pen, 0.1);
  EXPECT_EQ(p.lines.back().color, QColor(1, 2, 3));
  // Millimetre units leave positions and text alone.
  p.printdata(10, 20, QStringLiteral("ab"), {}, 0, false, {}, QStringLiteral("r"), 15);
  EXPECT_EQ(p.texts.back().text, QStringLiteral("ab"));
  EXPECT_EQ(p.texts.back().align, QStringLiteral("R"));
  EXPECT_EQ(p.nmhor, 1);
  EXPECT_EQ(p.nvfij, 0);
}

TEST(TprintTest, CharacterGridPadsAndConvertsToMillimetres) {
  Recorder p;  // "ROWCOL" units by default
  p.printdata(2, 3, QStringLiteral("ab"), {}, 9.5, false, {}, QStringLiteral("L"), 10);
  EXPECT_DOUBLE_EQ(p.nmhor, 2);
  EXPECT_DOUBLE_EQ(p.texts[0].row, 2 * 4.255319148936170 + 7.272727272727273);
  EXPECT_DOUBLE_EQ(p.texts[0].col, 3 * 2 + 2 * 3.243243243243243);
  p.printdata(2, 3, QStringLiteral("ab"), {}, 9.5, false, {}, QStringLiteral("R"), 10);
  EXPECT_EQ(p.texts[1].text, QStringLiteral("        ab"));
  EXPECT_DOUBLE_EQ(p.texts[1].col, 3 * 2 + 2 * 3.243243243243243 + 10 * 2);
  p.printdata(2, 3, QStringLiteral("ab"), {}, 9.5, false, {}, QStringLiteral("C"), 10);
  EXPECT_EQ(p.texts[2].text, QStringLiteral("    ab"));
  p.setprop(true);
  p.printdata(2, 3, QStringLiteral("ab"), {}, 4.7, false, {}, QStringLiteral("L"), 10);
  EXPECT_DOUBLE_EQ(p.texts[3].row, 2 * 2.0 + 7.272727272727273);
}

TEST(TprintTest, AnOpenPreviewStopsANewObject) {
  TestDialogs d;
  d.dialogs.ExpectMessage(ui::MessageKind::kStop, "Print preview pending, close first").Title("Stop");
  FakePrintServices services;
  ScopedPrintServices installed(services);
  NotePreviewOpened();
  auto p = TPRINT(QStringLiteral("CSVPrint"));
  p->init();
  NotePreviewClosed();
  EXPECT_TRUE(p->exit);
  p->selprinter(false, false);
  EXPECT_TRUE(p->lprerror);
  p->begindoc(QStringLiteral("nada"));
  p->printdata(40, 20, QStringLiteral("x"));
  p->endpage();
  p->enddoc();
  p->release();
  EXPECT_TRUE(p->alincelda.empty());
  EXPECT_TRUE(services.opened.isEmpty());
}

TEST(TprintTest, ScreenFontsOnTheMediaBuild) {
  const QString media = QStringLiteral("/opt/x/QuelvoraMEDIA");
  EXPECT_EQ(NOMFUENTE(QStringLiteral("Arial Black"), media), QStringLiteral("Free Sans"));
  EXPECT_EQ(NOMFUENTE(QStringLiteral("courier new"), media), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(NOMFUENTE(QStringLiteral("Times New Roman"), media), QStringLiteral("FreeSerif"));
  EXPECT_EQ(NOMFUENTE(QStringLiteral("Verdana"), media), QStringLiteral("Verdana"));
  EXPECT_EQ(NOMFUENTE(QStringLiteral("Arial"), QStringLiteral("/opt/x/quelvora")), QStringLiteral("Arial"));
}

}  // namespace
}  // namespace tolmo::reports
