#include "accounts/chart_template.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "accounts/account_master.h"
#include "accounts_test_support.h"

namespace tolmo::accounts {
namespace {

TEST(ChartTemplate, RowsPerGroupAndLevel) {
  // group -> rows of 1, 2, 3 and 4 digits
  std::map<char, std::array<int, 4>> counts;
  for (const TemplateRow& row : ChartTemplateRows()) {
    const QString code = row.Code();
    ASSERT_TRUE(code.size() >= 1 && code.size() <= 4) << row.code;
    ++counts[row.code[0]][static_cast<size_t>(code.size() - 1)];
  }
  const std::map<char, std::array<int, 4>> expected = {
      {'1', {1, 10, 53, 17}}, {'2', {1, 10, 61, 27}}, {'3', {1, 8, 30, 0}},  {'4', {1, 8, 37, 52}},
      {'5', {1, 10, 66, 22}}, {'6', {1, 10, 67, 76}}, {'7', {1, 8, 51, 52}},
  };
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(static_cast<int>(ChartTemplateRows().size()), kTemplateRowCount);
  EXPECT_EQ(kTemplateRowCount, 682);
}

TEST(ChartTemplate, CodeOrderWithTheOneRowOutOfPlace) {
  const auto rows = ChartTemplateRows();
  std::set<QString> seen;
  QString previous;
  for (size_t i = 0; i < rows.size(); ++i) {
    const QString code = rows[i].Code();
    EXPECT_TRUE(seen.insert(code).second) << "twice: " << rows[i].code;
    // Every entry sits under its group, subgroup and account.
    for (int k = 1; k < code.size(); ++k) EXPECT_TRUE(seen.count(code.left(k))) << rows[i].code;
    const QString padded = code.leftJustified(4, QLatin1Char(' '));
    if (code == QLatin1String("2158")) {
      EXPECT_EQ(previous, "251 ");
      continue;
    }
    EXPECT_LT(previous, padded) << rows[i].code;
    previous = padded;
  }
}

TEST(ChartTemplate, NamesFitTheirFieldsAndTheCodePage) {
  const std::set<QString> abbreviated_anyway = {"2810", "2821", "693"};
  for (const TemplateRow& row : ChartTemplateRows()) {
    SCOPED_TRACE(row.code);
    const QString code = row.Code(), short_name = row.ShortName(), long_name = row.LongName();
    EXPECT_LE(short_name.size(), 40);
    EXPECT_LE(long_name.size(), 100);
    EXPECT_FALSE(short_name.trimmed().isEmpty());
    EXPECT_EQ(short_name != long_name, long_name.size() > 40 || abbreviated_anyway.count(code) > 0);
    // Groups and subgroups in capitals, accounts and subaccounts in ordinary case.
    EXPECT_EQ(long_name == long_name.toUpper(), code.size() <= 2);
    EXPECT_TRUE(ToCodePage850(short_name) && ToCodePage850(long_name));
  }
  std::map<QString, std::pair<QString, QString>> names;
  for (const TemplateRow& row : ChartTemplateRows()) names[row.Code()] = {row.ShortName(), row.LongName()};
  EXPECT_EQ(names["115"].first, "Reservas para acciones de sdad.dominante");
  EXPECT_EQ(names["115"].second, "Reservas para acciones de la sociedad dominante");
  EXPECT_EQ(names["121"].first, "Resultados negativos de ejercicios ant.");
  EXPECT_EQ(names["4"].first, "ACREEDORES Y DEUDORES");
  EXPECT_EQ(names["4"].second, "ACREEDORES Y DEUDORES POR OPERACIONES DE TRAFICO");
  EXPECT_EQ(names["430"].first, "Clientes");
  EXPECT_EQ(names["4300"].first, "Clientes (euros)");
}

TEST(ChartTemplate, CodePage850) {
  const QString letters = QString::fromUtf8("áéíóúñÑüÁÉÍÓÚçº");
  const std::optional<std::string> bytes = ToCodePage850(letters);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 5), "\xA0\x82\xA1\xA2\xA3");
  EXPECT_EQ(FromCodePage850(*bytes), letters);
  EXPECT_EQ(FromCodePage850("Caja"), "Caja");
  EXPECT_FALSE(ToCodePage850(QString::fromUtf8("€")));
}

TEST(ChartTemplate, LoadedTableIsSoughtByPaddedCodesAndLoadingTwiceDoublesIt) {
  test::Company company;
  core::Table& pgc = *company.ws.ABRIRDBF("PGC", QString(), QString(), "exclusive", company.program);
  EXPECT_EQ(PGCACT(pgc), 682);
  pgc.SetOrder(1);
  ASSERT_TRUE(pgc.Seek(QStringLiteral("430 ")));
  EXPECT_EQ(pgc.Text("NOMPGC1"), "Clientes");
  ASSERT_TRUE(pgc.Seek(QStringLiteral("4300")));
  EXPECT_EQ(pgc.Text("NOMPGC1"), "Clientes (euros)");
  // The accented letters are stored as code page 850 bytes.
  ASSERT_TRUE(pgc.Seek(QStringLiteral("110 ")));
  const storage::DbfTable& dbf = pgc.cursor().table();
  const std::string_view stored = dbf.FieldBytes(dbf.FieldIndex("NOMPGC1"));
  EXPECT_EQ(stored.substr(0, 17), "Prima de emisi\xA2n ");
  EXPECT_FALSE(LoadTemplateIfEmpty(pgc));

  EXPECT_EQ(PGCACT(pgc), 682);
  EXPECT_EQ(pgc.RecordCount(), 1364u);
  ASSERT_TRUE(pgc.Seek(QStringLiteral("572 ")));
  EXPECT_LE(pgc.recno(), 682u);  // the first of the two
  pgc.Skip();
  EXPECT_EQ(pgc.Text("CODPGC"), "572");
  company.ws.CLOSETABLES();
  EXPECT_EQ(PGCNOM(company.ws, company.program, 57200001).short_name,
            QString::fromUtf8("Bancos e inst.crédito c/c vista, euros"));
}

TEST(ChartTemplate, EnsureChartTemplateFillsAnEmptyTableOnce) {
  test::Company company;
  EXPECT_TRUE(EnsureChartTemplate(company.ws, company.program));
  EXPECT_TRUE(EnsureChartTemplate(company.ws, company.program));
  core::Table& pgc = company.Open("PGC");
  EXPECT_EQ(pgc.RecordCount(), 682u);
  company.ws.CLOSETABLES();
  QFile::remove(QDir(company.program).filePath("PGC.DBF"));
  EXPECT_FALSE(EnsureChartTemplate(company.ws, company.program));
}

}  // namespace
}  // namespace tolmo::accounts
