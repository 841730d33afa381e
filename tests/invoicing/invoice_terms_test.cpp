#include "invoicing/invoice_terms.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/values.h"

namespace tolmo::invoicing {
namespace {

using tolmo::test::A;
using tolmo::test::D;

TEST(PaymentCodeTest, Descriptions) {
  struct Case {
    int64_t code;
    const char* text;
  } cases[] = {
      {0, "Contado"},                      // cash
      {30, "Giro"},                        // read from the left: d1 = 3, d2 = 0
      {300, "Giro"},
      {2000, "Transferencia"},             // no instalments: the name alone
      {2232, "Transferencia 45,75 dias"},
      {1300, "Reposicion 0,0,0 dias"},
      {1130, "Reposicion 45 dias"},
      {412, "Talon 30 dias"},              // read as 4120
      {9000, "ERROR"},
      {9100, "ERROR 0 dias"},
      {23, "Transferencia 0,0,0 dias"},    // read as 2300
  };
  for (const auto& c : cases) EXPECT_EQ(VENCI1(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(PaymentCodeTest, DueDates) {
  struct Case {
    int64_t code;
    QDate invoice;
    int day1, day2, n;
    QDate due;
  } cases[] = {
      {1130, D(15, 1, 2024), 10, 25, 1, D(10, 3, 2024)},  // the worked example
      {1130, D(15, 1, 2024), 0, 0, 1, D(29, 2, 2024)},    // same without payment days
      {2232, D(15, 1, 2024), 0, 0, 1, D(29, 2, 2024)},
      {2232, D(15, 1, 2024), 0, 0, 2, D(30, 3, 2024)},
      {1120, D(15, 1, 2023), 31, 0, 1, D(28, 2, 2023)},   // day 31 in a short February
      {1120, D(15, 1, 2024), 31, 0, 1, D(29, 2, 2024)},   // ... and in a leap year
      {1120, D(15, 1, 2024), 0, 31, 1, D(29, 2, 2024)},   // the day in either place
      {0, D(20, 5, 2024), 0, 0, 1, D(20, 5, 2024)},       // cash falls on the invoice date
      {0, D(20, 5, 2024), 5, 0, 1, D(5, 6, 2024)},        // ... or the next payment day
  };
  for (const auto& c : cases)
    EXPECT_EQ(VENCI2(c.code, c.invoice, c.day1, c.day2, c.n), c.due)
        << c.code << " " << c.day1 << "/" << c.day2 << " n=" << c.n;
  EXPECT_FALSE(VENCI2(2232, QDate(), 0, 0, 1).isValid());
}

TEST(PaymentCodeTest, InstalmentsAddUp) {
  struct Case {
    int64_t code;
    const char* amount;
    int year;
    std::vector<const char*> parts;
  } cases[] = {
      {1300, "100", 2024, {"33.33", "33.33", "33.34"}},
      {1300, "100", 2001, {"33", "33", "34"}},   // pesetas: no decimals
      {2232, "121", 2024, {"60.5", "60.5"}},
      {2000, "121", 2024, {}},                   // no instalments: nothing to divide
      {1300, "-100", 2024, {"-33.33", "-33.33", "-33.34"}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.parts.size(); ++i)
      EXPECT_EQ(VENCI3(c.code, A(c.amount), static_cast<int>(i) + 1, c.year), A(c.parts[i]))
          << c.code << " " << c.amount << " n=" << i + 1;
    // Beyond the last instalment (and for a code without any): 0.
    EXPECT_EQ(VENCI3(c.code, A(c.amount), static_cast<int>(c.parts.size()) + 1, c.year), Amount());
    EXPECT_EQ(VENCI3(c.code, A(c.amount), 0, c.year), Amount());
  }
}

TEST(PaymentCodeTest, FittedDescriptions) {
  struct Case {
    QString text;
    int width;
    const char* fitted;
  } cases[] = {
      {"Contado Leasing", 8, "Cont Le+"},
      {"Transferencia 45,75 dias", 30, "Transferencia 45,75 dias      "},
      {"Transferencia 45,75 dias", 20, "Transferencia 45,75 "},
      {"Transferencia 45,75 dias", 10, "Tran 45,75"},
      {"Transferencia 45,75 dias", 8, "Tran 45+"},
      {"Transferencia", 5, "Trans"},   // no blank, no point: cut to the width
      {"Cont.Leasing", 6, "Cont.+"},
  };
  for (const auto& c : cases) EXPECT_EQ(VENCI_NC(c.text, c.width), QString(c.fitted)) << c.text.toStdString();
  EXPECT_EQ(VENCI_NC(7000, 8), QString("Cont Le+"));
  EXPECT_EQ(VENCI_NC(0).size(), 900);
}

TEST(PaymentCodeTest, Schedules) {
  struct Row {
    const char* amount;
    int days;
    QDate due;
  };
  struct Case {
    int64_t code;
    const char* on_account;
    const char* total;
    int day1, day2;
    std::vector<Row> rows;
  } cases[] = {
      {0, "0", "121", 0, 0, {{"121", 0, D(15, 1, 2024)}}},
      {0, "21", "121", 0, 0, {{"21", 0, D(15, 1, 2024)}, {"100", 0, D(15, 1, 2024)}}},
      {2000, "0", "121", 0, 0, {{"121", 0, D(15, 1, 2024)}}},
      {2232, "21", "121", 0, 0,
       {{"21", 0, D(15, 1, 2024)}, {"50", 45, D(29, 2, 2024)}, {"50", 75, D(30, 3, 2024)}}},
      {1130, "0", "100", 10, 25, {{"100", 55, D(10, 3, 2024)}}},
  };
  for (const auto& c : cases) {
    const auto rows = InvoiceSchedule(c.code, D(15, 1, 2024), c.day1, c.day2, A(c.on_account),
                                      A(c.total), 2024);
    ASSERT_EQ(rows.size(), c.rows.size()) << c.code;
    Amount sum;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].position, static_cast<int>(i) + 1);
      EXPECT_EQ(rows[i].amount, A(c.rows[i].amount)) << c.code << " row " << i;
      EXPECT_EQ(rows[i].days, c.rows[i].days) << c.code << " row " << i;
      EXPECT_EQ(rows[i].due, c.rows[i].due) << c.code << " row " << i;
      sum += rows[i].amount;
    }
    EXPECT_EQ(sum, A(c.total));
  }
}

TEST(PaymentCodeTest, PaymentDaysAndReceivedDueDays) {
  EXPECT_EQ(PaymentDaysFromText("1025").day1, 10);
  EXPECT_EQ(PaymentDaysFromText("1025").day2, 25);
  EXPECT_EQ(PaymentDaysFromText("0000").day1, 0);
  EXPECT_EQ(PaymentDaysFromText("  ").day2, 0);
  EXPECT_EQ(PaymentDaysText(5, 20), QString("0520"));
  EXPECT_EQ(PaymentDaysText(0, 0), QString("0000"));
  EXPECT_EQ(ReceivedDueDaysText({30, 60}), QString("Vto.30,60 dias"));
  EXPECT_EQ(ReceivedDueDaysText({}), QString("Contado"));
}

TEST(PaymentCodeTest, DialogOptions) {
  using O = std::array<int, 4>;
  EXPECT_EQ(PaymentCodeOptions(2232), (O{2, 2, 3, 2}));
  EXPECT_EQ(PaymentCodeOptions(30), (O{3, 0, 0, 0}));
  EXPECT_EQ(PaymentCodeOptions(9100), (O{0, 1, 0, 0}));  // "ERROR" back to "Contado"
  EXPECT_EQ(PaymentCodeOptions(1800), (O{1, 0, 0, 0}));  // 8 instalments: no such option
  EXPECT_EQ(PaymentCodeFromOptions(O{2, 2, 3, 2}), 2232);
  EXPECT_EQ(PaymentCodeFromOptions(O{0, 2, 3, 2}), 0);   // cash whatever the rest
  EXPECT_EQ(PaymentCodeFromOptions(O{3, 0, 0, 0}), 3000);
}

TEST(RegimeTest, NamesAndLists) {
  EXPECT_EQ(REGIVAEMI(0), QString("Devengado en Regimen General").leftJustified(35));
  EXPECT_EQ(REGIVAEMI(4).trimmed(), QString("Devengado inversion sujeto pasivo"));
  EXPECT_EQ(REGIVAEMI(5), QString("Error"));
  EXPECT_EQ(REGIVAEMI(-1), QString("Error"));
  EXPECT_EQ(REGIVAREC(5).trimmed(), QString("Deducible inversion sujeto pasivo"));
  EXPECT_EQ(REGIVAREC(6), QString("Error"));
  EXPECT_EQ(REGIVAEMI().size(), 5);
  EXPECT_EQ(REGIVAREC().size(), 6);
  EXPECT_EQ(REGIVAREC().at(2), REGIVAREC(2));
  for (const QString& n : REGIVAREC()) EXPECT_EQ(n.size(), 35);
}

TEST(CurrencyTest, Helpers) {
  EXPECT_EQ(MDA_NOM1(2002), QString("EURO"));
  EXPECT_EQ(MDA_NOM1(2001), QString("PTAS"));
  EXPECT_EQ(MDA_NOM2(2024), QString("EUROS  "));
  EXPECT_EQ(MDA_NOM2(1999), QString("PESETAS"));
  EXPECT_EQ(MDA_DEC(2001), 0);
  EXPECT_EQ(MDA_DEC(2002, 1), 3);
  EXPECT_EQ(MDA_SIDEC(2001), 0);
  EXPECT_EQ(MDA_SIDEC(2002), 1);

  struct Case {
    Amount got;
    const char* want;
  } cases[] = {
      {PTA_EURO(A("1000"), 2024), "6.01"},
      {PTA_EURO(A("1000"), 2024, 2), "6.0101"},
      {PTA_EURO(A("1000"), 2001), "6"},
      {PTA_EURO(A("-1000"), 2024), "-6.01"},
      {EURO_PTA(A("6.01")), "1000"},       // 999.97986
      {EURO_PTA(A("1")), "166"},
      {MDA_PTA(A("1"), 2024, 1), "166.4"},
      {MDA_PTA(A("1"), 2001, 1), "1"},     // already pesetas
      {MDA_EURO(A("1000"), 2001, 2024), "6.01"},
      {MDA_EURO(A("1000"), 2024, 2024), "1000"},
      {MDA_PASAR(A("1000"), 2001, 2024), "6.01"},   // a peseta year seen from a euro year
      {MDA_PASAR(A("6.01"), 2024, 2001), "1000"},   // a euro year seen from a peseta year
      {MDA_PASAR(A("12.5"), 2024, 2024), "12.5"},
      // Exact: 9.999 x 0.05 / 100 = 0.0049995 rounds to 0.00, not through 0.005.
      {MulDivRounded(A("9.999"), A("0.05"), A("100"), 2), "0"},
      {MulDivRounded(A("100"), A("21"), A("100"), 2), "21"},
      {MulDivRounded(A("-0.5"), A("1"), A("1"), 0), "-1"},
      {MulDivRounded(A("5"), A("1"), A("0"), 2), "0"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].got, A(cases[i].want)) << "case " << i << ": " << cases[i].got.ToString(6);
}

}  // namespace
}  // namespace tolmo::invoicing
