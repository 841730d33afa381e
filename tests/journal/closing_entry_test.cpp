#include "journal/closing_entry.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "journal/asicie_window.h"
#include "ui/scripted_dialogs.h"
#include "year_end_fixture.h"

namespace tolmo::journal {
namespace {

using tolmo::test::A;
using year_end::Line;

// "R 60000000 0.00 500.00": entry (R regularisation, C closing), code, debit, credit.
std::vector<std::string> Described(const std::vector<ClosingRow>& rows) {
  std::vector<std::string> out;
  for (const ClosingRow& r : rows)
    out.push_back(std::string(ClosingRowEntry(r) == kRegularisationEntry ? "R " : "C ") +
                  std::to_string(r.account) + " " + r.debit.ToString(2) + " " + r.credit.ToString(2));
  return out;
}

PeriodTotalsRow T(int64_t code, const char* brought_forward, const char* debit, const char* credit) {
  return {code, QStringLiteral("Cuenta %1").arg(code), A(brought_forward), A(debit), A(credit)};
}

struct ClosingCase {
  const char* name;
  std::vector<PeriodTotalsRow> totals;
  std::vector<std::string> rows;
};

TEST(ClosingRowsTest, Cases) {
  const ClosingCase cases[] = {
      {"expenses 500 and income 800: profit 300",
       {T(57000000, "0", "800", "500"), T(60000000, "0", "500", "0"), T(70000000, "0", "0", "800")},
       {"R 60000000 0.00 500.00", "R 70000000 800.00 0.00", "R 12900000 0.00 300.00", "C 12900000 300.00 0.00",
        "C 57000000 0.00 300.00"}},
      {"a loss of 200 is debited to 12900000",
       {T(57000000, "0", "0", "200"), T(62000000, "0", "200", "0")},
       {"R 62000000 0.00 200.00", "R 12900000 200.00 0.00", "C 12900000 0.00 200.00", "C 57000000 200.00 0.00"}},
      {"no income or expense: zero lines on 12900000",
       {T(10000000, "-100", "0", "0"), T(57000000, "100", "0", "0"), T(60000000, "0", "40", "40")},
       {"R 12900000 0.00 0.00", "C 10000000 100.00 0.00", "C 12900000 0.00 0.00", "C 57000000 0.00 100.00"}},
      {"12900000 with a credit balance of 1000 and a profit of 300: one debit of 1300",
       {T(12900000, "-1000", "0", "0"), T(57000000, "1000", "300", "0"), T(70000000, "0", "0", "300")},
       {"R 70000000 300.00 0.00", "R 12900000 0.00 300.00", "C 12900000 1300.00 0.00", "C 57000000 0.00 1300.00"}},
      {"debits exceeding credits by 10 close on 55559999",
       {T(57000000, "0", "110", "0"), T(70000000, "0", "0", "100")},
       {"R 70000000 100.00 0.00", "R 12900000 0.00 100.00", "C 12900000 100.00 0.00", "C 57000000 0.00 110.00",
        "C 55559999 10.00 0.00"}},
      {"credits exceeding debits by 0.005 close on 55559999 too",
       {T(57000000, "0", "0", "0.005")},
       {"R 12900000 0.00 0.00", "C 12900000 0.00 0.00", "C 57000000 0.01 0.00", "C 55559999 0.00 0.01"}},
  };
  for (const ClosingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ClosingRow> rows = ComputeClosingRows(c.totals);
    EXPECT_EQ(Described(rows), c.rows);
    // Both entries balance, the imbalance line included.
    Amount sum[2];
    for (const ClosingRow& r : rows) sum[ClosingRowEntry(r) == kClosingEntry] += r.debit - r.credit;
    EXPECT_TRUE(sum[0].IsZero());
    EXPECT_TRUE(sum[1].IsZero());
  }
}

TEST(ClosingRowsTest, TextsAndNames) {
  const std::vector<ClosingRow> rows =
      ComputeClosingRows({T(57000000, "0", "10", "0"), T(70000000, "0", "0", "5")});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].entry_text, "Asiento de Regularizacion");
  EXPECT_EQ(rows[0].name, "Cuenta 70000000");
  EXPECT_EQ(rows[1].name, "Perdidas y ganancias");
  EXPECT_EQ(rows[2].entry_text, "Asiento de Cierre");
  EXPECT_EQ(rows[4].account, 55559999);
  EXPECT_EQ(rows[4].name, "Asiento de Cierre DESCUADRE");
}

class ClosingEntryTest : public year_end::YearEndFixture {
 protected:
  void SetUp() override {
    YearEndFixture::SetUp();
    Account(57000000, "Caja");
    Account(60000000, "Compras");
    Account(70000000, "Ventas");
    Post(QDate(2024, 3, 1), {{60000000, "500", "0"}, {57000000, "0", "500"}});
    Post(QDate(2024, 6, 1), {{57000000, "800", "0"}, {70000000, "0", "800"}});
    // Not of this year: left out of the totals.
    Post(QDate(2025, 1, 2), {{57000000, "1", "0"}, {70000000, "0", "1"}});
  }

  std::vector<ClosingRow> Compute() {
    ClosingComputation c = ComputeClosingEntries(ws, QString(), session.DMA, session.DMA2);
    EXPECT_TRUE(c.ok) << c.message.toStdString();
    return c.rows;
  }
};

TEST_F(ClosingEntryTest, PostingTwiceReplacesAndLeavesBalancesAndOtherEntries) {
  const int64_t own = Post(QDate(2024, 12, 31), {{57000000, "7", "0"}, {70000000, "0", "7"}}, JournalTable::kCierre);
  ASSERT_EQ(own, kFirstClosingTableEntry);
  const std::map<int64_t, Amount> before = Figures();
  const std::vector<ClosingRow> rows = Compute();
  EXPECT_EQ(Described(rows),
            (std::vector<std::string>{"R 60000000 0.00 500.00", "R 70000000 800.00 0.00", "R 12900000 0.00 300.00",
                                      "C 12900000 300.00 0.00", "C 57000000 0.00 300.00"}));
  for (int run = 0; run < 2; ++run) {
    const ClosingPostResult r = PostClosingEntries(ws, QString(), QDate(2024, 12, 31), 1, rows);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.lines_written, 5);
  }
  std::vector<std::string> stored;
  for (const auto& l : Lines("CIERRE"))
    stored.push_back(std::to_string(l.nasi) + "/" + std::to_string(l.apu) + " " + std::to_string(l.code) + " " +
                     l.debit.ToString(2) + " " + l.credit.ToString(2) + " " + l.text.toStdString());
  EXPECT_EQ(stored, (std::vector<std::string>{
                        "999001/1 57000000 7.00 0.00 Apunte", "999001/2 70000000 0.00 7.00 Apunte",
                        "999997/1 60000000 0.00 500.00 Asiento de Regularizacion",
                        "999997/2 70000000 800.00 0.00 Asiento de Regularizacion",
                        "999997/3 12900000 0.00 300.00 Asiento de Regularizacion",
                        "999998/1 12900000 300.00 0.00 Asiento de Cierre",
                        "999998/2 57000000 0.00 300.00 Asiento de Cierre"}));
  for (const auto& l : Lines("CIERRE")) EXPECT_EQ(l.date, QDate(2024, 12, 31));
  EXPECT_EQ(Figures(), before);
}

TEST_F(ClosingEntryTest, NothingToPostKeepsTheEarlierEntries) {
  ASSERT_TRUE(PostClosingEntries(ws, QString(), QDate(2024, 12, 31), 1, Compute()).ok);
  const size_t stored = Lines("CIERRE").size();
  const ClosingPostResult r = PostClosingEntries(ws, QString(), QDate(2024, 12, 31), 1, {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Lines("CIERRE").size(), stored);
}

TEST_F(ClosingEntryTest, WindowRefusesAnEmptyGridThenPostsOnce) {
  ui::ScriptedDialogs dialogs;
  dialogs.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  ui::ScopedDialogs installed(dialogs);
  AsicieWindow window(session, ws);
  EXPECT_EQ(window.windowTitle(), "Asiento de cierre automatico");
  auto* post = window.findChild<QPushButton*>("Bt_Contabilizar");
  auto* grid = window.findChild<QTableWidget*>("GR_Cierre");
  ASSERT_NE(post, nullptr);
  ASSERT_NE(grid, nullptr);

  dialogs.ExpectMessage(ui::MessageKind::kStop, ui::TextMatch::Containing("Calcular"));
  post->click();
  EXPECT_TRUE(Lines("CIERRE").empty());

  window.findChild<QPushButton*>("Bt_Calcular")->click();
  EXPECT_EQ(grid->rowCount(), 5);
  EXPECT_EQ(grid->item(2, 0)->text(), "12900000");
  EXPECT_EQ(grid->item(2, 2)->text(), "Asiento de Regularizacion");

  for (int run = 0; run < 2; ++run) {
    dialogs.ExpectQuestion("Desea hacer el asiento de regulacion y cierre", true);
    dialogs.ExpectMessage(ui::MessageKind::kInfo, "Se ha realizado el asiento de regulacion y cierre con exito");
    post->click();
  }
  EXPECT_EQ(Lines("CIERRE").size(), 5u);

  // "No" writes nothing.
  dialogs.ExpectQuestion("Desea hacer el asiento de regulacion y cierre", false);
  EXPECT_FALSE(window.Post());
  EXPECT_TRUE(dialogs.ok());
}

}  // namespace
}  // namespace tolmo::journal
