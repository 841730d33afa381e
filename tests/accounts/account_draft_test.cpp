#include "accounts/account_draft.h"

#include <gtest/gtest.h>

#include "accounts_test_support.h"

namespace tolmo::accounts {
namespace {

TEST(AccountDraftTest, SavingRefusesWhatCannotBeStored) {
  struct Case {
    const char* code;
    const char* name;
    const char* refusal;  // empty: accepted
    const char* field;
  };
  const Case cases[] = {
      {"43000001", "GARCIA", "", ""},
      {"4300001", "GARCIA", "El codigo de la cuentas no es valido", "T_CodCta"},   // seven digits
      {"", "GARCIA", "El codigo de la cuentas no es valido", "T_CodCta"},
      {"00000001", "GARCIA", "El codigo de la cuentas no es valido", "T_CodCta"},  // not a complete code
      {"430.1", "GARCIA", "El codigo de la cuentas no es valido", "T_CodCta"},     // not normalised yet
      {"43000001", "PEÑA ☃", "El caracter \"☃\" no se puede guardar", "T_Nombre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    AccountFields f;
    f.code = QString::fromUtf8(c.code);
    f.name = QString::fromUtf8(c.name);
    const AccountSaveCheck check = CheckAccountSave(f);
    EXPECT_EQ(check.refusal, QString::fromUtf8(c.refusal));
    EXPECT_EQ(check.field, QString::fromUtf8(c.field));
    if (check.refused()) {
      EXPECT_EQ(check.title, "error");
    }
  }
}

TEST(AccountDraftTest, TheCodeBoxStaysOpenUntilAnAccountIsOnScreen) {
  EXPECT_FALSE(CodeBoxOpen(false, false));
  EXPECT_FALSE(CodeBoxOpen(false, true));
  EXPECT_TRUE(CodeBoxOpen(true, false));  // nothing typed, or a code that is no account
  EXPECT_FALSE(CodeBoxOpen(true, true));
}

TEST(AccountDraftTest, WritingCreatesOrChangesTheRecordButNeverTheBalance) {
  test::Company company;
  company.AddAccount(43000001, "VIEJO", test::Money("50"));
  core::Table& t = company.Open("CUENTAS");
  t.SetOrder(1);
  AccountFields f;
  f.code = "43000001";
  f.name = "NUEVO NOMBRE";
  f.regime = 2;
  EXPECT_EQ(WriteAccount(t, f), AccountWrite::kSaved);
  f.code = "43000002";
  f.name = "OTRA";
  f.regime = -1;
  EXPECT_EQ(WriteAccount(t, f), AccountWrite::kSaved);
  ASSERT_TRUE(t.Seek(int64_t{43000001}));
  EXPECT_EQ(t.Text("NOMCTA"), "NUEVO NOMBRE");
  EXPECT_EQ(t.Number("SALDO"), test::Money("50"));
  EXPECT_EQ(t.Integer("REGIMEN"), 2);
  ASSERT_TRUE(t.Seek(int64_t{43000002}));
  EXPECT_EQ(t.Integer("REGIMEN"), -1);
}

// A value the table refuses (the window checks the texts first; another
// caller may not) leaves the account as it was: a new one is not created, an
// existing one keeps every former field, and the reason names the field.
TEST(AccountDraftTest, ARefusedFieldWritesNothingOfTheAccount) {
  struct Case {
    int64_t code;
    const char* name;
    const char* town;
    int regime;
    const char* reason;
  };
  const Case cases[] = {
      {43000001, "NUEVO", "VALÈNCIA ☃", 2, "no se puede guardar en el campo POBCTA"},  // existing account
      {43000002, "OTRA", "☃", 2, "no se puede guardar en el campo POBCTA"},             // new account
      {43000001, "NUEVO", "ALZIRA", 123456, "no cabe en el campo REGIMEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    test::Company company;
    company.AddAccount(43000001, "VIEJO", test::Money("50"));
    core::Table& t = company.Open("CUENTAS");
    t.SetOrder(1);
    AccountFields f;
    f.code = QString::number(c.code);
    f.name = QString::fromUtf8(c.name);
    f.town = QString::fromUtf8(c.town);
    f.regime = c.regime;
    EXPECT_EQ(WriteAccount(t, f), AccountWrite::kFailed);
    EXPECT_TRUE(t.last_error().contains(QString::fromUtf8(c.reason))) << t.last_error().toStdString();
    ASSERT_TRUE(t.Seek(int64_t{43000001}));
    EXPECT_EQ(t.Text("NOMCTA"), "VIEJO");
    EXPECT_EQ(t.Text("POBCTA"), "");
    EXPECT_EQ(t.Integer("REGIMEN"), -1);
    EXPECT_FALSE(t.Seek(int64_t{43000002}));
  }
}

}  // namespace
}  // namespace tolmo::accounts
