// A company's whole year end: a year of postings, its closing entries, the
// next year opened and the balances carried into it.
#include <gtest/gtest.h>

#include "core/new_year.h"
#include "journal/closing_entry.h"
#include "journal/opening_balances.h"
#include "year_end_fixture.h"

namespace tolmo::journal {
namespace {

using tolmo::test::A;

class YearCycleTest : public year_end::YearEndFixture {
 protected:
  // Final balances (brought forward + debit - credit) of a trial balance,
  // accounts whose balance is 0 left out.
  std::map<int64_t, Amount> TrialBalance(const QString& folder, QDate from, QDate to, PeriodMode mode,
                                         bool opening_column = false) {
    PeriodTotalsRequest r;
    r.folder = folder;
    r.from_date = from;
    r.to_date = to;
    r.mode = mode;
    PeriodTotalsResult totals = FIC_CIERRE(ws, r);
    EXPECT_TRUE(totals.ok) << totals.message.toStdString();
    ws.CLOSETABLES();
    std::map<int64_t, Amount> out;
    for (const PeriodTotalsRow& row : totals.rows) {
      const Amount b = opening_column ? row.brought_forward : row.balance();
      if (!b.IsZero()) out[row.code] = b;
    }
    return out;
  }
};

TEST_F(YearCycleTest, TheNextYearOpensWithTheClosingTrialBalance) {
  for (const auto& [code, name] : std::map<int64_t, QString>{{10000000, "Capital"},
                                                              {12900000, "Resultado"},
                                                              {40000000, "Proveedor"},
                                                              {43000000, "Cliente"},
                                                              {57200000, "Banco"},
                                                              {60000000, "Compras"},
                                                              {62800000, "Suministros"},
                                                              {70000000, "Ventas"}})
    Account(code, name);
  // The year's own opening entry, with a result brought forward.
  Post(QDate(2024, 1, 1), {{57200000, "5000", "0"}, {10000000, "0", "4000"}, {12900000, "0", "1000"}});
  Post(QDate(2024, 2, 10), {{60000000, "1200.25", "0"}, {40000000, "0", "1200.25"}});
  Post(QDate(2024, 3, 15), {{43000000, "3000", "0"}, {70000000, "0", "3000"}});
  Post(QDate(2024, 4, 1), {{62800000, "149.9", "0"}, {57200000, "0", "149.9"}});
  Post(QDate(2024, 6, 30), {{57200000, "2500", "0"}, {43000000, "0", "2500"}});
  Post(QDate(2024, 9, 1), {{40000000, "1200.25", "0"}, {57200000, "0", "1200.25"}});

  // Closing.
  ClosingComputation closing = ComputeClosingEntries(ws, QString(), session.DMA, session.DMA2);
  ASSERT_TRUE(closing.ok);
  ASSERT_TRUE(PostClosingEntries(ws, QString(), session.DMA2, session.NUMEMP, closing.rows).ok);
  const std::map<int64_t, Amount> closing_balance =
      TrialBalance(session.RUTAEMPRESA, session.DMA, session.DMA2, PeriodMode::kWithYearEnd);
  // Income and expenses are closed into 12900000: 1000 brought forward + 1649.85 profit.
  EXPECT_EQ(closing_balance.count(60000000), 0u);
  EXPECT_EQ(closing_balance.count(70000000), 0u);
  EXPECT_EQ(closing_balance.at(12900000), A("-2649.85"));
  // The closing entry brings everything to zero.
  EXPECT_TRUE(TrialBalance(session.RUTAEMPRESA, session.DMA, session.DMA2, PeriodMode::kWithClosingEntry).empty());

  // The next year.
  QString refusal;
  const auto plan = core::PlanNewYear(session, ws, &refusal);
  ASSERT_TRUE(plan) << refusal.toStdString();
  ASSERT_TRUE(core::OpenNewYear(session, ws, *plan).ok);
  const auto next = FindNextYear(session, ws, &refusal);
  ASSERT_TRUE(next) << refusal.toStdString();

  for (int run = 0; run < 2; ++run) {
    const TransferResult r = TransferOpeningBalances(session, ws, *next);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(r.differences.empty());
    EXPECT_EQ(r.lines_written, static_cast<int>(closing_balance.size()));

    // The next year's opening column is the old year's closing trial balance.
    EXPECT_EQ(TrialBalance(next->folder, QDate(2025, 1, 1), QDate(2025, 12, 31), PeriodMode::kJournal, true),
              closing_balance);
    // One opening entry, and the balances as after a single run.
    int opening_lines = 0;
    for (const auto& l : Lines("APUNTES", next->folder)) {
      EXPECT_EQ(l.nasi, kOpeningEntry);
      EXPECT_EQ(l.date, QDate(2025, 1, 1));
      ++opening_lines;
    }
    EXPECT_EQ(opening_lines, static_cast<int>(closing_balance.size()));
    std::map<int64_t, Amount> saldo;
    for (const auto& [code, value] : Figures(next->folder))
      if (!value.IsZero()) saldo[code] = value;
    EXPECT_EQ(saldo, closing_balance);
  }
  // The old year's balances are those of its journal.
  EXPECT_EQ(Figures().at(57200000), A("6149.85"));
}

}  // namespace
}  // namespace tolmo::journal
