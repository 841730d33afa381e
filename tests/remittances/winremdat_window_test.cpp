#include "remittances/winremdat_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "core/clock.h"
#include "invoicing/issued_invoices.h"
#include "journal/winasidat1_window.h"
#include "remedit_fixture.h"
#include "remittances/remelim_window.h"
#include "remittances/remittance_picker.h"
#include "screenshots/remittance_screenshots.h"
#include "remittances/remittance_store.h"
#include "remittances/winremdatvto_window.h"
#include "reports/amount_edit.h"
#include "ui/scripted_dialogs.h"
#include "ui/ui_test_app.h"

namespace tolmo::remittances::testing {
namespace {

using ui::MessageKind;
using ui::TextMatch;

class RemDatWindowTest : public RemEditFixture {
 protected:
  void SetUp() override {
    test::UiApp();
    RemEditFixture::SetUp();
    dialogs.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  }

  template <typename T>
  static T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  static bool Enabled(QWidget& w, const char* name) { return Child<QPushButton>(w, name)->isEnabled(); }
  static QString Text(QWidget& w, const char* name) { return Child<QLineEdit>(w, name)->text(); }
  static QString Cell(WinRemDat& w, int row, int column) { return w.grid()->item(row, column)->text(); }

  // Lookups that answer with issued invoices of company-year 2 by number,
  // in the order queued, and with accounts as queued.
  RemDatLookups Lookups() {
    RemDatLookups l;
    l.issued = [this](const QString&, int64_t, const QString&) -> std::optional<std::pair<invoicing::IssuedInvoice, int>> {
      if (issued_queue.empty()) return std::nullopt;
      const int64_t n = issued_queue.front();
      issued_queue.erase(issued_queue.begin());
      auto f = invoicing::LoadIssuedInvoice(ws, Folder(2), "A", n);
      if (!f) return std::nullopt;
      return std::pair{*f, 2};
    };
    l.account = [this](int64_t proposed) -> std::optional<int64_t> {
      proposed_accounts.push_back(proposed);
      if (account_queue.empty()) return std::nullopt;
      const int64_t code = account_queue.front();
      account_queue.erase(account_queue.begin());
      return code;
    };
    l.remittance = [this](int kind, int number) -> std::optional<RemittanceSummary> {
      RemittanceSummary s;
      s.kind = chosen_kind ? chosen_kind : kind;
      s.number = chosen_number ? chosen_number : number;
      return s;
    };
    return l;
  }

  ui::ScriptedDialogs dialogs;
  ui::ScopedDialogs scope{dialogs};
  core::ScopedToday today{D(2, 3, 2026)};
  std::vector<int64_t> issued_queue, account_queue, proposed_accounts;
  int chosen_kind = 0, chosen_number = 0;
};

TEST_F(RemDatWindowTest, AReceivableRemittanceOfThreeIssuedInvoices) {
  AddIssued(2, "A", 1, D(10, 2, 2026), 43000002, "CLIENTE DOS", "121", "121");
  AddIssued(2, "A", 2, D(11, 2, 2026), 43000002, "CLIENTE DOS", "200", "50");
  AddIssued(2, "A", 3, D(12, 2, 2026), 43000001, "CLIENTE UNO", "80", "0");
  for (int n : {1, 2}) AddLine(2, Line(1, n, 1, D(1, 2, 2026), "x", 43000002, "C", "1", D(1, 2, 2026)));
  AddLine(2, Line(2, 9, 1, D(1, 2, 2026), "x", 43000002, "C", "1", D(1, 2, 2026)));

  WinRemDat w(session, ws);
  w.SetLookups(Lookups());
  EXPECT_EQ(w.windowTitle(), QString("Remesas"));
  EXPECT_EQ(w.size(), QSize(900, 600));
  EXPECT_FALSE(w.editing());
  EXPECT_FALSE(Enabled(w, "Bt_Modif"));
  EXPECT_FALSE(Enabled(w, "Bt_Guardar"));
  EXPECT_TRUE(Enabled(w, "Bt_Nuevo"));

  w.NewRemittance();
  ASSERT_TRUE(w.editing());
  EXPECT_FALSE(Enabled(w, "Bt_Salir"));
  EXPECT_FALSE(Enabled(w, "Bt_Nuevo"));
  EXPECT_TRUE(Enabled(w, "Bt_Eliminar"));
  EXPECT_EQ(Text(w, "T_CodCtaBan"), QString("57200001"));
  EXPECT_EQ(Text(w, "T_NomCtaBan"), QString("BANCO UNO"));
  EXPECT_EQ(Text(w, "T_NumRem"), QString("0"));

  issued_queue = {1, 2, 3};
  for (int row = 0; row < 3; ++row) {
    w.AddLine();
    ASSERT_EQ(w.current_row(), row);
    dialogs.ExpectChoice("Forma asignar", 1).Where(
        [](const ui::DialogCall& c) { return c.initial_index == 1 && c.title == "Asignar numero de factura"; },
        "\"Factura emitidas\" proposed");
    w.AssignInvoice(row);
  }
  EXPECT_EQ(Cell(w, 0, WinRemDat::kConcepto), QString("1-A"));
  EXPECT_EQ(Cell(w, 0, WinRemDat::kBanco), QString("2085-0103-92-0300731702"));
  EXPECT_EQ(Cell(w, 0, WinRemDat::kTalon), QString("41001-SEVILLA"));
  EXPECT_EQ(w.draft().rows()[1].line.amount, A("50"));  // pending
  EXPECT_EQ(w.draft().rows()[2].line.amount, A("80"));  // nothing pending: the total
  EXPECT_EQ(Child<reports::AmountEdit>(w, "T_Total")->value(), A("251"));

  // CLIENTE UNO's bank account has wrong check digits: the first attempt is
  // turned down, the second goes on.
  dialogs.ExpectMessage(MessageKind::kStop, TextMatch::Containing("Cuenta bancaria erronea\nConcepto: 3-A\n"
                                                                  "Cuenta: 43000001 CLIENTE UNO"));
  dialogs.ExpectQuestion(TextMatch::Containing("Existen cuentas bancarias erroneas"), false);
  EXPECT_FALSE(w.Save());
  EXPECT_EQ(w.grid()->currentRow(), 2);
  EXPECT_EQ(w.grid()->currentColumn(), int(WinRemDat::kBanco));
  EXPECT_TRUE(ReadRemittance(ws, 1, 3).empty());
  dialogs.ExpectMessage(MessageKind::kStop, TextMatch::Containing("Concepto: 3-A"));
  dialogs.ExpectQuestion(TextMatch::Containing("Existen cuentas bancarias erroneas"), true);
  dialogs.ExpectMessage(MessageKind::kInfo, "Los datos han sido guardados").Title("Datos guardados");
  ASSERT_TRUE(w.Save());
  EXPECT_TRUE(dialogs.wait_texts().contains("Guardando remesa...."));

  const auto lines = ReadRemittance(ws, 1, 3);
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].line, i + 1);
    EXPECT_EQ(lines[i].invoice, i + 1);
    EXPECT_EQ(lines[i].company, 2);
    EXPECT_EQ(lines[i].bank, 57200001);
    EXPECT_EQ(lines[i].date, D(2, 3, 2026));
  }
  EXPECT_EQ(lines[0].bank_account.trimmed(), QString("2085-0103-92-0300731702"));
  EXPECT_FALSE(w.editing());
  EXPECT_EQ(Text(w, "T_NumRem"), QString("3"));
  EXPECT_TRUE(Enabled(w, "Bt_Modif"));
  EXPECT_EQ(w.current_row(), 2);  // the last row
}

TEST_F(RemDatWindowTest, SavingAgainKeepsLineNumbersAndDropsMarkedRowsWithTheirConcepts) {
  RemittanceLine l = Line(6, 1, 3, D(1, 3, 2026), "F-1", 40000001, "PROVEEDOR UNO", "300", D(9, 3, 2026));
  l.transfer_type = 2;
  l.bank_account = "2100-0418-45-0200051332";
  AddLine(2, l);
  l.line = 4;
  l.reference = "F-2";
  l.amount = A("20");
  AddLine(2, l);
  AddConcept(2, 6, 1, 4, "NOMINA MARZO");
  AddConcept(2, 6, 1, 3, "OTRA");

  WinRemDat w(session, ws);
  w.SetLookups(Lookups());
  chosen_kind = 6;
  chosen_number = 1;
  w.Search();
  auto* transfer = Child<QGroupBox>(w, "R_TipTra");
  EXPECT_TRUE(transfer->isVisibleTo(&w));
  QRadioButton* pension = nullptr;
  for (auto* r : transfer->findChildren<QRadioButton*>())
    if (r->text() == "Pension") pension = r;
  ASSERT_NE(pension, nullptr);
  EXPECT_TRUE(pension->isChecked());
  EXPECT_FALSE(Child<QPushButton>(w, "Bt_AltaVto")->isVisibleTo(&w));
  EXPECT_EQ(w.grid()->horizontalHeaderItem(WinRemDat::kTalon)->text(), QString("Poblacion"));
  ASSERT_EQ(w.grid()->rowCount(), 2);
  EXPECT_EQ(Child<reports::AmountEdit>(w, "T_Total")->value(), A("320"));

  w.Modify();
  ASSERT_TRUE(w.editing());
  w.SelectRow(1);
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea eliminar el registro activo?"), true);
  w.ToggleLine();
  EXPECT_EQ(Cell(w, 1, WinRemDat::kEliminar), QString("Si"));
  EXPECT_EQ(Child<reports::AmountEdit>(w, "T_Total")->value(), A("300"));
  for (const char* amount : {"5", "7.25"}) {
    w.AddLine();
    w.CellTyped(w.current_row(), WinRemDat::kImporte, amount);
    w.CellTyped(w.current_row(), WinRemDat::kBanco, "21000418450200051332");
  }
  EXPECT_EQ(Cell(w, 3, WinRemDat::kBanco), QString("2100-0418-45-0200051332"));
  EXPECT_EQ(Child<reports::AmountEdit>(w, "T_Total")->value(), A("312.25"));
  dialogs.ExpectMessage(MessageKind::kStop, "Cuenta bancaria erronea\n2100-0418-46-0200051332\n");
  w.CellTyped(3, WinRemDat::kBanco, "2100-0418-46-0200051332");
  EXPECT_EQ(Cell(w, 3, WinRemDat::kBanco), QString("2100-0418-45-0200051332"));

  dialogs.ExpectMessage(MessageKind::kInfo, "Los datos han sido guardados");
  ASSERT_TRUE(w.Save());
  const auto lines = ReadRemittance(ws, 6, 1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line, 3);
  EXPECT_EQ(lines[1].line, 5);  // 4 went with its row
  EXPECT_EQ(lines[2].line, 6);
  EXPECT_EQ(lines[2].amount, A("7.25"));
  EXPECT_EQ(lines[2].transfer_type, 2);
  EXPECT_TRUE(ConceptLines(ws, 6, 1, 4).isEmpty());
  EXPECT_EQ(ConceptLines(ws, 6, 1, 3), QStringList{"OTRA"});
  EXPECT_EQ(Child<reports::AmountEdit>(w, "T_Total")->value(), A("312.25"));
}

TEST_F(RemDatWindowTest, ADateOutsideTheFiscalYearAsksFirstAndARemittanceNeedsLines) {
  core::ScopedToday last_year(D(30, 12, 2025));
  WinRemDat w(session, ws);
  w.NewRemittance();
  dialogs.ExpectMessage(MessageKind::kStop, TextMatch::Containing("La remesa no tiene ninguna linea"));
  EXPECT_FALSE(w.Save());
  w.AddLine();
  dialogs.ExpectQuestion("La fecha de la remesa esta fuera del ejercicio\n¿Desea grabarla?", false);
  EXPECT_FALSE(w.Save());
  EXPECT_TRUE(w.editing());
  EXPECT_EQ(Count(2, "REMESA"), 0);
  dialogs.ExpectQuestion(TextMatch::Containing("fuera del ejercicio"), true);
  dialogs.ExpectMessage(MessageKind::kInfo, "Los datos han sido guardados");
  EXPECT_TRUE(w.Save());
  EXPECT_EQ(ReadRemittance(ws, 1, 1).size(), 1u);
}

TEST_F(RemDatWindowTest, AccountsGiveBankAndTownAndEarlierRemittancesFillTheGaps) {
  AddAccount(2, 43000003, "CLIENTE TRES");  // no bank account in the chart
  RemittanceLine old = Line(1, 4, 1, D(1, 6, 2025), "x", 43000003, "CLIENTE TRES", "1", D(1, 6, 2025));
  old.bank_account = "2100-0418-45-0200051332";
  old.cheque = "46001-VALENCIA";
  AddLine(1, old);  // in the year before

  WinRemDat w(session, ws);
  w.SetLookups(Lookups());
  w.NewRemittance();
  w.AddLine();
  account_queue = {43000002, 43000003, 43000003};
  w.AssignAccount(0);
  EXPECT_EQ(Cell(w, 0, WinRemDat::kNombre), QString("CLIENTE DOS"));
  EXPECT_EQ(Cell(w, 0, WinRemDat::kBanco), QString("2085-0103-92-0300731702"));
  w.AddLine();
  w.AssignAccount(1);
  EXPECT_EQ(proposed_accounts, (std::vector<int64_t>{0, 43000002}));  // the row above's
  EXPECT_EQ(Cell(w, 1, WinRemDat::kBanco), QString("2100-0418-45-0200051332"));
  EXPECT_EQ(Cell(w, 1, WinRemDat::kTalon), QString("46001-VALENCIA"));
  // The first row has a bank account: kept on "No".
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea cambiar la cuenta bancaria?"), false);
  w.AssignAccount(0);
  EXPECT_EQ(Cell(w, 0, WinRemDat::kNombre), QString("CLIENTE TRES"));
  EXPECT_EQ(Cell(w, 0, WinRemDat::kBanco), QString("2085-0103-92-0300731702"));
  // Nothing chosen: nothing changes.
  w.AssignAccount(0);
  EXPECT_EQ(Cell(w, 0, WinRemDat::kNombre), QString("CLIENTE TRES"));
}

TEST_F(RemDatWindowTest, DirectConceptsAndReceivedInvoices) {
  WinRemDat w(session, ws);
  RemDatLookups l = Lookups();
  l.received = [](const QString&) -> std::optional<invoicing::ReceivedInvoice> {
    invoicing::ReceivedInvoice f;
    f.registration = 17;
    f.reference = "F-2026/0007";
    f.account = 40000001;
    f.supplier = "PROVEEDOR UNO";
    f.total = A("300");
    f.pending = A("120");
    return f;
  };
  w.SetLookups(l);
  w.SetKind(5);
  w.NewRemittance();
  w.AddLine();
  dialogs.ExpectChoice("Forma asignar", 2).Where([](const ui::DialogCall& c) { return c.initial_index == 2; },
                                                 "\"Factura recibidas\" proposed");
  w.AssignInvoice(0);
  EXPECT_EQ(Cell(w, 0, WinRemDat::kConcepto), QString("F-2026/0007"));
  EXPECT_EQ(Cell(w, 0, WinRemDat::kRegistro), QString("17"));
  EXPECT_EQ(Cell(w, 0, WinRemDat::kEmpresa), QString("2"));
  EXPECT_EQ(Child<reports::AmountEdit>(w, "T_Total")->value(), A("120"));
  dialogs.ExpectChoice("Forma asignar", 0);
  dialogs.ExpectInput("Factura", QString("PAGO A CUENTA")).Where(
      [](const ui::DialogCall& c) { return c.initial == "F-2026/0007"; }, "the concept proposed");
  w.AssignInvoice(0);
  EXPECT_EQ(Cell(w, 0, WinRemDat::kConcepto), QString("PAGO A CUENTA"));
  EXPECT_EQ(Cell(w, 0, WinRemDat::kRegistro), QString("0"));
  dialogs.ExpectChoice("Forma asignar", std::nullopt);
  w.AssignInvoice(0);
  EXPECT_EQ(Cell(w, 0, WinRemDat::kConcepto), QString("PAGO A CUENTA"));
}

TEST_F(RemDatWindowTest, DueDateImportAppendsTheRowsOfTheRange) {
  AddIssued(2, "A", 11, D(1, 3, 2026), 43000002, "CLIENTE DOS", "60", "60");
  AddIssued(2, "A", 12, D(2, 3, 2026), 43000001, "CLIENTE UNO", "40", "40", 1000);
  AddIssued(2, "A", 13, D(9, 9, 2026), 43000001, "CLIENTE UNO", "40", "40");
  WinRemDat w(session, ws);
  RemDatLookups l = Lookups();
  l.due_dates = [] { return std::optional<DueDateRequest>(DueDateRequest{D(1, 3, 2026), D(31, 3, 2026), -1}); };
  w.SetLookups(l);
  w.NewRemittance();
  w.ImportDueDates();
  ASSERT_EQ(w.grid()->rowCount(), 2);
  EXPECT_EQ(Cell(w, 0, WinRemDat::kConcepto), QString("12-A"));  // by account
  EXPECT_EQ(Cell(w, 1, WinRemDat::kLinea), QString("2"));
  EXPECT_EQ(Child<reports::AmountEdit>(w, "T_Total")->value(), A("100"));
  EXPECT_EQ(w.current_row(), 1);
  // Only receipts import due dates.
  dialogs.ExpectMessage(MessageKind::kStop, TextMatch::Containing("Concepto: 12-A"));
  dialogs.ExpectQuestion(TextMatch::Containing("Existen cuentas bancarias erroneas"), true);
  dialogs.ExpectMessage(MessageKind::kInfo, "Los datos han sido guardados");
  ASSERT_TRUE(w.Save());
  w.SetKind(2);
  w.NewRemittance();
  w.ImportDueDates();
  EXPECT_EQ(w.grid()->rowCount(), 0);
}

TEST_F(RemDatWindowTest, TheImportDialogReadsTheInvoicesOfItsRangeAndForm) {
  AddIssued(2, "A", 11, D(1, 3, 2026), 43000002, "CLIENTE DOS", "60", "60");
  AddIssued(2, "A", 12, D(2, 3, 2026), 43000001, "CLIENTE UNO", "40", "40", 4000);
  RemittanceDraft draft;
  WinRemDatVto dialog(session, ws, draft);
  EXPECT_EQ(dialog.windowTitle(), QString("Alta por vencimiento"));
  auto* form = dialog.findChild<QComboBox*>("C_Fpago");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->currentIndex(), 5);  // "4-..." preselected
  dialog.SetRange(D(1, 3, 2026), D(31, 3, 2026));
  dialog.Import();
  ASSERT_EQ(dialog.rows().size(), 1u);
  EXPECT_EQ(dialog.rows()[0].line.reference, QString("12-A"));
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  WinRemDatVto every(session, ws, draft);
  every.SetRange(D(1, 3, 2026), D(31, 3, 2026));
  every.SetGroupItem(0);
  every.Import();
  EXPECT_EQ(every.rows().size(), 2u);
}

TEST_F(RemDatWindowTest, ChangingTheKindStartsAnEmptyRemittanceOfIt) {
  AddLine(2, Line(1, 1, 1, D(1, 3, 2026), "1-A", 43000002, "CLIENTE DOS", "20", D(1, 4, 2026)));
  WinRemDat w(session, ws);
  w.LoadRemittance(1, 1);
  EXPECT_TRUE(Enabled(w, "Bt_Modif"));
  w.SetKind(3);
  EXPECT_EQ(w.draft().header().kind, 3);
  EXPECT_EQ(w.grid()->rowCount(), 0);
  EXPECT_FALSE(Enabled(w, "Bt_Modif"));
  EXPECT_EQ(w.grid()->horizontalHeaderItem(WinRemDat::kTalon)->text(), QString("Talon"));
  EXPECT_FALSE(Child<QGroupBox>(w, "R_TipTra")->isVisibleTo(&w));
}

TEST_F(RemDatWindowTest, DeletingFromTheEditorAndCancelling) {
  RemittanceLine posted = Line(1, 2, 1, D(1, 3, 2026), "1-A", 43000002, "CLIENTE DOS", "20", D(1, 4, 2026));
  posted.entry = 55;
  AddLine(2, posted);
  AddConcept(2, 1, 2, 1, "RECIBO");
  AddJournalLine(2, 55, 57200001, "Remesa 2-REC");
  WinRemDat w(session, ws);
  dialogs.ExpectMessage(MessageKind::kInfo, "La remesa no esta contabilizada");
  w.ShowEntry();
  w.LoadRemittance(1, 2);
  EXPECT_EQ(Text(w, "T_Asiento"), QString("55"));
  w.ShowEntry();  // the entry editor on entry 55
  journal::WinAsiDat1* viewer = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<journal::WinAsiDat1*>(top)) viewer = v;
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->entry_number(), 55);
  EXPECT_EQ(viewer->draft().lines().size(), 1u);
  viewer->close();
  w.Modify();
  w.CellTyped(0, WinRemDat::kImporte, "99");
  w.Cancel();  // the stored remittance again
  EXPECT_EQ(w.draft().rows()[0].line.amount, A("20"));
  w.Modify();
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea eliminar la remesa?"), false);
  w.DeleteRemittance();
  EXPECT_EQ(ReadRemittance(ws, 1, 2).size(), 1u);
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea eliminar la remesa?"), true);
  w.DeleteRemittance();
  EXPECT_TRUE(dialogs.wait_texts().contains("Procesando los datos...."));
  EXPECT_TRUE(ReadRemittance(ws, 1, 2).empty());
  EXPECT_TRUE(ConceptLines(ws, 1, 2, 1).isEmpty());
  EXPECT_EQ(Count(2, "APUNTES"), 1);  // the entry stays
  EXPECT_FALSE(w.editing());
  EXPECT_EQ(w.grid()->rowCount(), 0);
}

TEST_F(RemDatWindowTest, TheDeletionWindowAsksThenDeletesAndSays) {
  RemittanceLine posted = Line(1, 5, 1, D(4, 3, 2026), "1-A", 43000002, "CLIENTE DOS", "20", D(1, 4, 2026));
  posted.entry = 61;
  AddLine(2, posted);
  AddLine(2, Line(2, 1, 1, D(1, 3, 2026), "2-A", 43000001, "CLIENTE UNO", "10", D(1, 4, 2026)));
  AddJournalLine(2, 61, 57200001, "Remesa 5-REC");
  WinRemElim w(session, ws);
  EXPECT_EQ(w.windowTitle(), QString("Imprimir: Eliminar remesa"));
  EXPECT_EQ(w.size(), QSize(900, 380));
  ASSERT_EQ(w.picker()->current()->name, QString("5-REC"));  // newest first, row 1
  EXPECT_EQ(w.picker()->lines_grid()->rowCount(), 1);
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea eliminar la remesa?\nRemesa: 5-REC 04-03-2026"), false);
  w.DeleteSelected();
  EXPECT_EQ(ReadRemittance(ws, 1, 5).size(), 1u);
  dialogs.ExpectQuestion(QString::fromUtf8("¿Desea eliminar la remesa?\nRemesa: 5-REC 04-03-2026"), true);
  dialogs.ExpectMessage(MessageKind::kInfo, "La remesa se ha eliminado correctamente\nRemesa: 5-REC 04-03-2026");
  w.DeleteSelected();
  EXPECT_TRUE(ReadRemittance(ws, 1, 5).empty());
  EXPECT_EQ(Count(2, "APUNTES"), 1);
  ASSERT_EQ(w.picker()->summary_grid()->rowCount(), 1);
  EXPECT_EQ(w.picker()->current()->name, QString("1-LET"));
}

TEST_F(RemDatWindowTest, AClosedYearAsksBeforeTheEditorOpens) {
  session.EJERCERRADO = 1;
  dialogs.ExpectQuestion(TextMatch::Containing("EL EJERCICIO ESTA CERRADO"), false);
  EXPECT_EQ(REMDAT(session, ws, {}, nullptr), nullptr);
  dialogs.ExpectQuestion(TextMatch::Containing("EL EJERCICIO ESTA CERRADO"), true);
  std::unique_ptr<QWidget> w(REMDAT(session, ws, {}, nullptr));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->objectName(), QString("WinRemDat"));
}

TEST_F(RemDatWindowTest, ScreenshotsOfTheEditorAndItsWindows) {
  const QString folder = QDir(program).filePath("capturas");
  QDir().mkpath(folder);
  const QStringList written = SaveRemittanceEditorScreenshots(folder);
  EXPECT_EQ(written.size(), 6) << written.join(" ").toStdString();
  for (const QString& f : written) EXPECT_GT(QFileInfo(f).size(), 1000) << f.toStdString();
}

}  // namespace
}  // namespace tolmo::remittances::testing
