#include <gtest/gtest.h>

#include "reports/amount_edit.h"
#include "reports/amount_format.h"
#include "reports/column_letters.h"
#include "reports_test_support.h"

namespace tolmo::reports {
namespace {

Decimal D(const char* text) { return *Decimal::Parse(text); }

struct MilCase {
  const char* amount;
  int width;
  int decimals;
  const char* expected;
};

TEST(MilTest, FormatsDropsAndScalesAsTheTableSays) {
  const MilCase cases[] = {
      {"1234567.891", 15, 2, "   1.234.567,89"},
      {"-1234.5", 10, 2, " -1.234,50"},
      {"0.5", 6, 2, "  0,50"},
      {"1234", 15, 0, "          1.234"},
      // Decimals dropped so the grouped whole part fits.
      {"1234567.891", 10, 2, " 1.234.568"},
      // Scaled by thousands.
      {"123456789.12", 8, 2, "123.457M"},
      {"123456789", 6, 0, " 123M2"},
      {"12345", 4, 0, " 12M"},
      {"1234567", 4, 0, "****"},
      // No minus sign for an amount that rounds to zero.
      {"-0.004", 8, 2, "    0,00"},
      {"-0.005", 8, 2, "   -0,01"},
      // Half away from zero.
      {"2.345", 8, 2, "    2,35"},
      {"-2.345", 8, 2, "   -2,35"},
      // Thousands points removed when only that makes it fit.
      {"1234567", 7, 0, "1234567"},
      // One decimal kept when that is what fits.
      {"1234567.25", 11, 2, "1.234.567,3"},
      {"-0.5", 8, 2, "   -0,50"},
      {"0", 6, 2, "  0,00"},
      {"999", 3, 0, "999"},
      {"1000", 3, 0, "***"},
      {"5", 0, 2, ""},
  };
  for (const MilCase& c : cases) {
    EXPECT_EQ(MIL(D(c.amount), c.width, c.decimals), QString::fromLatin1(c.expected))
        << c.amount << " w" << c.width << " d" << c.decimals;
    if (c.width > 0) {
      EXPECT_EQ(MIL(D(c.amount), c.width, c.decimals).size(), c.width);
    }
  }
}

TEST(MilTest, PuntosGroupsDigitsWithTheSignOfTheSource) {
  EXPECT_EQ(MIL_PUNTOS(int64_t{123}, D("1")), QStringLiteral("123"));
  EXPECT_EQ(MIL_PUNTOS(int64_t{1234}, D("1")), QStringLiteral("1.234"));
  EXPECT_EQ(MIL_PUNTOS(int64_t{-1234567}, D("-1")), QStringLiteral("-1.234.567"));
  EXPECT_EQ(MIL_PUNTOS(int64_t{0}, D("-0.4")), QStringLiteral("-0"));
  EXPECT_EQ(MIL_PUNTOS(int64_t{-5}, D("0")), QStringLiteral("5"));
}

TEST(MilTest, QuitarReadsSpanishNumbers) {
  EXPECT_EQ(MILQUITAR(QStringLiteral("1.234,56")), D("1234.56"));
  EXPECT_EQ(MILQUITAR(QStringLiteral("  -1.234.567,5 ")), D("-1234567.5"));
  EXPECT_EQ(MILQUITAR(QStringLiteral("12")), D("12"));
  EXPECT_EQ(MILQUITAR(QStringLiteral("12,5 EUR")), D("12.5"));
  EXPECT_EQ(MILQUITAR(QStringLiteral("abc")), Decimal());
  EXPECT_EQ(MILQUITAR(QString()), Decimal());
  // What MIL writes reads back.
  EXPECT_EQ(MILQUITAR(MIL(D("-9876543.21"), 15, 2)), D("-9876543.21"));
}

TEST(AmountMaskTest, ShowsAndReadsTheEuropeanForm) {
  const AmountMask mask = AmountMask::Parse(QStringLiteral("9,999,999,999.99 "));
  EXPECT_EQ(mask.integer_digits, 10);
  EXPECT_EQ(mask.decimals, 2);
  EXPECT_EQ(AmountMask::Parse(QStringLiteral("99,999,999,999.99 ")).integer_digits, 11);
  EXPECT_EQ(AmountMask::Parse(QStringLiteral("9,999,999")).decimals, 0);

  EXPECT_EQ(MaskedAmountText(D("1234.5"), mask), QStringLiteral("1.234,50"));
  EXPECT_EQ(MaskedAmountText(D("-0.004"), mask), QStringLiteral("0,00"));
  EXPECT_EQ(MaskedAmountText(D("9999999999.99"), mask), QStringLiteral("9.999.999.999,99"));
  EXPECT_EQ(MaskedAmountText(D("10000000000"), mask), QString(16, QLatin1Char('*')));

  EXPECT_EQ(MaskedAmountValue(QStringLiteral("1.234,56"), mask), D("1234.56"));
  EXPECT_EQ(MaskedAmountValue(QStringLiteral("-1234,5"), mask), D("-1234.5"));
  EXPECT_EQ(MaskedAmountValue(QStringLiteral("  "), mask), Decimal());
  EXPECT_EQ(MaskedAmountValue(QStringLiteral("0009999999999"), mask), D("9999999999"));
  EXPECT_FALSE(MaskedAmountValue(QStringLiteral("12345678901"), mask));  // 11 digits
  EXPECT_FALSE(MaskedAmountValue(QStringLiteral("1,234"), mask));        // 3 decimals
  EXPECT_FALSE(MaskedAmountValue(QStringLiteral("1,2,3"), mask));
  EXPECT_FALSE(MaskedAmountValue(QStringLiteral("12a"), mask));
}

TEST(AmountMaskTest, BoxAndGridColumnKeepExactValues) {
  AmountEdit edit;
  int pos = 0;
  QString typing = QStringLiteral("-");
  EXPECT_EQ(edit.validator()->validate(typing, pos), QValidator::Intermediate);
  typing = QStringLiteral("12x");
  EXPECT_EQ(edit.validator()->validate(typing, pos), QValidator::Invalid);
  typing = QStringLiteral("1,234");
  EXPECT_EQ(edit.validator()->validate(typing, pos), QValidator::Invalid);
  edit.setText(QStringLiteral("1234,1"));
  emit edit.editingFinished();
  EXPECT_EQ(edit.text(), QStringLiteral("1.234,10"));
  EXPECT_EQ(edit.value(), D("1234.1"));
  edit.setValue(D("-0.1"));
  EXPECT_EQ(edit.text(), QStringLiteral("-0,10"));

  AmountDelegate column;
  EXPECT_EQ(column.displayText(QStringLiteral("-1234567.5"), QLocale()), QStringLiteral("-1.234.567,50"));
  EXPECT_EQ(column.displayText(QString(), QLocale()), QString());
}

TEST(ColumnLettersTest, NumbersAndLettersBothWays) {
  const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"}, {52, "AZ"},
                                               {53, "BA"}, {676, "YZ"}, {702, "ZZ"}, {703, "AAA"}};
  for (const auto& [n, letters] : cases) {
    EXPECT_EQ(LETRAEXCEL(n), QString::fromLatin1(letters)) << n;
    EXPECT_EQ(LETRAEXCELN(QString::fromLatin1(letters)), n) << letters;
  }
  EXPECT_EQ(LETRAEXCEL(0), QString());
  EXPECT_EQ(LETRAEXCELN(QStringLiteral("az12")), 52);
  EXPECT_EQ(LETRAEXCELN(QStringLiteral("12")), 0);
}

}  // namespace
}  // namespace tolmo::reports
