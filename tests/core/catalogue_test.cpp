#include "core/catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/test_support.h"
#include "support/values.h"

namespace tolmo::core {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

using tolmo::test::Q;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::unique_ptr<storage::DbfTable> OpenTable(const fs::path& path) {
  std::unique_ptr<storage::DbfTable> t;
  storage::Status s = storage::DbfTable::Open(path.string(), storage::OpenMode::kReadOnly, &t);
  EXPECT_TRUE(s.ok()) << s.message();
  return t;
}

// Every name the catalogue knows becomes an empty NAME.DBF whose fields, read
// back from the file, are the layout's in order (dates stored in 8).
TEST(Catalogue, EveryTableIsCreatedWithItsLayout) {
  TempFolder dir;
  ASSERT_EQ(CatalogueTableNames().size(), 20);
  for (const QString& name : CatalogueTableNames()) {
    SCOPED_TRACE(name.toStdString());
    CreateResult r = CREAR(name, Q(dir.path()));
    ASSERT_EQ(r.outcome, CreateOutcome::kCreated) << r.message.toStdString();
    EXPECT_TRUE(r.message.isEmpty());
    const fs::path file = dir.path() / (name.toStdString() + ".DBF");
    EXPECT_EQ(r.path, Q(file));

    auto table = OpenTable(file);
    ASSERT_TRUE(table);
    const TableLayout* layout = FindTableLayout(name);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(table->RecordCount(), 0u);
    EXPECT_EQ(table->record_length(), layout->record_length());
    const auto& fields = table->fields();
    ASSERT_EQ(fields.size(), layout->fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      const CatalogueField& want = layout->fields[i];
      EXPECT_EQ(fields[i].name, want.name);
      EXPECT_EQ(fields[i].type, want.type) << want.name;
      EXPECT_EQ(fields[i].length, want.type == 'D' ? 8 : want.width) << want.name;
      EXPECT_EQ(fields[i].decimals, want.decimals) << want.name;
    }
  }
}

// Spot checks written out by hand from the published layouts, independent of the
// catalogue's own data: position, name, type, stored width, decimals.
TEST(Catalogue, LayoutsMatchThePublishedTables) {
  struct Field { int position; const char* name; char type; int width; int decimals; };
  struct Case { const char* table; size_t count; int record_length; std::vector<Field> fields; };
  const Case cases[] = {
      {"CUENTAS", 15, 295,
       {{1, "CODCTA", 'N', 8, 0}, {3, "DEBE", 'N', 14, 3}, {5, "SALDO", 'N', 14, 3},
        {11, "REGIMEN", 'N', 4, 0}, {15, "BANCTA", 'C', 30, 0}}},
      {"APUNTES", 11, 136,
       {{1, "NASI", 'N', 6, 0}, {3, "FECHA", 'D', 8, 0}, {5, "NOMAPU", 'C', 40, 0},
        {9, "NEMP", 'N', 3, 0}, {11, "BANDERA", 'C', 15, 0}}},
      {"CIERRE", 11, 136, {{2, "APU", 'N', 3, 0}, {10, "ASIENTO", 'C', 10, 0}}},
      {"EMPRESA", 23, 478,
       {{1, "NEMP", 'N', 3, 0}, {2, "EMP", 'C', 30, 0}, {3, "EJERCICIO", 'N', 4, 0},
        {19, "CIERREJER", 'N', 1, 0}, {20, "RUTA", 'C', 15, 0}, {23, "IMPRESORA", 'C', 30, 0}}},
      {"FAC92", 35, 0,
       {{1, "SERFAC", 'C', 1, 0}, {3, "FFAC", 'D', 8, 0}, {7, "DTO1", 'N', 5, 2},
        {24, "ASIENTO", 'N', 6, 0}, {28, "EMP", 'N', 5, 0}, {35, "COMIVEN", 'N', 5, 2}}},
      {"REMESA", 16, 0, {{7, "NFRA", 'C', 15, 0}, {16, "TRANOMI", 'N', 1, 0}}},
      {"TOPCOD", 25, 0, {{13, "MES1", 'N', 16, 5}, {25, "MEST", 'N', 16, 5}}},
      {"PGC", 3, 145, {{3, "NOMPGC2", 'C', 100, 0}}},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ASSERT_TRUE(CREAR(c.table, Q(dir.path())).ok());
    auto table = OpenTable(dir.path() / (std::string(c.table) + ".DBF"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->fields().size(), c.count);
    if (c.record_length) {
      EXPECT_EQ(table->record_length(), c.record_length);
    }
    for (const Field& f : c.fields) {
      const storage::FieldInfo& got = table->fields()[f.position - 1];
      EXPECT_EQ(got.name, f.name);
      EXPECT_EQ(got.type, f.type) << f.name;
      EXPECT_EQ(got.length, f.width) << f.name;
      EXPECT_EQ(got.decimals, f.decimals) << f.name;
    }
  }
}

TEST(Catalogue, NamesAreNormalisedAndSharedLayoutsResolve) {
  EXPECT_EQ(NormaliseTableName("cuentas.dbf"), "CUENTAS");
  EXPECT_EQ(NormaliseTableName(" Apuntes.Dbf  "), "APUNTES");
  EXPECT_EQ(NormaliseTableName("FAC92"), "FAC92");

  struct Case { const char* name; const char* layout; };
  const Case cases[] = {
      {"cuentas.dbf", "CUENTAS"}, {"EMP.DBF", "EMPRESA"},    {"empcon", "EMPRESA"},
      {"FACTURAS.DBF", "FAC92"},  {"CIERRE", "APUNTES"},     {"codigos", "TOPCOD"},
  };
  for (const Case& c : cases) {
    const TableLayout* layout = FindTableLayout(c.name);
    ASSERT_NE(layout, nullptr) << c.name;
    EXPECT_EQ(layout->name, c.layout) << c.name;
  }

  // The file takes the requested name in upper case, not the layout's name.
  TempFolder dir;
  CreateResult r = CREAR("cuentas.dbf", Q(dir.path()));
  EXPECT_EQ(r.outcome, CreateOutcome::kCreated);
  EXPECT_TRUE(fs::exists(dir.path() / "CUENTAS.DBF"));
  ASSERT_TRUE(CREAR("emp.dbf", Q(dir.path())).ok());
  auto emp = OpenTable(dir.path() / "EMP.DBF");
  ASSERT_TRUE(emp);
  EXPECT_EQ(emp->fields().size(), 23u);
}

// The names are matched whole: a name that merely contains a catalogue name
// (TEMP.DBF holds EMP.DBF) is not a catalogue table.
TEST(Catalogue, UnknownTablesCreateNothing) {
  TempFolder dir;
  for (const char* name : {"FIN", "TEMP.DBF", "XCUENTAS", "CUENTAS2.DBF", "TICKET", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindTableLayout(name), nullptr);
    EXPECT_FALSE(FolderOfTable(name));
    CreateResult r = CREAR(name, Q(dir.path()));
    EXPECT_EQ(r.outcome, CreateOutcome::kUnknownTable);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.message.isEmpty());
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// An existing file is never touched, whatever its layout or the case of its
// name, and no second file appears beside it.
TEST(Catalogue, ExistingFileIsLeftAsItIs) {
  TempFolder dir;
  const fs::path lower = dir.path() / "cuentas.dbf";
  ASSERT_TRUE(storage::DbfTable::Create(lower.string(), {{"CODCTA", 'N', 8, 0}}).ok());
  const std::string before = ReadFile(lower);

  CreateResult r = CREAR("CUENTAS", Q(dir.path()));
  EXPECT_EQ(r.outcome, CreateOutcome::kAlreadyExists);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.path, Q(lower));
  EXPECT_EQ(ReadFile(lower), before);
  EXPECT_FALSE(fs::exists(dir.path() / "CUENTAS.DBF"));

  ASSERT_EQ(CREAR("APUNTES", Q(dir.path())).outcome, CreateOutcome::kCreated);
  const std::string apuntes = ReadFile(dir.path() / "APUNTES.DBF");
  EXPECT_EQ(CREAR("apuntes.dbf", Q(dir.path())).outcome, CreateOutcome::kAlreadyExists);
  EXPECT_EQ(ReadFile(dir.path() / "APUNTES.DBF"), apuntes);
}

TEST(Catalogue, FailureNamesTheFile) {
  TempFolder dir;
  const fs::path missing = dir.path() / "TOLMO007";
  CreateResult r = CREAR("APUNTES", Q(missing));
  EXPECT_EQ(r.outcome, CreateOutcome::kFailed);
  EXPECT_FALSE(r.ok());
  const QString file = Q(missing / "APUNTES.DBF");
  EXPECT_EQ(r.path, file);
  EXPECT_TRUE(r.message.contains(file)) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains("no existe")) << r.message.toStdString();
  EXPECT_FALSE(fs::exists(missing));
}

TEST(Catalogue, FailureInAFolderWithoutRights) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempFolder dir;
  const fs::path locked = dir.path() / "SOLOLECTURA";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  CreateResult r = CREAR("CUENTAS", Q(locked));
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(r.outcome, CreateOutcome::kFailed);
  EXPECT_TRUE(r.message.contains(Q(locked / "CUENTAS.DBF"))) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains("permiso")) << r.message.toStdString();
}

TEST(Catalogue, FoldersOfTheTables) {
  EXPECT_EQ(ProgramTables(), QStringList({"EMPRESA", "PGC"}));
  EXPECT_EQ(CompanyTables(), QStringList({"CUENTAS", "APUNTES", "CIERRE", "FAC92", "COBROS",
                                          "FACREB", "PAGOS", "FACVTO", "TOPCOD", "REMESA",
                                          "REMLIN"}));
  EXPECT_EQ(FolderOfTable("empresa.dbf"), TableFolder::kProgram);
  EXPECT_EQ(FolderOfTable("CIERRE"), TableFolder::kCompany);
  for (const char* other : {"EMPCON", "FACTURAS", "ALBARAN", "CLIENTES", "PROVEE"})
    EXPECT_EQ(FolderOfTable(other), TableFolder::kOtherProgram) << other;
}

}  // namespace
}  // namespace tolmo::core
