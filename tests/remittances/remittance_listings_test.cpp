#include "remittances/remittance_listings.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "remittances/remittance_listing_window.h"
#include "remittances/remittance_picker.h"
#include "rempost_fixture.h"
#include "ui/scripted_dialogs.h"
#include "ui/ui_test_app.h"

namespace tolmo::remittances::testing {
namespace {

class RemittanceListingsTest : public RemPostFixture {
 protected:
  void SetUp() override {
    test::UiApp();
    RemPostFixture::SetUp();
    dialogs.OnFailure([](const QString& f) { ADD_FAILURE() << f.toStdString(); });
  }
  static std::vector<QString> References(const std::vector<RemittanceLine>& lines) {
    std::vector<QString> r;
    for (const RemittanceLine& l : lines) r.push_back(l.reference.trimmed());
    return r;
  }
  ui::ScriptedDialogs dialogs;
  ui::ScopedDialogs scope{dialogs};
};

TEST_F(RemittanceListingsTest, DateRangeOverTwoYearsReadsBothRemittanceTables) {
  AddLine(1, Line(1, 8, 1, D(15, 12, 2025), "900-A", 43000002, "CLIENTE DOS", "30.00", D(30, 12, 2025)));
  AddLine(1, Line(1, 7, 1, D(15, 11, 2025), "899-A", 43000001, "CLIENTE UNO", "30.00", D(30, 11, 2025)));
  AddLine(2, Line(1, 1, 1, D(20, 1, 2026), "5-A", 43000001, "CLIENTE UNO", "10.00", D(20, 2, 2026)));
  AddLine(2, Line(1, 2, 1, D(1, 2, 2026), "6-A", 43000001, "CLIENTE UNO", "10.00", D(20, 2, 2026)));
  RemittanceListingRequest q;
  q.from = D(1, 12, 2025);
  q.to = D(31, 1, 2026);
  // By account, then remittance date.
  EXPECT_EQ(References(BuildRemittanceListing(ws, session, q)), (std::vector<QString>{"5-A", "900-A"}));
  q.order = 3;
  q.from_account = 43000001;
  q.to_account = 43000001;
  EXPECT_EQ(References(BuildRemittanceListing(ws, session, q)), (std::vector<QString>{"5-A"}));
}

TEST_F(RemittanceListingsTest, SelectionsByNameAmountAndInvoice) {
  AddLine(2, Line(1, 1, 1, D(1, 3, 2026), "101-A", 43000001, "CLIENTE UNO", "121.00", D(1, 4, 2026)));
  AddLine(2, Line(1, 1, 2, D(1, 3, 2026), "7-B", 43000002, "Cliente Dos", "60.50", D(1, 4, 2026)));
  struct Case {
    ListingSelection by;
    const char* text;
    const char* from;
    const char* to;
    std::vector<QString> want;
  };
  const Case cases[] = {
      {ListingSelection::kConcept, "dos", "0", "0", {"7-B"}},
      {ListingSelection::kConcept, "", "0", "0", {}},  // an empty text selects nothing
      {ListingSelection::kInvoice, "-a", "0", "0", {"101-A"}},
      {ListingSelection::kInvoice, "", "0", "0", {}},
      {ListingSelection::kAmount, "", "60.50", "100", {"7-B"}},
      {ListingSelection::kAmount, "", "-9999999999", "9999999999", {"101-A", "7-B"}},
  };
  for (const Case& c : cases) {
    RemittanceListingRequest q;
    q.by = c.by;
    q.from = D(1, 1, 2026);
    q.to = D(31, 12, 2026);
    q.text = QString::fromLatin1(c.text);
    q.from_amount = A(c.from);
    q.to_amount = A(c.to);
    EXPECT_EQ(References(BuildRemittanceListing(ws, session, q)), c.want) << static_cast<int>(c.by) << c.text;
  }
}

TEST_F(RemittanceListingsTest, ChequeLinesShowBankStartAndChequeNumber) {
  RemittanceLine cheque = Line(3, 1, 1, D(1, 3, 2026), "50-A", 43000001, "CLIENTE UNO", "1234.5", D(1, 4, 2026));
  cheque.bank_account = "0049-1500-05-1234567890";
  cheque.cheque = "T-998877";
  RemittanceLine receipt = Line(1, 1, 1, D(1, 3, 2026), "51-A", 43000002, "CLIENTE DOS", "10", D(2, 4, 2026));
  receipt.bank_account = "2085-0103-92-0300731702";
  receipt.cheque = "41001-SEVILLA";
  EXPECT_EQ(ListingCells(cheque), (QStringList{"50-A", "43000001", "CLIENTE UNO", "0049-1500", "T-998877",
                                               "01-04-2026", "1234.50"}));
  EXPECT_EQ(ListingCells(receipt)[3], "2085-0103-92-0300731702");
  EXPECT_EQ(ListingCells(receipt)[4], "");

  Recorder p;
  PrintRemittanceListing(p, {cheque, receipt}, "Listado remesa por cuenta", "QUELVORA", "ALFA SL 2026", D(2, 3, 2026));
  ASSERT_TRUE(p.Has("0049-1500"));
  EXPECT_EQ(p.With("0049-1500")[0]->col, 102);
  EXPECT_EQ(p.With("T-998877")[0]->col, 117);
  EXPECT_EQ(p.With("Talon")[0]->row, 40);
  EXPECT_TRUE(p.Has("2 Recibos"));
  ASSERT_TRUE(p.Has("1.244,50"));
  EXPECT_EQ(p.With("1.244,50")[0]->col, 190);
}

TEST_F(RemittanceListingsTest, ListingBreaksPagesWithCarriedSums) {
  std::vector<RemittanceLine> lines;
  for (int i = 0; i < 60; ++i)
    lines.push_back(Line(1, 1, i + 1, D(1, 3, 2026), "1-A", 43000001, "UNO", "1.00", D(1, 4, 2026)));
  Recorder p;
  PrintRemittanceListing(p, lines, "Listado remesa por cuenta", "QUELVORA", "ALFA SL 2026", D(2, 3, 2026));
  EXPECT_TRUE(p.Has("Hoja: 2"));
  ASSERT_TRUE(p.Has("Suma"));
  EXPECT_TRUE(p.Has("Sigue en la hoja: 2"));
  EXPECT_TRUE(p.Has("60 Recibos"));
  EXPECT_TRUE(p.Has("60,00"));
}

TEST_F(RemittanceListingsTest, EmptyConceptSearchSaysThereIsNoData) {
  AddLine(2, Line(1, 1, 1, D(1, 3, 2026), "101-A", 43000001, "CLIENTE UNO", "121.00", D(1, 4, 2026)));
  WinRemListing w(session, ws, false);
  EXPECT_EQ(w.windowTitle(), "Listado remesa por concepto/importe");
  EXPECT_EQ(w.size(), QSize(400, 400));
  EXPECT_TRUE(w.findChild<QLineEdit*>("T_Concepto")->isEnabled());
  EXPECT_FALSE(w.findChild<QLineEdit*>("T_Imp1")->isEnabled());
  dialogs.ExpectMessage(ui::MessageKind::kInfo, "No hay datos en los parametros introducidos").Title("Informacion");
  EXPECT_FALSE(w.Imprimir());
  // "Importe" enables the amounts instead.
  w.findChild<QRadioButton*>("R_TipoLis_2")->click();
  EXPECT_FALSE(w.findChild<QLineEdit*>("T_Concepto")->isEnabled());
  EXPECT_TRUE(w.findChild<QLineEdit*>("T_Imp2")->isEnabled());
  EXPECT_EQ(w.request().by, ListingSelection::kAmount);
}

TEST_F(RemittanceListingsTest, AccountListingWindowCopiesTheFromCode) {
  WinRemListing w(session, ws, true);
  EXPECT_EQ(w.windowTitle(), "Listado remesa por cuenta");
  EXPECT_EQ(w.size(), QSize(400, 320));
  auto* from = w.findChild<QLineEdit*>("T_CodCta1");
  from->setText("");
  QTest::keyClicks(from, "430");
  EXPECT_EQ(w.findChild<QLineEdit*>("T_CodCta2")->text(), "430");
  const RemittanceListingRequest q = w.request();
  EXPECT_EQ(q.from, D(1, 1, 2026));
  EXPECT_EQ(q.to, D(31, 12, 2026));
}

// --- The remittance document --------------------------------------------------

TEST_F(RemittanceListingsTest, DocumentPrintsEachCopyFromPageOne) {
  AddThreeInvoiceRemittance();
  const RemittanceDocument doc = BuildRemittanceDocument(ws, 1, 1, 3);
  EXPECT_EQ(doc.title, "Remesa 1-REC 01-03-2026");
  EXPECT_EQ(doc.bank_account, "2100-0418-45-0200051332");
  EXPECT_EQ(References(doc.lines), (std::vector<QString>{"101-A", "102-A", "Fras 3,7-B/1"}));
  Recorder p;
  PrintRemittanceDocument(p, doc, 10, 15, 3, "QUELVORA", "ALFA SL 2026", D(2, 3, 2026));
  EXPECT_EQ(p.With("Hoja: 1").size(), 3u);
  EXPECT_FALSE(p.Has("Hoja: 2"));
  EXPECT_EQ(p.With("3 Recibos").size(), 3u);
  ASSERT_TRUE(p.Has("Banco:   57200001 2100-0418-45-0200051332"));
  const auto* title = p.With("Remesa 1-REC 01-03-2026")[0];
  EXPECT_EQ(title->row, 27);
  EXPECT_EQ(title->col, 180);
  EXPECT_EQ(p.With("Cuenta bancaria")[0]->col, 92);
  EXPECT_EQ(p.With("403,00").size(), 3u);
}

TEST_F(RemittanceListingsTest, WindowTitleFollowsTheDocumentAndAnEmptyOneIsRefused) {
  AddThreeInvoiceRemittance();
  WinRemPrint w(session, ws);
  EXPECT_EQ(w.windowTitle(), "Imprimir: Remesa");
  EXPECT_EQ(w.left_margin(), 20);
  EXPECT_EQ(w.top_margin(), 20);
  EXPECT_EQ(w.copies(), 1);
  EXPECT_EQ(w.Document().lines.size(), 3u);
  EXPECT_EQ(w.windowTitle(), "Imprimir: Remesa 1-REC 01-03-2026");

  WinRemPrint empty(session, ws);
  // No remittance at all.
  core::Table* t = OpenRemittances(ws);
  ASSERT_NE(t, nullptr);
  for (t->GoTop(); !t->eof(); t->Skip()) {
    ASSERT_TRUE(t->LockRecord() && t->Delete() && t->Commit());
    t->Unlock();
  }
  empty.picker()->Reload();
  dialogs.ExpectMessage(ui::MessageKind::kInfo, "No hay datos en los parametros introducidos");
  EXPECT_FALSE(empty.Imprimir());
}

TEST_F(RemittanceListingsTest, SpreadsheetOfTheDocument) {
  AddThreeInvoiceRemittance();
  const RemittanceDocument doc = BuildRemittanceDocument(ws, 1, 1, 1);
  reports::SpreadsheetExport x(reports::ExportTarget::kCalc, doc.title);
  FillRemittanceSheet(x, doc, "QUELVORA", "ALFA SL 2026", D(2, 3, 2026));
  const reports::Sheet& s = x.sheet();
  const auto text = [&](int r, int c) { return s.Find(r, c) ? s.Find(r, c)->text : QString(); };
  EXPECT_EQ(text(0, 0), "02-03-2026");
  EXPECT_EQ(text(0, 4), "Remesa 1-REC 01-03-2026");
  EXPECT_EQ(text(1, 0), "Banco");
  EXPECT_EQ(text(1, 2), "2100-0418-45-0200051332");
  EXPECT_EQ(text(1, 4), "01-03-2026");
  EXPECT_EQ(text(3, 3), "Cuenta bancaria");
  EXPECT_EQ(text(4, 0), "101-A");
  // By account, then concept.
  EXPECT_EQ(text(5, 0), "Fras 3,7-B/1");
  EXPECT_EQ(text(5, 4), "31-03-2026");
  EXPECT_EQ(text(6, 4), "30-04-2026");
  EXPECT_EQ(text(7, 2), "Recibos");
  EXPECT_EQ(text(7, 4), "Total");
  ASSERT_NE(s.Find(7, 5), nullptr);
  EXPECT_EQ(s.Find(7, 5)->formula, "=SUM(F5:F7)");
  EXPECT_EQ(s.Find(7, 1)->number, A("3"));
  EXPECT_EQ(s.Find(4, 5)->number, A("121"));
}

}  // namespace
}  // namespace tolmo::remittances::testing
