#include "accounts/account_master.h"

#include <gtest/gtest.h>

#include "accounts/chart_template.h"
#include "accounts_test_support.h"

namespace tolmo::accounts {
namespace {

using test::Company;
using test::Money;

TEST(AccountCodes, TypedCodesAndTheirValues) {
  struct Case {
    const char* typed;
    int64_t code;         // PCODCTA1
    const char* shown;    // PCODCTA3
    int64_t typed_value;  // TypedCodeValue
  };
  const Case cases[] = {
      {"430.1", 43000001, "43000001", 43000001},
      {"430,1", 43000001, "43000001", 43000001},
      {"43000001", 43000001, "43000001", 43000001},
      {"4310,25", 43100025, "43100025", 43100025},
      {"430.", 43000000, "43000000", 43000000},
      {".5", 5, "       5", 5},
      // Without a point nothing is padded on screen, so 4300001 stays a
      // 7-digit code; PCODCTA1 alone pads.
      {"4300001", 43000010, "4300001", 4300001},
      {"43", 43000000, "43", 43},
      {"", 0, "", 0},
      {"0", 0, "0", 0},
      {"57.123456789", 57000000 + 12345678, "69345678", 69345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(PCODCTA1(c.typed), c.code);
    EXPECT_EQ(PCODCTA3(c.typed), c.shown);
    EXPECT_EQ(TypedCodeValue(c.typed), c.typed_value);
  }
}

TEST(AccountCodes, ShortFormsAndPaddedForms) {
  EXPECT_EQ(PCODCTA4(57200000), "572.0");
  EXPECT_EQ(PCODCTA4(43012345), "4301.2345");
  EXPECT_EQ(PCODCTA4(43000001), "430.1");
  // 43100025 has a 0 as its 4th digit, so its plan part is 431.
  EXPECT_EQ(PCODCTA4(43100025), "431.25");
  EXPECT_EQ(PCODCTA4(43110025), "4311.25");
  EXPECT_EQ(PCODCTA4(int64_t{0}), "");
  EXPECT_EQ(PCODCTA4(QStringLiteral("4311,25")), "4311.25");
  // The short form reads back as the same code.
  for (int64_t code : {10000000LL, 43000001LL, 43100025LL, 43110025LL, 57200000LL, 99999999LL})
    EXPECT_EQ(PCODCTA1(PCODCTA4(code)), code) << code;

  EXPECT_EQ(PCODCTA2(0), "        ");
  EXPECT_EQ(PCODCTA2(430), "430     ");
  EXPECT_EQ(PCODCTA2(43000001), "43000001");

  EXPECT_EQ(CodeLevel(43000001, 1), 4);
  EXPECT_EQ(CodeLevel(43000001, 3), 430);
  EXPECT_EQ(CodeLevel(43000001, 8), 43000001);
  EXPECT_TRUE(HasVatRegime(44009999));
  EXPECT_FALSE(HasVatRegime(44010000));
  EXPECT_FALSE(IsCompleteCode(4300001));
}

class AccountMasterTest : public ::testing::Test {
 protected:
  Company company;
};

TEST_F(AccountMasterTest, NameLookupLeavesTheCallersTableAsItWas) {
  company.AddAccount(43000001, "CLIENTE UNO");
  company.AddAccount(57200001, "BANCO");
  core::Table& cuentas = company.Open("CUENTAS");
  cuentas.SetOrder(2);
  cuentas.GoTop();  // BANCO
  const uint32_t banco = cuentas.recno();
  company.Open("APUNTES");  // the caller's selected table
  company.AddLine("APUNTES", 5, 43000001, Money("1"), Amount());
  core::Table& apuntes = company.Open("APUNTES");
  apuntes.GoTop();

  EXPECT_EQ(CODIGOS_NOMCTA(company.ws, "0"), "");
  EXPECT_EQ(CODIGOS_NOMCTA(company.ws, "430.1"), "CLIENTE UNO");
  EXPECT_EQ(CODIGOS_NOMCTA(company.ws, "43000009"), "Codigo no dado de alta");

  EXPECT_EQ(company.ws.selected(), &apuntes);
  EXPECT_EQ(apuntes.recno(), 1u);
  EXPECT_EQ(cuentas.order(), 2);
  EXPECT_EQ(cuentas.recno(), banco);
}

TEST_F(AccountMasterTest, PostingsMoveTheBalanceExactlyAndCreateUnknownAccounts) {
  company.AddAccount(57200001, "BANCO", Money("100.10"));
  EXPECT_TRUE(TOLMO_SALDOCUENTA(company.ws, 57200001, Money("0.1"), Amount()));
  EXPECT_TRUE(TOLMO_SALDOCUENTA(company.ws, 57200001, Money("0.2"), Amount()));
  EXPECT_TRUE(TOLMO_SALDOCUENTA(company.ws, 57200001, Amount(), Money("1000.005")));
  EXPECT_EQ(company.Saldo(57200001), Money("-899.605"));

  // An unknown code becomes an account with the posting's balance.
  EXPECT_TRUE(TOLMO_SALDOCUENTA(company.ws, 43000007, Money("12.5"), Money("2")));
  EXPECT_EQ(company.Accounts(),
            (QStringList{"43000007 Alta TOLMO Contabilidad 10.500", "57200001 BANCO -899.605"}));
  // A reversal passes the amounts negated.
  EXPECT_TRUE(TOLMO_SALDOCUENTA(company.ws, 43000007, Money("-12.5"), Money("-2")));
  EXPECT_EQ(company.Saldo(43000007), Amount());
  // Code 0 is no account.
  EXPECT_FALSE(TOLMO_SALDOCUENTA(company.ws, 0, Money("5"), Amount()));
  EXPECT_EQ(company.Accounts().size(), 2);
}

TEST_F(AccountMasterTest, PostingIntoAnotherYearsFolderKeepsTheCompanysTableOpen) {
  const QString other = QDir(company.program).filePath("TOLMO002");
  QDir().mkpath(other);
  core::RegenerationContext c;
  core::Workspace scratch;
  c.workspace = &scratch;
  c.program_folder = company.program;
  c.company_folder = other;
  ASSERT_TRUE(core::W_REGFICCONTA("CUENTAS", c));

  company.AddAccount(57200001, "BANCO");
  core::Table* own = &company.Open("CUENTAS");
  EXPECT_TRUE(TOLMO_SALDOCUENTA(company.ws, 57200001, Money("7"), Amount(), other));
  EXPECT_EQ(company.ws.Find("CUENTAS"), own);
  EXPECT_EQ(company.Saldo(57200001), Amount());
  EXPECT_EQ(CODIGOS_NOMCTA(company.ws, "57200001", other), "Alta TOLMO Contabilidad");
}

TEST_F(AccountMasterTest, ALockedAccountIsLeftAloneWithoutAMessage) {
  company.AddAccount(57200001, "BANCO", Money("1"));
  company.ws.CLOSETABLES();
  test::RecordLockHolder other(company.FilePath("CUENTAS.DBF").toStdString(), 57200001);
  ASSERT_TRUE(other.Start());
  EXPECT_FALSE(TOLMO_SALDOCUENTA(company.ws, 57200001, Money("5"), Amount()));
  EXPECT_EQ(company.Saldo(57200001), Money("1"));
  other.Release();
  EXPECT_TRUE(TOLMO_SALDOCUENTA(company.ws, 57200001, Money("5"), Amount()));
  EXPECT_EQ(company.Saldo(57200001), Money("6"));
}

TEST_F(AccountMasterTest, PostingsOfTwoProcessesAtOnceAreAllCounted) {
  company.AddAccount(57200001, "BANCO");
  company.ws.CLOSETABLES();
  constexpr int kEach = 150;
  auto poster = [&] {
    core::Workspace ws;
    ws.SetCompanyFolder(company.folder);
    int done = 0;
    while (done < kEach)
      if (TOLMO_SALDOCUENTA(ws, 57200001, Money("0.01"), Amount())) ++done;
    return true;
  };
  pid_t child = test::Spawn(poster);
  poster();
  EXPECT_EQ(test::WaitChild(child), 0);
  EXPECT_EQ(company.Saldo(57200001), Money("3.00"));
}

TEST_F(AccountMasterTest, PlanNameOfACodeIsTheNearestTemplateEntryAbove) {
  // The template table is there but empty: the first lookup fills it.
  EXPECT_EQ(PGCNOM(company.ws, company.program, 43000001).short_name, "Clientes (euros)");
  struct Case {
    int64_t code;
    const char* plan;
    const char* name;
  };
  const Case cases[] = {
      {43000001, "4300", "Clientes (euros)"},
      {57200001, "572 ", "Bancos e inst.crédito c/c vista, euros"},
      {43130001, "    ", ""},  // 4313 is not in the plan and its 4th digit is not 0
      {43000000, "4300", "Clientes (euros)"},
      {11000000, "110 ", "Prima de emisión de acciones"},
      {10000000, "1000", "Capital ordinario"},
      {80000000, "    ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const PlanEntry e = PGCNOM(company.ws, company.program, c.code);
    EXPECT_EQ(e.code, c.plan);
    EXPECT_EQ(e.short_name, QString::fromUtf8(c.name));
  }
  EXPECT_EQ(PGCNOM(company.ws, company.program, QStringLiteral("  430"), 3).long_name, "Clientes");
  // It opened the table itself, so it closed it again.
  EXPECT_EQ(company.ws.Find("PGC"), nullptr);

  QFile::remove(QDir(company.program).filePath("PGC.CDX"));
  const PlanEntry missing = PGCNOM(company.ws, company.program, 43000001);
  EXPECT_TRUE(missing.table_missing());
  EXPECT_EQ(missing.short_name, " ");
}

TEST_F(AccountMasterTest, OutsidePackageTotalsInPesetasAndEuros) {
  // The outside package's subaccount table, as far as the update needs it.
  std::vector<storage::FieldSpec> fields = {{"COD", 'C', 12, 0}, {"TITULO", 'C', 40, 0}};
  for (const char* f : {"SUMADB", "SUMAHB", "NDB", "NHB"}) {
    fields.push_back({f, 'N', 16, 2});
    fields.push_back({std::string(f) + "EU", 'N', 16, 2});
  }
  for (const char* prefix : {"SDB", "SHB", "NDB", "NHB"})
    for (const char* mm : {"03", "12"}) {
      fields.push_back({std::string(prefix) + mm, 'N', 16, 2});
      fields.push_back({std::string(prefix) + mm + "EU", 'N', 16, 2});
    }
  const QString gsp = QDir(company.program).filePath("GRUPOSP/EMP001");
  QDir().mkpath(gsp);
  const std::string dbf = QDir(gsp).filePath("SUBCTA.DBF").toStdString();
  ASSERT_TRUE(storage::DbfTable::Create(dbf, fields).ok());
  {
    std::unique_ptr<storage::Cursor> c;
    ASSERT_TRUE(storage::Cursor::Open(dbf, storage::OpenMode::kExclusive, &c).ok());
    ASSERT_TRUE(c->CreateIndex(QDir(gsp).filePath("SUBCTA.CDX").toStdString(), {{"COD", "COD"}}).ok());
  }

  // 2010 is in euros: 100 euros are 16,638.6 pesetas, rounded.
  EXPECT_TRUE(GRUPOSP_SALDOCUENTA(company.ws, gsp, "43000001", Money("100"), Amount(), QDate(2010, 3, 5)));
  // 2001 is in pesetas: 1,000 pesetas are 6.0101 euros, rounded to cents.
  EXPECT_TRUE(GRUPOSP_SALDOCUENTA(company.ws, gsp, "43000001", Amount(), Money("1000"), QDate(2001, 12, 5)));
  EXPECT_FALSE(GRUPOSP_SALDOCUENTA(company.ws, gsp, "0", Money("1"), Amount(), QDate(2010, 3, 5)));

  core::Table* t = company.ws.Find("SUBCTA");
  ASSERT_NE(t, nullptr);
  t->GoTop();
  ASSERT_FALSE(t->eof());
  EXPECT_EQ(t->Text("COD"), "43000001");
  EXPECT_EQ(t->Text("TITULO"), "Alta TOLMO Contabilidad");
  const std::pair<const char*, const char*> expected[] = {
      {"SUMADB", "16639"}, {"SDB03", "16639"},  {"NDB", "16639"},      {"NDB03", "16639"},
      {"SUMADBEU", "100"}, {"SDB03EU", "100"},  {"NDBEU", "100"},      {"NDB03EU", "100"},
      {"SUMAHB", "1000"},  {"SHB12", "1000"},   {"NHB", "1000"},       {"NHB12", "1000"},
      {"SUMAHBEU", "6.01"}, {"SHB12EU", "6.01"}, {"NHBEU", "6.01"},    {"NHB12EU", "6.01"},
      {"SDB12", "0"},      {"SHB03EU", "0"},
  };
  for (auto [field, value] : expected) EXPECT_EQ(t->Number(field), Money(value)) << field;
  t->Skip();
  EXPECT_TRUE(t->eof());  // one subaccount, not two
}

}  // namespace
}  // namespace tolmo::accounts
