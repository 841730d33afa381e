#include "statements/trial_balance_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/clock.h"
#include "reports/page_render.h"
#include "reports/print_options.h"
#include "reports/reports_test_support.h"
#include "statements_test_support.h"
#include "support/qt_print.h"

namespace tolmo::statements {
namespace {

using test::Books;

// The texts of a recorded page, in drawing order.
QStringList Texts(const reports::RecordedPage& page) {
  QStringList out;
  for (const reports::PageItem& item : page.items)
    if (const auto* t = std::get_if<reports::TextItem>(&item)) out << t->text.trimmed();
  return out;
}

class BalanceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = b.Company(1, 2024);
    b.ws.SetCompanyFolder(folder);
    b.Account(folder, 43000001, QStringLiteral("Cliente Alfa"));
    b.Account(folder, 57200001, QStringLiteral("Banco"));
    b.Line(folder, 1, QDate(2024, 1, 1), 57200001, "Apertura", "100", "0");
    b.Line(folder, 6, QDate(2024, 1, 10), 43000001, "Factura", "60", "0");
    b.Line(folder, 7, QDate(2024, 3, 15), 43000001, "Cobro", "0", "60");
    b.ws.CLOSETABLES();
    session.RUTAPROGRAMA = b.program;
    session.RUTAEMPRESA = folder;
    session.NUMEMP = 1;
    session.EJERANY = 2024;
    session.DMA1 = QDate(2024, 1, 1);
    session.DMA2 = QDate(2024, 12, 31);
    session.NOMPROGRAMA = QStringLiteral("TOLMO Contabilidad");
    session.NOMEMPRESA = QStringLiteral("Comercial Ribera SL (2024)");
    core::SetToday(QDate(2024, 5, 2));
  }
  void TearDown() override { core::SetToday(QDate()); }

  void Preview(reports::PrintOptionsPanel* panel) {
    panel->format_list()->setCurrentText(QStringLiteral("HbPrinter"));
    panel->findChild<QCheckBox*>(QStringLiteral("nVer"))->setChecked(true);
  }

  Books b;
  QString folder;
  core::Session session;
  reports::test::FakePrintServices printing;
  reports::test::ScopedPrintServices installed{printing};
  reports::test::TestDialogs dialogs;
};

TEST_F(BalanceWindowTest, TrialBalanceDialogPrintsExportsAndSaysWhenThereIsNoData) {
  WinBalSys2 w(session, b.ws);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Imprimir: Balance de sumas y saldos"));
  EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("C_Nivel"))->currentText(), QStringLiteral("8"));
  EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("C_Incluir"))->currentText(), QStringLiteral("Con saldo cero"));
  EXPECT_EQ(w.findChild<QDateEdit*>(QStringLiteral("D_Fec2"))->date(), QDate(2024, 12, 31));
  Preview(w.panel());

  // Level 3: the boxes are rewritten before the figures are built.
  w.findChild<QComboBox*>(QStringLiteral("C_Nivel"))->setCurrentText(QStringLiteral("3"));
  ASSERT_TRUE(w.Print());
  EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("T_CodCta1"))->text(), QStringLiteral("000"));
  EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("T_CodCta2"))->text(), QStringLiteral("999"));
  ASSERT_EQ(printing.previews.size(), 1u);
  ASSERT_EQ(printing.previews[0].pages.size(), 1u);
  const QStringList texts = Texts(printing.previews[0].pages[0]);
  EXPECT_TRUE(texts.contains(QStringLiteral("Balance de sumas y saldos")));
  EXPECT_TRUE(texts.contains(QStringLiteral("430")));
  EXPECT_TRUE(texts.contains(QStringLiteral("572")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Total")));
  EXPECT_TRUE(texts.contains(QStringLiteral("100,00")));
  EXPECT_TRUE(dialogs.dialogs.wait_texts().contains(QStringLiteral("Procesando datos del listado")));

  dialogs.dialogs.ExpectChoice("Programa", 0).Title("Elija el tipo de salida");
  tolmo::test::TempFolder out;
  ASSERT_TRUE(w.Spreadsheet(QString::fromStdString(out.path().string())));
  ASSERT_EQ(printing.opened.size(), 1);
  EXPECT_TRUE(printing.opened[0].endsWith(QStringLiteral(".ods")));

  w.findChild<QComboBox*>(QStringLiteral("C_Nivel"))->setCurrentText(QStringLiteral("8"));
  w.findChild<QLineEdit*>(QStringLiteral("T_CodCta1"))->setText(QStringLiteral("70000000"));
  w.findChild<QLineEdit*>(QStringLiteral("T_CodCta2"))->setText(QStringLiteral("79999999"));
  dialogs.dialogs.ExpectMessage(ui::MessageKind::kExclamation, "No hay datos en los parametros introducidos")
      .Title("Informacion");
  EXPECT_FALSE(w.Print());
  EXPECT_EQ(printing.previews.size(), 1u);
}

TEST_F(BalanceWindowTest, SingleAccountDialogLooksTheNameUpAndPrintsTheMonths) {
  WinBalSys1 w(session, b.ws);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Imprimir: Balance de sumas y saldos cuenta"));
  auto* code = w.findChild<QLineEdit*>(QStringLiteral("T_CodCta1"));
  auto* name = w.findChild<QLineEdit*>(QStringLiteral("T_NomCta"));
  code->setText(QStringLiteral("43000009"));
  EXPECT_TRUE(name->text().isEmpty());
  code->setText(QStringLiteral("430.1"));
  EXPECT_EQ(name->text(), QStringLiteral("Cliente Alfa"));
  Preview(w.panel());
  ASSERT_TRUE(w.Print());
  ASSERT_EQ(printing.previews.size(), 1u);
  const QStringList texts = Texts(printing.previews[0].pages.at(0));
  EXPECT_TRUE(texts.contains(QStringLiteral("Cuenta: 43000001 Cliente Alfa")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Enero-2024")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Febrero-2024")));  // no lines: zeros
  EXPECT_TRUE(texts.contains(QStringLiteral("Diciembre-2024")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Total")));
}

}  // namespace
}  // namespace tolmo::statements
