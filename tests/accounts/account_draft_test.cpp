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
    if (check.refused()) EXPECT_EQ(check.title, "error");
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

}  // namespace
}  // namespace tolmo::accounts
