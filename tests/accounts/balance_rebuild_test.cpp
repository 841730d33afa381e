#include "accounts/balance_rebuild.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "accounts_test_support.h"
#include "core/regeneration.h"
#include "ui/ui_test_app.h"

namespace tolmo::accounts {
namespace {

using test::Company;
using test::Money;
using core::Amount;

class BalanceRebuildTest : public ::testing::Test {
 protected:
  // Entry numbers of every line of a journal table, in record order.
  std::vector<int64_t> Entries(const QString& table) {
    core::Table& t = company.Open(table);
    t.SetOrder(0);
    std::vector<int64_t> out;
    for (t.GoTop(); !t.eof(); t.Skip()) out.push_back(t.Integer("NASI"));
    return out;
  }

  Company company;
};

TEST_F(BalanceRebuildTest, BalancesComeFromTheJournalWithoutTheClosingEntry) {
  company.AddAccount(43000001, "CLIENTE", Money("999"));
  company.AddAccount(57200001, "BANCO", Money("5"));
  company.AddAccount(70000001, "VENTAS", Money("-3"));
  company.AddAccount(60000001, "COMPRAS", Money("7"));  // no lines: back to 0
  company.AddLine("APUNTES", 1, 43000001, Money("121.005"), Amount());
  company.AddLine("APUNTES", 1, 70000001, Amount(), Money("121.005"));
  company.AddLine("APUNTES", 0, 57200001, Money("10.10"), Amount());
  company.AddLine("APUNTES", 57, 47200009, Money("21"), Amount());  // only the journal knows it
  company.AddLine("APUNTES", 58, 47200009, Money("1"), Amount());
  company.AddLine("APUNTES", 59, 43000001, Money("500"), Amount());
  {
    core::Table& t = company.Open("APUNTES");  // a deleted line is not seen
    t.GoBottom();
    ASSERT_TRUE(t.LockRecord());
    ASSERT_TRUE(t.Delete());
    ASSERT_TRUE(t.Commit());
    t.Unlock();
  }
  company.AddLine("CIERRE", 999997, 70000001, Money("121.005"), Amount());  // counted
  company.AddLine("CIERRE", 999998, 43000001, Amount(), Money("121.005"));  // not counted
  company.AddLine("CIERRE", 0, 57200001, Amount(), Money("0.10"));
  company.ws.CLOSETABLES();

  std::map<int, std::vector<int>> progress;
  const RebuildResult r = RebuildBalances(company.ws, company.folder, [&](int table, int percent) {
    progress[table].push_back(percent);
  });
  EXPECT_TRUE(r.done);
  // Its tables are closed again.
  EXPECT_EQ(company.ws.Find("CUENTAS"), nullptr);
  EXPECT_EQ(company.ws.Find("APUNTESSAL"), nullptr);
  EXPECT_EQ(r.lines, 7);
  EXPECT_EQ(r.created, 1);
  EXPECT_EQ(r.renumbered, 2);
  EXPECT_EQ(r.left_at_zero, 0);
  EXPECT_EQ(company.Accounts(), (QStringList{"43000001 CLIENTE 121.005", "47200009 ALTA ASIENTO: 57 22.000",
                                             "57200001 BANCO 10.000", "60000001 COMPRAS 0.000",
                                             "70000001 VENTAS 0.000"}));
  // No line is left with entry 0; the closing entry keeps its number.
  EXPECT_EQ(Entries("APUNTES"), (std::vector<int64_t>{1, 1, -1, 57, 58}));
  EXPECT_EQ(Entries("CIERRE"), (std::vector<int64_t>{999997, 999998, -1}));
  EXPECT_EQ(progress[1].back(), 100);
  EXPECT_EQ(progress[2].back(), 100);
  EXPECT_TRUE(std::is_sorted(progress[1].begin(), progress[1].end()));

  // Twice gives the same.
  const QStringList first = company.Accounts();
  company.ws.CLOSETABLES();
  const RebuildResult again = RebuildBalances(company.ws, company.folder);
  EXPECT_EQ(again.created, 0);
  EXPECT_EQ(company.Accounts(), first);
}

TEST_F(BalanceRebuildTest, AnEmptyJournalLeavesEveryBalanceAtZero) {
  company.AddAccount(43000001, "CLIENTE", Money("999"));
  company.AddAccount(57200001, "BANCO", Money("-0.001"));
  company.ws.CLOSETABLES();
  EXPECT_TRUE(RebuildBalances(company.ws, company.folder).done);
  EXPECT_EQ(company.Accounts(), (QStringList{"43000001 CLIENTE 0.000", "57200001 BANCO 0.000"}));
}

TEST_F(BalanceRebuildTest, ATotalTooLargeForTheFieldIsReportedAndKeepsTheOldBalance) {
  company.AddAccount(43000001, "CLIENTE", Money("12.5"));
  company.AddAccount(57200001, "BANCO", Money("7"));
  company.AddLine("APUNTES", 2, 43000001, Money("9999999999.99"), Amount());
  company.AddLine("APUNTES", 3, 43000001, Money("9999999999.99"), Amount());
  company.AddLine("APUNTES", 3, 57200001, Money("2"), Amount());
  company.ws.CLOSETABLES();
  const RebuildResult r = RebuildBalances(company.ws, company.folder);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.too_large, (std::vector<int64_t>{43000001}));
  EXPECT_TRUE(r.message.contains("43000001")) << r.message.toStdString();
  EXPECT_EQ(company.Saldo(43000001), Money("12.5"));
  EXPECT_EQ(company.Saldo(57200001), Money("2"));
}

TEST_F(BalanceRebuildTest, EntryZeroLinesStayWhenAnotherCopyHoldsALineOfTheTable) {
  company.AddAccount(57200001, "BANCO");
  company.AddLine("APUNTES", 0, 57200001, Money("4"), Amount());
  company.AddLine("APUNTES", 3, 43000001, Money("1"), Amount());
  company.ws.CLOSETABLES();
  test::RecordLockHolder other(company.FilePath("APUNTES.DBF").toStdString(), 43000001);
  ASSERT_TRUE(other.Start());
  const RebuildResult r = RebuildBalances(company.ws, company.folder);
  other.Release();
  EXPECT_EQ(r.renumbered, 0);
  EXPECT_EQ(r.left_at_zero, 1);
  EXPECT_EQ(Entries("APUNTES"), (std::vector<int64_t>{0, 3}));
  EXPECT_EQ(company.Saldo(57200001), Money("4"));  // counted all the same
}

TEST_F(BalanceRebuildTest, TheRegenerationRunsItInItsWindowAfterCuentas) {
  tolmo::test::UiApp();
  company.AddAccount(57200001, "BANCO", Money("1"));
  company.AddLine("APUNTES", 2, 57200001, Money("3.5"), Amount());
  company.ws.CLOSETABLES();

  QStringList shown;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "W_CueSal1" && w->isVisible() && !shown.contains(w->windowTitle()))
        shown << w->windowTitle() << QString::number(w->width()) + "x" + QString::number(w->height());
  });
  watcher.start(0);

  core::RegenerationContext c;
  c.rebuild_balances = BalanceRebuildFor(company.ws);
  c.workspace = &company.ws;
  c.program_folder = company.program;
  c.company_folder = company.folder;
  EXPECT_TRUE(core::W_REGFICCONTA("CUENTAS", c));
  EXPECT_EQ(shown, (QStringList{"Actualizando ficheros", "400x100"}));
  EXPECT_EQ(company.Saldo(57200001), Money("3.5"));
}

TEST(BalanceRebuildWindow, ControlsAndTheirEndState) {
  tolmo::test::UiApp();
  Company company;
  company.AddLine("APUNTES", 9, 57200001, Money("3.5"), Amount());
  company.ws.CLOSETABLES();
  const RebuildResult r = CUESAL(company.ws, company.folder);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.created, 1);

  WinCueSal1 window(company.ws, company.folder);
  EXPECT_EQ(window.windowTitle(), "Actualizando ficheros");
  auto* apuntes = window.findChild<QProgressBar*>("P_Progres1");
  auto* cierre = window.findChild<QProgressBar*>("P_Progres2");
  ASSERT_TRUE(apuntes && cierre);
  EXPECT_EQ(apuntes->maximum(), 100);
  EXPECT_EQ(window.findChild<QLabel*>("L_Apuntes")->text(), "Apuntes");
  EXPECT_EQ(window.findChild<QLabel*>("L_Cierre")->text(), "Cierre");
  window.exec();
  EXPECT_EQ(apuntes->value(), 100);
  EXPECT_EQ(cierre->value(), 100);
}

}  // namespace
}  // namespace tolmo::accounts
