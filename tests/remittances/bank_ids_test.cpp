#include "remittances/bank_ids.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/values.h"

namespace tolmo::remittances {
namespace {

using tolmo::test::A;

TEST(BankIds, TaxIdKeepsDigitsAndLettersInOrder) {
  EXPECT_EQ(IMPNIF(QStringLiteral("B-12.345.674")), QStringLiteral("B12345674"));
  EXPECT_EQ(IMPNIF(QStringLiteral(" 12345678 z ")), QStringLiteral("12345678z"));
  EXPECT_EQ(IMPNIF(QStringLiteral("--")), QString());
}

TEST(BankIds, AmountsInCentsRoundToTwoDecimals) {
  const struct {
    const char* amount;
    const char* cents;
  } cases[] = {{"1234.56", "123456"}, {"0.5", "050"}, {"0", "000"}, {"10.005", "1001"}, {"-12.345", "-1235"},
               {"1000000", "100000000"}};
  for (const auto& c : cases) EXPECT_EQ(FTONUMNOR(A(c.amount), 1), QString::fromLatin1(c.cents)) << c.amount;
}

TEST(BankIds, IbanFromStoredAccounts) {
  const struct {
    const char* stored;
    const char* iban;   // empty: refused
    const char* error;  // part of the reason
  } cases[] = {
      {"2100-0418-45-0200051332", "ES9121000418450200051332", ""},
      {" 2100 0418 45 0200051332  ", "ES9121000418450200051332", ""},
      {"00491500061234567890", "ES5200491500061234567890", ""},
      {"2100-0418-54-0200051332", "", "control"},           // own control digits swapped
      {"2100-0418-45-020005133", "", "incompleta"},         // a digit short
      {"2100-04I8-45-0200051332", "", "cifras"},            // a letter for a one
      {"", "", "sin cuenta"},
      {"ES91 2100 0418 4502 0005 1332", "ES9121000418450200051332", ""},  // typed as IBAN
      {"es9121000418450200051332", "ES9121000418450200051332", ""},
      {"ES92 2100 0418 4502 0005 1332", "", "IBAN"},        // IBAN check digits wrong
      {"ES18 2100 0418 5402 0005 1332", "", "control"},     // IBAN right, account digits wrong
      {"ES91 2100 0418 4502 0005 133", "", "IBAN"},         // short for Spain
      {"DE89370400440532013000", "DE89370400440532013000", ""},
  };
  for (const auto& c : cases) {
    const IbanResult r = IbanFromAccount(QString::fromLatin1(c.stored));
    EXPECT_EQ(r.iban, QString::fromLatin1(c.iban)) << c.stored;
    EXPECT_EQ(r.ok(), *c.iban != 0) << c.stored;
    if (*c.iban == 0) {
      EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.error))) << c.stored << " " << r.error.toStdString();
    } else {
      EXPECT_TRUE(IbanIsValid(r.iban)) << c.stored;
    }
  }
}

TEST(BankIds, CreditorIdentifierFromTaxId) {
  const struct {
    const char* tax_id;
    const char* suffix;
    const char* id;
  } cases[] = {
      {"B-12345674", "001", "ES11001B12345674"},
      {"B12345674", "000", "ES11000B12345674"},  // the business code is outside the check
      {"12345678Z", "000", "ES5800012345678Z"},
      {" - ", "000", ""},
  };
  for (const auto& c : cases) {
    const QString id = CreditorIdentifier(QString::fromLatin1(c.tax_id), QString::fromLatin1(c.suffix));
    EXPECT_EQ(id, QString::fromLatin1(c.id)) << c.tax_id;
    if (!id.isEmpty()) {
      EXPECT_TRUE(CreditorIdentifierIsValid(id)) << c.tax_id;
    }
  }
  EXPECT_FALSE(CreditorIdentifierIsValid(QStringLiteral("ES12001B12345674")));
  EXPECT_FALSE(CreditorIdentifierIsValid(QStringLiteral("ES11001B12345675")));
}

TEST(BankIds, BicShapes) {
  for (const char* ok : {"CAIXESBBXXX", "CAIXESBB", "BSCHESMM123"}) EXPECT_TRUE(BicIsValid(QString::fromLatin1(ok))) << ok;
  for (const char* bad : {"", "CAIXESB", "CAIXESBBXX", "CA1XESBBXXX", "caixesbbxxx", "CAIXES1BXXX", "CAIXESBOXXX"})
    EXPECT_FALSE(BicIsValid(QString::fromLatin1(bad))) << bad;
}

TEST(BankIds, TextsInTheSepaCharacterSet) {
  const struct {
    const char* text;
    int max;
    const char* sepa;
  } cases[] = {
      {"MUÑOZ & CÍA, S.L.", 70, "MUNOZ + CIA, S.L."},
      {"Factura nº 5 Año 2026", 70, "Factura no 5 Ano 2026"},
      {"Ça_va  ¿bien? €", 70, "Ca va bien?"},
      {"ÁÉÍÓÚÜ", 4, "AEIO"},  // cut after the accents are gone, never inside one
      {"  AB   CD  ", 3, "AB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SepaText(QString::fromUtf8(c.text), c.max), QString::fromLatin1(c.sepa)) << c.text;
}

}  // namespace
}  // namespace tolmo::remittances
