#include "ui/bank_accounts.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include "ui/dialogs.h"
#include "ui/scripted_dialogs.h"

namespace tolmo::ui {
namespace {

// A published example account: entity 2100, office 0418, check digits 45.
const QString kGood = QStringLiteral("21000418450200051332");

TEST(CtaBanTolmo, Forms) {
  const QString spaced = QStringLiteral("2100 0001 01 0123456789");
  const struct {
    int form;
    const char* expected;
  } cases[] = {
      {24, "2100-0001-01-0123456789"},
      {2, "2100-0001-01-0123456789"},
      {30, " 2100-0001 -01-0123456789     "},
      {3, " 2100-0001 -01-0123456789     "},
      {20, "21000001010123456789"},
      {1, "21000001010123456789"},
      {22, "21000001010123456789  "},
      {8, "21000001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CTA_BAN_TOLMO(spaced, c.form), QString::fromLatin1(c.expected)) << "form " << c.form;
  }
  EXPECT_EQ(CTA_BAN_TOLMO(spaced), CTA_BAN_TOLMO(spaced, 20));
  // Short texts are right-aligned; long ones keep their first 20 characters.
  EXPECT_EQ(CTA_BAN_TOLMO(QStringLiteral("12-34")), QStringLiteral("                1234"));
  EXPECT_EQ(CTA_BAN_TOLMO(kGood + QStringLiteral("99")), kGood);
  EXPECT_EQ(CTA_BAN_TOLMO(QString(), 24), QStringLiteral("    -    -  -          "));
}

TEST(CtaBan, CheckMode) {
  const struct {
    const char* text;
    bool correct;
  } cases[] = {
      {"21000418450200051332", true},
      {"2100-0418-45-0200051332", true},
      {" 2100-0418 -45-0200051332     ", true},
      {"21000418460200051332", false},  // one check digit changed
      {"21000418540200051332", false},  // check digits swapped
      {"", true},
      {"   -  - ", true},
      {"2100041845020005133", false},  // 19 digits
      {"12", false},
      {"2100041845020005133A", false},  // a letter counts as 0
      {"21000001010123456789", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BankAccountIsCorrect(QString::fromLatin1(c.text)), c.correct) << c.text;
  }
}

TEST(CtaBan, CompleteModeKeepsTheFormOfTheText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      // 23-character text: 20 digits, corrected, and three blanks.
      {"2100-0418-99-0200051332", "21000418450200051332   "},
      {"21000418990200051332", "21000418450200051332"},
      {" 2100-0418 -99-0200051332     ", " 2100-0418 -45-0200051332     "},
      // A longer text: the 20 characters filled with blanks to its length.
      {"12345678901234567890  ", "12345678061234567890  "},
      // Incomplete (the check-digit part left blank: 18 digits no longer at
      // their places): unchanged, in the form of the text's length.
      {"1234-5678- -0123456789", "  123456780123456789  "},
      // Shorter than 20: returned as typed, nothing is cut away.
      {"12 34", "12 34"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CTA_BAN(QString::fromLatin1(c.text), 2), QString::fromLatin1(c.expected)) << c.text;
  }
}

TEST(CtaBan, ShowModeTellsAWrongAccountAndStillReturnsIt) {
  ScriptedDialogs dialogs;
  ScopedDialogs installed(dialogs);
  dialogs.ExpectMessage(MessageKind::kStop, "Cuenta Bancaria Erronea").Title("error");
  EXPECT_EQ(CTA_BAN(QStringLiteral("21000418990200051332")), kGood);
  // Right and empty accounts say nothing.
  EXPECT_EQ(CTA_BAN(kGood, 0), kGood);
  EXPECT_EQ(CTA_BAN(QString(), 0), QString());
  EXPECT_TRUE(dialogs.ok()) << dialogs.failures().join('\n').toStdString();
}

}  // namespace
}  // namespace tolmo::ui
