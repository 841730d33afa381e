#include "remittances/remcont_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "remittances/remittance_listings.h"
#include "remittances/remittance_picker.h"
#include "screenshots/remittance_posting_screenshots.h"
#include "reports/amount_edit.h"
#include "rempost_fixture.h"
#include "ui/scripted_dialogs.h"
#include "ui/ui_test_app.h"

namespace tolmo::remittances::testing {
namespace {

using ui::MessageKind;
using ui::TextMatch;

class RemContWindowTest : public RemPostFixture {
 protected:
  void SetUp() override {
    test::UiApp();
    RemPostFixture::SetUp();
    dialogs.OnFailure([](const QString& f) { ADD_FAILURE() << f.toStdString(); });
  }
  template <typename T>
  static T* Find(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
  }
  ui::ScriptedDialogs dialogs;
  ui::ScopedDialogs scope{dialogs};
};

TEST_F(RemContWindowTest, ShowsTheGridsChargesAndTheDefaultChargesAccount) {
  AddThreeInvoiceRemittance();
  WinRemCont w(session, ws);
  EXPECT_EQ(w.windowTitle(), "Contabilizar remesas");
  EXPECT_EQ(w.objectName(), "W_Imp1");
  EXPECT_EQ(w.size(), QSize(900, 480));
  EXPECT_EQ(w.picker()->lines_grid()->rowCount(), 3);
  EXPECT_EQ(Find<QLineEdit>(w, "T_CodCtaGas")->text(), "66430001");
  EXPECT_EQ(Find<QLabel>(w, "L_CodCtaGas")->text(), "GASTOS BANCARIOS");
  for (const char* caption : {"Contabilizar", "Altas cobros", "Altas pagos", "Salir", "Cuenta gasto"}) {
    const auto buttons = w.findChildren<QPushButton*>();
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [&](QPushButton* b) { return b->text() == caption; }))
        << caption;
  }
  // Leaving the box completes a short code.
  auto* code = Find<QLineEdit>(w, "T_CodCtaGas");
  code->setText("572.1");
  w.CompletarCuentaGasto();
  EXPECT_EQ(code->text(), "57200001");
  EXPECT_EQ(Find<QLabel>(w, "L_CodCtaGas")->text(), "BANCO UNO");
}

// The whole run on a receivable remittance of three issued invoices: posted
// with charges, re-posted only after the question, collections recorded once.
TEST_F(RemContWindowTest, PostsAndRecordsARemittanceOnceThroughTheWindow) {
  AddThreeInvoiceRemittance();
  // Listed and printed for the bank first.
  RemittanceListingRequest q;
  q.from = D(1, 1, 2026);
  q.to = D(31, 12, 2026);
  q.from_account = 43000000;
  q.to_account = 43999999;
  ASSERT_EQ(BuildRemittanceListing(ws, session, q).size(), 3u);
  Recorder bank_copy;
  PrintRemittanceDocument(bank_copy, BuildRemittanceDocument(ws, 1, 1, 1), 20, 20, 1, "QUELVORA", "ALFA SL 2026",
                          D(1, 3, 2026));
  EXPECT_TRUE(bank_copy.Has("3 Recibos"));
  EXPECT_TRUE(bank_copy.Has("403,00"));

  WinRemCont w(session, ws);
  Find<reports::AmountEdit>(w, "T_ImpCtaGas")->setValue(A("3.00"));
  Find<QLineEdit>(w, "T_CodCtaGas")->setText("0");

  // "No" to the first question: nothing happens.
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea contabilizar la Remesa 1-REC?"), false);
  w.Contabilizar();
  EXPECT_TRUE(Entry(2).empty());

  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea contabilizar la Remesa 1-REC?"), true);
  dialogs.ExpectMessage(MessageKind::kInfo, "La remesa se ha contabilizado correctamente\nAsiento 2");
  w.Contabilizar();
  EXPECT_TRUE(dialogs.wait_texts().contains("Contabilizando remesa Remesa 1-REC"));
  // A charges account of 0 is the default one, shown again in the box.
  EXPECT_EQ(Find<QLineEdit>(w, "T_CodCtaGas")->text(), "66430001");
  EXPECT_EQ(w.picker()->summary_grid()->item(0, kSumEntry)->text(), "2");
  const auto stored = Entry(2);
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[0].line.account, 57200001);
  EXPECT_EQ(stored[0].line.debit, A("400.00"));
  EXPECT_EQ(stored[1].line.account, 66430001);
  EXPECT_EQ(stored[1].line.debit, A("3.00"));
  EXPECT_EQ(stored[2].line.text, "Cobro giro fac.101-A");
  EXPECT_EQ(stored[2].line.credit, A("121.00"));
  EXPECT_EQ(stored[3].line.credit, A("242.00"));
  EXPECT_EQ(stored[4].line.text, "Cobro giro fac.Fras 3,7-B/1");
  EXPECT_EQ(stored[4].line.credit, A("40.00"));
  EXPECT_EQ(stored[0].date, D(30, 4, 2026));

  // Posted already: "No" keeps the entry as it is.
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea contabilizar la Remesa 1-REC?"), true);
  dialogs.ExpectQuestion(QString::fromUtf8("La remesa esta contabilizada\n¿Desea seguir con el proceso?"), false)
      .Title("Atencion");
  w.Contabilizar();
  EXPECT_EQ(Balance(2, 57200001), A("400.00"));

  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea dar de alta los cobros de la Remesa 1-REC?"), true);
  dialogs.ExpectMessage(MessageKind::kInfo, "Los cobros han sido dados de alta\nTotal cobros 3");
  w.AltasCobros();
  EXPECT_TRUE(dialogs.wait_texts().contains("Contabilizando cobros facturas remesa Remesa 1-REC"));
  EXPECT_EQ(Pending(2, "A", 101), A("0"));
  EXPECT_EQ(Pending(2, "A", 102), A("0"));
  EXPECT_EQ(Pending(2, "B", 7), A("20.50"));
  ASSERT_EQ(Collections(2, "A", 102).size(), 1u);
  EXPECT_EQ(Collections(2, "A", 102)[0].entry, 2);

  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea dar de alta los cobros de la Remesa 1-REC?"), true);
  dialogs.ExpectMessage(MessageKind::kStop, TextMatch::Containing("ya estan dados de alta"));
  w.AltasCobros();
  EXPECT_EQ(Pending(2, "B", 7), A("20.50"));
  EXPECT_EQ(Collections(2, "B", 7).size(), 1u);
  EXPECT_EQ(Balance(2, 43000001), A("-161.00"));
  EXPECT_TRUE(dialogs.ok()) << dialogs.failures().join("\n").toStdString();
}

TEST_F(RemContWindowTest, PaymentsOfATransferRemittance) {
  AddReceived(2, 1, D(5, 2, 2026), 40000001, "PROVEEDOR UNO", "F-15", "300.00", "300.00");
  AddLine(2, Line(6, 1, 1, D(1, 3, 2026), "F-15", 40000001, "PROVEEDOR UNO", "200.00", D(9, 3, 2026)));
  WinRemCont w(session, ws);
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea dar de alta los pagos de la Remesa 1-TRF?"), true);
  dialogs.ExpectMessage(MessageKind::kInfo, "Los pagos han sido dados de alta\nTotal pagos 1");
  w.AltasPagos();
  EXPECT_EQ(invoicing::LoadReceivedInvoice(ws, Folder(2), 1)->pending, A("100.00"));
}

}  // namespace
}  // namespace tolmo::remittances::testing

namespace tolmo::remittances::testing {
namespace {

// The sample company of the screenshot run gets posted and shown.
TEST(RemittancePostingScreenshots, SavesEveryWindowAndTheDocumentPage) {
  test::UiApp();
  ui::ScriptedDialogs dialogs;
  ui::ScopedDialogs scope{dialogs};
  test::TempFolder out;
  const QString folder = QString::fromStdString(out.path().string());
  QStringList want;
  for (const char* name :
       {"REMCONT.png", "W_Imp1_REMLCTA.png", "W_Imp1_REMLCON.png", "W_Imp1_REMIREM.png", "REMIREM_hoja.png"})
    want << QDir(folder).filePath(name);
  EXPECT_EQ(SaveRemittancePostingScreenshots(folder), want);
}

}  // namespace
}  // namespace tolmo::remittances::testing
