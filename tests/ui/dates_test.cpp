#include "ui/dates.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include "core/clock.h"
#include "support/values.h"

namespace tolmo::ui {
namespace {

using tolmo::test::U;

TEST(Dia, EveryFormat) {
  const QDate friday(2024, 1, 5);
  const struct {
    int format;
    const char* expected;
  } cases[] = {
      {10, "05-01-2024"},
      {8, "05-01-24"},
      {-6, "050124"},
      {11, "05-ene-2024"},
      {24, "5 de enero de 2024      "},
      {12, "vie,05-01-24"},
      {5, "05-01"},
      {6, "05-ene"},
      {61, "ene-24"},
      {9, "05-ene-24"},
      {13, "vie,05-ene-24"},
      {-10, "vie,05-ene"},
      {18, "5-enero-2024      "},
      {35, "viernes, 5 de enero de 2024        "},
      {-8, "05012024"},
      {-1008, "20240105"},
      {7, "       "},  // not a format: blanks
      {-3, "   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DIA(friday, c.format), U(c.expected)) << "format " << c.format;
  }
  EXPECT_EQ(DIA(friday), U("05-01-2024"));
  // The longest texts fill their width exactly.
  EXPECT_EQ(DIA(QDate(2026, 9, 30), 35), U("miercoles, 30 de septiembre de 2026"));
  EXPECT_EQ(DIA(QDate(2026, 9, 30), 18), U("30-septiembre-2026"));
  // A year below 1000 keeps four digits; two-digit forms keep the last two.
  EXPECT_EQ(DIA(QDate(905, 3, 2), 10), U("02-03-0905"));
  EXPECT_EQ(DIA(QDate(2000, 3, 2), 8), U("02-03-00"));
}

TEST(Dia, EmptyDateGivesBlanksOfTheFormatWidth) {
  EXPECT_EQ(DIA(QDate(), -6), U("      "));
  EXPECT_EQ(DIA(QDate(), 10), QString(10, ' '));
  EXPECT_EQ(DIA(QDate(), 35), QString(35, ' '));
  EXPECT_EQ(DIA(QDate(), -1008).size(), 1008);
}

TEST(MonthAndWeekdayNames, NumbersDatesAndOutOfRange) {
  EXPECT_EQ(MESNOM(1), U("enero     "));
  EXPECT_EQ(MESNOM(9, 4), U("sept"));
  EXPECT_EQ(MESNOM(QDate(2024, 12, 1), 0), QString());
  EXPECT_EQ(MESNOM(QDate(2024, 12, 1), 12), U("diciembre   "));
  EXPECT_EQ(MESNOM(13), QString(10, ' '));
  EXPECT_EQ(MESNOM(0, 3), U("   "));
  EXPECT_EQ(MESNOM(QDate()), QString(10, ' '));

  EXPECT_EQ(DIANOM(1), U("domingo  "));
  EXPECT_EQ(DIANOM(4, 3), U("mie"));
  EXPECT_EQ(DIANOM(7), U("sabado   "));
  EXPECT_EQ(DIANOM(8), QString(9, ' '));
  EXPECT_EQ(DIANOM(QDate(2024, 1, 5)), U("viernes  "));
  EXPECT_EQ(DIANOM(QDate(), 4), U("    "));

  // Run-time numbering (Sunday 1) to the program's (Monday 1).
  const int program_of[] = {0, 7, 1, 2, 3, 4, 5, 6, 0};
  for (int n = 0; n <= 8; ++n) EXPECT_EQ(DIANUM(n), program_of[n]) << n;
  EXPECT_EQ(DIANUM(QDate(2024, 1, 7)), 7);  // a Sunday
  EXPECT_EQ(DIASEM(QDate(2024, 1, 5)), 5);
  EXPECT_EQ(DIASEM(QDate()), 0);
  EXPECT_EQ(DIANUMNOM(1), U("lunes"));
  EXPECT_EQ(DIANUMNOM(3), U("miercoles"));
  EXPECT_EQ(DIANUMNOM(7), U("domingo"));
  EXPECT_EQ(DIANUMNOM(0), QString());
  EXPECT_EQ(DIANUMNOM(8), QString());
}

TEST(Mes, ModesAndWrapping) {
  const struct {
    int month;
    const char* expected;
  } cases[] = {{1, "Enero"}, {12, "Diciembre"}, {14, "Febrero"}, {24, "Diciembre"},
               {25, "Enero"}, {0, "ERROR"},     {-3, "ERROR"}};
  for (const auto& c : cases) EXPECT_EQ(MES(c.month), U(c.expected)) << c.month;
  EXPECT_EQ(MES(5, 3), U("Mayo      "));
  EXPECT_EQ(MES(0, 3), U("ERROR     "));
  EXPECT_EQ(MES(QDate(2024, 9, 1)), U("Septiembre"));

  const QStringList full = MonthNameList(1);
  ASSERT_EQ(full.size(), 12);
  EXPECT_EQ(full[0], U("Enero"));
  EXPECT_EQ(full[8], U("Septiembre"));
  const QStringList shorter = MonthNameList(2);
  EXPECT_EQ(shorter[7], U("Agosto"));
  EXPECT_EQ(shorter[8], U("Sept."));
  EXPECT_EQ(shorter[9], U("Octubre"));
  EXPECT_EQ(shorter[10], U("Novbre."));
  EXPECT_EQ(shorter[11], U("Dicbre."));
}

TEST(MonthArithmetic, FirstLastAndMonthsLater) {
  EXPECT_EQ(DIAINIMES(QDate(2024, 2, 15)), QDate(2024, 2, 1));
  EXPECT_EQ(DIAFINMES(QDate(2024, 2, 15)), QDate(2024, 2, 29));
  EXPECT_EQ(DIAFINMES(QDate(2023, 2, 1)), QDate(2023, 2, 28));
  EXPECT_EQ(DIAFINMES(QDate(2023, 12, 31)), QDate(2023, 12, 31));
  EXPECT_TRUE(DIAINIMES(QDate()).isNull());
  EXPECT_TRUE(DIAFINMES(QDate()).isNull());

  const struct {
    QDate from;
    int months;
    QDate expected;
  } cases[] = {
      {QDate(2024, 1, 31), 1, QDate(2024, 2, 29)},  {QDate(2023, 1, 31), 1, QDate(2023, 2, 28)},
      {QDate(2024, 3, 31), -1, QDate(2024, 2, 29)}, {QDate(2024, 12, 15), 2, QDate(2025, 2, 15)},
      {QDate(2024, 5, 10), 0, QDate(2024, 5, 10)},  {QDate(2024, 5, 10), -17, QDate(2022, 12, 10)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DIAMESMAS(c.from, c.months), c.expected) << c.from.toString().toStdString();
  }
  EXPECT_TRUE(DIAMESMAS(QDate(), 3).isNull());
}

TEST(DateTexts, DiacambiarftoAndDiacar) {
  for (const char* text : {"20100315", "2010-03-15", "2010/03/15", "2010.03.15"}) {
    EXPECT_EQ(DIACAMBIARFTO(U(text)), U("15-03-2010")) << text;
  }

  core::ScopedToday today(QDate(2024, 6, 1));
  EXPECT_EQ(DIACAR(U("15/mar/2010")), QDate(2010, 3, 15));
  EXPECT_EQ(DIACAR(U("15/mar/2010"), U("DTOS")), U("20100315"));
  EXPECT_EQ(DIACAR(U("15/mar/2010"), U("CAR")), U("15-03-2010"));
  EXPECT_EQ(DIACAR(U("15/mar/2010"), U("otro")), U("15-03-2010"));
  EXPECT_EQ(DIACAR(U("5-Sept-2010"), U("dtos")), U("20100905"));
  EXPECT_EQ(DIACAR(U("1-DICIEMBRE-75")), QDate(1975, 12, 1));  // 2-digit year window
  EXPECT_EQ(DIACAR(U("1-ene-73")), QDate(2073, 1, 1));
  EXPECT_EQ(DIACAR(U("31-feb-2010")), QDate());  // no such day
  EXPECT_EQ(DIACAR(U("15-xyz-2010")), QDate());  // no month: "00"
  EXPECT_EQ(DIACAR(U("15-xyz-2010"), U("CAR")), U("15-00-2010"));
  EXPECT_EQ(DIACAR(U("15-xyz-2010"), U("DTOS")), QString(8, ' '));
  EXPECT_EQ(DIACAR(QString()), QDate());
}

TEST(Mesdia, PaymentDays) {
  const struct {
    QDate date;
    int day1, day2;
    QDate expected;
  } cases[] = {
      {QDate(2023, 2, 28), 30, 0, QDate(2023, 2, 28)},   // 30 beyond February: its last day
      {QDate(2024, 1, 21), 5, 20, QDate(2024, 2, 5)},
      {QDate(2010, 4, 20), 31, 0, QDate(2010, 4, 30)},
      {QDate(2024, 1, 20), 5, 20, QDate(2024, 1, 20)},   // already a payment day
      {QDate(2024, 2, 10), 31, 15, QDate(2024, 2, 15)},
      {QDate(2024, 2, 16), 31, 15, QDate(2024, 2, 29)},  // leap year
      {QDate(2023, 12, 31), 31, 0, QDate(2023, 12, 31)},
      {QDate(2023, 12, 20), 10, 0, QDate(2024, 1, 10)},  // across the year
      {QDate(2024, 1, 21), 0, 40, QDate(2024, 1, 21)},   // both outside 1-31: unchanged
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MESDIA(c.date, c.day1, c.day2), c.expected)
        << c.date.toString(Qt::ISODate).toStdString() << " " << c.day1 << "/" << c.day2;
  }
  EXPECT_TRUE(MESDIA(QDate(), 5, 20).isNull());
}

TEST(Clock, TodayCanBeFixedAndRestored) {
  const QDate system = QDate::currentDate();
  {
    core::ScopedToday outer(QDate(2001, 2, 3));
    EXPECT_EQ(core::Today(), QDate(2001, 2, 3));
    {
      core::ScopedToday inner(QDate(1999, 12, 31));
      EXPECT_EQ(core::Today(), QDate(1999, 12, 31));
      // The window is 1949-2048.
      EXPECT_EQ(ExpandTwoDigitYear(49), 1949);
      EXPECT_EQ(ExpandTwoDigitYear(48), 2048);
      EXPECT_EQ(ExpandTwoDigitYear(0), 2000);
      EXPECT_EQ(ExpandTwoDigitYear(99), 1999);
    }
    EXPECT_EQ(core::Today(), QDate(2001, 2, 3));
  }
  EXPECT_GE(core::Today(), system);
  EXPECT_EQ(ExpandTwoDigitYear(2010), 2010);
}

}  // namespace
}  // namespace tolmo::ui
