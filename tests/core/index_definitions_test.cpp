#include "core/index_definitions.h"

#include <gtest/gtest.h>

#include <set>

#include "storage/key_expr.h"
#include "support/test_support.h"

namespace tolmo::core {
namespace {

TEST(IndexDefinitions, RegenerationOrderAndRequests) {
  const QStringList order = {"EMPRESA", "CUENTAS", "APUNTES", "CIERRE", "FAC92",  "COBROS", "FACREB",
                             "PAGOS",   "FACVTO",  "TOPCOD",  "PGC",    "REMESA", "REMLIN"};
  EXPECT_EQ(RegenerationOrder(), order);
  EXPECT_EQ(TablesToRegenerate("TODOS"), order);
  EXPECT_EQ(TablesToRegenerate("todos"), order);
  EXPECT_EQ(TablesToRegenerate("cuentas.dbf"), QStringList{"CUENTAS"});
  EXPECT_TRUE(TablesToRegenerate("FACTURAS").isEmpty());
  EXPECT_TRUE(TablesToRegenerate("FIN").isEmpty());
}

// The texts go into the index files verbatim; other copies read them back.
TEST(IndexDefinitions, KeyTextsAreVerbatim) {
  struct Case { const char* table; const char* orden1; const char* orden2; };
  const Case cases[] = {
      {"EMPRESA", "NEMP", "UPPER(EMP)"},
      {"APUNTES", "NASI", "STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)"},
      {"FAC92", "SERIE(SERFAC,NFAC)", "UPPER(CLIENTE)+DTOS(FFAC)"},
      {"COBROS", "SERIE(SERFAC,NFAC)", ""},
      {"FACVTO", "NREG", "FVTO"},
      {"TOPCOD", "(GRUPO*1000)+COD", "UPPER(NOMCOD)"},
      {"REMESA", "(SERIE*100000)+NREM", ""},
      {"REMLIN", "STR(SERIE,2)+STR(NREM,5)+STR(LREM,3)", ""},
  };
  for (const Case& c : cases) {
    const IndexDefinition* d = FindIndexDefinition(c.table);
    ASSERT_NE(d, nullptr) << c.table;
    EXPECT_EQ(d->key(1), c.orden1);
    EXPECT_EQ(d->key(2), c.orden2);
    EXPECT_EQ(d->tag_name(1), "ORDEN1");
    EXPECT_EQ(d->tag_name(2), *c.orden2 ? "ORDEN2" : "");
    EXPECT_EQ(d->tag_count(), *c.orden2 ? 2 : 1);
  }
  EXPECT_EQ(FindIndexDefinition("FIN"), nullptr);
}

// Each key must make sense against the catalogue layout of its table: every
// expression compiles, with the key kind and length the tag is meant to have.
TEST(IndexDefinitions, KeysCompileAgainstTheCatalogueLayouts) {
  test::TempFolder dir;
  const QString folder = QString::fromStdString(dir.path().string());
  for (const IndexDefinition& d : IndexDefinitions()) {
    const QString table = QString::fromLatin1(d.table.data(), d.table.size());
    SCOPED_TRACE(table.toStdString());
    EXPECT_EQ(FolderOfTable(table), d.folder);
    ASSERT_TRUE(CREAR(table, folder).ok());
    std::vector<storage::FieldInfo> fields;
    ASSERT_TRUE(storage::ReadStructure((dir.path() / (table.toStdString() + ".DBF")).string(),
                                       &fields).ok());
    for (int n = 1; n <= d.tag_count(); ++n) {
      std::unique_ptr<storage::KeyExpression> key;
      storage::Status s = storage::KeyExpression::Compile(d.key(n), fields, &key);
      EXPECT_TRUE(s.ok()) << d.key(n) << ": " << s.message();
    }
  }

  struct Kind { const char* table; int tag; storage::KeyType type; int length; };
  const Kind kinds[] = {
      {"APUNTES", 1, storage::KeyType::kNumeric, 8},
      {"APUNTES", 2, storage::KeyType::kCharacter, 22},
      {"FAC92", 1, storage::KeyType::kCharacter, 11},
      {"FACVTO", 2, storage::KeyType::kDate, 8},
      {"TOPCOD", 1, storage::KeyType::kNumeric, 8},
      {"REMLIN", 1, storage::KeyType::kCharacter, 10},
      {"PGC", 1, storage::KeyType::kCharacter, 4},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.table);
    std::vector<storage::FieldInfo> fields;
    ASSERT_TRUE(storage::ReadStructure((dir.path() / (std::string(k.table) + ".DBF")).string(),
                                       &fields).ok());
    std::unique_ptr<storage::KeyExpression> key;
    ASSERT_TRUE(storage::KeyExpression::Compile(FindIndexDefinition(k.table)->key(k.tag), fields,
                                                &key).ok());
    EXPECT_EQ(key->type(), k.type);
    EXPECT_EQ(key->key_length(), k.length);
  }
}

TEST(IndexDefinitions, RegenerationRows) {
  auto rows = RegenerationRows();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0].label, "Fichero de empresas");
  EXPECT_EQ(rows[8].label, "Fichero de Vto. Fras. Recibidas");
  EXPECT_EQ(rows[10].label, "Fichero de Plan General Contable");
  EXPECT_EQ(rows[11].label, "Fichero de Remesas");

  // The rows cover the regeneration order exactly, row by row.
  QStringList covered;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].number, static_cast<int>(i) + 1);
    for (std::string_view t : rows[i].tables)
      covered << QString::fromLatin1(t.data(), t.size());
  }
  EXPECT_EQ(covered, RegenerationOrder());

  // One bar per row, split into one step per tag built under it.
  struct Case { const char* table; int row; int first_step; int steps; };
  const Case cases[] = {
      {"EMPRESA", 1, 1, 2}, {"CUENTAS", 2, 1, 2}, {"COBROS", 6, 1, 1}, {"PAGOS", 8, 1, 1},
      {"PGC", 11, 1, 2},    {"REMESA", 12, 1, 2}, {"remlin.dbf", 12, 2, 2},
  };
  for (const Case& c : cases) {
    auto step = RegenerationStepOf(c.table);
    ASSERT_TRUE(step) << c.table;
    EXPECT_EQ(step->row->number, c.row) << c.table;
    EXPECT_EQ(step->first_step, c.first_step) << c.table;
    EXPECT_EQ(step->row->steps(), c.steps) << c.table;
  }
  EXPECT_FALSE(RegenerationStepOf("FACTURAS"));
}

}  // namespace
}  // namespace tolmo::core
