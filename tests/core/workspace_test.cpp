#include "core/workspace.h"

#include <gtest/gtest.h>

#include <QDir>

#include "core/catalogue.h"
#include "core/index_definitions.h"
#include "support/qt_print.h"
#include "support/test_support.h"

namespace tolmo::core {
namespace {

using test::TempFolder;

// A catalogue table in `folder` with its bag, holding the given account codes
// (the last `deleted` of them marked as deleted).
void MakeCuentas(const QString& folder, const std::vector<int>& codes, int deleted = 0) {
  ASSERT_TRUE(CREAR("CUENTAS", folder).ok());
  std::unique_ptr<storage::Cursor> c;
  ASSERT_TRUE(storage::Cursor::Open((folder + "/CUENTAS.DBF").toStdString(), storage::OpenMode::kExclusive, &c).ok());
  for (size_t i = 0; i < codes.size(); ++i) {
    auto& t = c->table();
    ASSERT_TRUE(t.Append().ok());
    ASSERT_TRUE(t.SetNumber(t.FieldIndex("CODCTA"), Amount::FromInt(codes[i])).ok());
    ASSERT_TRUE(t.SetBytes(t.FieldIndex("NOMCTA"), i % 2 ? "ABETO" : "ABEDUL " + std::to_string(i)).ok());
    if (i + deleted >= codes.size()) {
      ASSERT_TRUE(t.Delete().ok());
    }
  }
  const IndexDefinition* def = FindIndexDefinition("CUENTAS");
  ASSERT_TRUE(c->CreateIndex((folder + "/CUENTAS.CDX").toStdString(),
                             {{"ORDEN1", std::string(def->orden1)}, {"ORDEN2", std::string(def->orden2)}})
                  .ok());
  ASSERT_TRUE(c->Close().ok());
}

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    company1 = QString::fromStdString(dir.file("TOLMO001"));
    company2 = QString::fromStdString(dir.file("TOLMO002"));
    QDir().mkpath(company1);
    QDir().mkpath(company2);
    MakeCuentas(company1, {43000001, 5, 50, 57200001});
    MakeCuentas(company2, {10000001, 20000001});
    ws.SetCompanyFolder(company1);
    ws.SetRetryQuestion([this](const QString& title, const QString& text) {
      questions << title + "|" + text;
      return answers.isEmpty() ? false : answers.takeFirst();
    });
  }
  TempFolder dir;
  QString company1, company2;
  Workspace ws;
  QStringList questions;
  QList<bool> answers;
};

TEST_F(WorkspaceTest, ReusesAnOpenTableAndReopensWhenFolderModeOrIndexDiffer) {
  Table* t = ws.ABRIRDBF("cuentas");
  ASSERT_TRUE(t) << ws.last_error();
  EXPECT_EQ(t->alias(), "CUENTAS");
  EXPECT_EQ(t->order(), 1);  // the first tag when no order was set
  ASSERT_TRUE(t->SetOrder(2));
  t->GoTop();
  const uint32_t where = t->recno();
  // The same request: no reopen, order and position kept.
  EXPECT_EQ(ws.ABRIRDBF("CUENTAS.DBF "), t);
  EXPECT_EQ(t->order(), 2);
  EXPECT_EQ(t->recno(), where);

  // Another company: closed and the new folder's file opened, keeping order 2.
  ws.SetCompanyFolder(company2);
  Table* t2 = ws.ABRIRDBF("cuentas");
  ASSERT_TRUE(t2);
  EXPECT_TRUE(t2->path().startsWith(company2));
  EXPECT_EQ(t2->order(), 2);

  // Exclusive wanted while open shared: reopened exclusively.
  Table* t3 = ws.ABRIRDBF("CUENTAS", QString(), QString(), "Exclusive");
  ASSERT_TRUE(t3);
  EXPECT_FALSE(t3->shared());

  // Without index while one is attached: reopened without it (record order).
  Table* t4 = ws.ABRIRDBF("CUENTAS", "SIN_INDICE", QString(), "EXCLUSIVE");
  ASSERT_TRUE(t4);
  EXPECT_TRUE(t4->index_path().isEmpty());
  EXPECT_EQ(t4->order(), 0);
  EXPECT_EQ(ws.selected(), t4);
  EXPECT_TRUE(questions.isEmpty());
}

TEST_F(WorkspaceTest, SeeksNumbersExactlyAndTextsByPrefix) {
  Table* t = ws.ABRIRDBF("CUENTAS");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Seek(5));
  EXPECT_EQ(t->Integer("CODCTA"), 5);
  EXPECT_FALSE(t->Seek(6));
  EXPECT_TRUE(t->eof());
  ws.soft_seek = true;
  EXPECT_FALSE(t->Seek(6));
  EXPECT_EQ(t->Integer("CODCTA"), 50);  // the next greater key
  ws.soft_seek = false;
  ASSERT_TRUE(t->SetOrder(2));
  EXPECT_TRUE(t->Seek(QStringLiteral("ABE")));
  EXPECT_TRUE(t->Text("NOMCTA").startsWith("ABE"));
  EXPECT_TRUE(t->Seek(QStringLiteral("ABET")));
  EXPECT_EQ(t->Text("NOMCTA"), "ABETO");
  EXPECT_FALSE(t->Seek(QStringLiteral("ABZ")));
}

TEST_F(WorkspaceTest, GoBottomPassesOverTrailingDeletedRecords) {
  QString folder = QString::fromStdString(dir.file("DEL"));
  QDir().mkpath(folder);
  MakeCuentas(folder, {1, 2, 3, 4, 5}, /*deleted=*/2);
  Table* t = ws.ABRIRDBF("CUENTAS", QString(), QString(), "shared", folder, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->order(), 0);
  t->GoBottom();
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_EQ(t->RecordCount(), 5u);
  ASSERT_TRUE(t->SetOrder(1));
  t->GoBottom();
  EXPECT_EQ(t->Integer("CODCTA"), 3);
}

TEST_F(WorkspaceTest, ASharingConflictAsksToRetryAndDecliningLeavesTheAliasClosed) {
  const std::string path = (company1 + "/CUENTAS.DBF").toStdString();
  std::unique_ptr<storage::DbfTable> holder;
  ASSERT_TRUE(storage::DbfTable::Open(path, storage::OpenMode::kExclusive, &holder).ok());
  EXPECT_EQ(ws.ABRIRDBF("CUENTAS"), nullptr);
  EXPECT_EQ(ws.Find("CUENTAS"), nullptr);
  ASSERT_EQ(questions.size(), 1);
  const QStringList lines = questions[0].split('\n');
  EXPECT_TRUE(lines[0].startsWith("error|Fichero: "));
  EXPECT_EQ(lines[3], "Compartido: Sí");
  EXPECT_EQ(lines[6], "Error DBF: 32-Sharing violation");
  EXPECT_EQ(lines[7], "Error CDX: 0-Successful");
  EXPECT_TRUE(lines[8].startsWith("Llamado por: "));
  EXPECT_EQ(lines[10], "El fichero esta siento usado");
  EXPECT_EQ(lines[11], QString::fromUtf8("¿Desea seguir intentando abrirlo?"));

  // Yes retries; once the other user lets go the table opens.
  questions.clear();
  ws.SetRetryQuestion([&](const QString&, const QString&) {
    holder.reset();
    return true;
  });
  EXPECT_TRUE(ws.ABRIRDBF("CUENTAS"));

  // A missing file is no sharing conflict: no question, just a failure.
  ws.SetRetryQuestion([&](const QString&, const QString&) {
    ADD_FAILURE() << "unexpected question";
    return false;
  });
  EXPECT_EQ(ws.ABRIRDBF("NOEXISTE"), nullptr);
  EXPECT_FALSE(ws.last_error().isEmpty());
}

TEST_F(WorkspaceTest, TypedFieldsAndRecordPatterns) {
  Table* t = ws.ABRIRDBF("CUENTAS");
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->Append());
  ASSERT_TRUE(t->LockRecord());
  EXPECT_TRUE(t->SetNumber("CODCTA", 43000099));
  EXPECT_TRUE(t->SetText("NOMCTA", QString::fromUtf8("Peña Ñandú, José María de la Fuente Larga y Más")));
  EXPECT_TRUE(t->SetNumber("SALDO", *Amount::Parse("-1234.567")));
  EXPECT_FALSE(t->SetText("NOMCTA", QString::fromUtf8("Ωmega")));  // not in the code page
  EXPECT_FALSE(t->SetNumber("REGIMEN", 123456));                     // N 4
  EXPECT_FALSE(t->last_error().isEmpty());
  EXPECT_TRUE(t->Commit());
  t->Unlock();
  ASSERT_TRUE(t->Seek(43000099));
  EXPECT_EQ(t->Text("NOMCTA"), QString::fromUtf8("Peña Ñandú, José María de la Fuente Larg"));  // cut to 40
  EXPECT_EQ(t->Number("SALDO").ToString(3), "-1234.567");
  EXPECT_TRUE(t->FieldExists("bancta"));
  EXPECT_FALSE(t->FieldExists("IMPRESORA"));

  int count = 0;
  t->Evaluate([&](Table&) { ++count; }, [](const Table& r) { return r.Integer("CODCTA") > 40000000; });
  EXPECT_EQ(count, 3);
  t->SetFilter([](const Table& r) { return r.Integer("CODCTA") < 100; });
  t->GoTop();
  EXPECT_EQ(t->Integer("CODCTA"), 5);
  t->Skip();
  EXPECT_EQ(t->Integer("CODCTA"), 50);
  t->Skip();
  EXPECT_TRUE(t->eof());
  t->SetFilter(nullptr);
  EXPECT_TRUE(t->Locate([](const Table& r) { return r.Integer("CODCTA") == 57200001; }));
}

TEST_F(WorkspaceTest, NumberedSlotsReplaceWhatTheyHeld) {
  Table* a = ws.ABRIRDBF1("CUENTAS", QString(), "A", "shared", company1, 3);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->slot(), 3);
  Table* b = ws.ABRIRDBF1("CUENTAS", QString(), "B", "shared", company2, 3);
  ASSERT_TRUE(b);
  EXPECT_EQ(ws.Find("A"), nullptr);
  EXPECT_EQ(ws.Slot(3), b);
  ws.CLOSETABLES();
  EXPECT_EQ(ws.Find("B"), nullptr);
  EXPECT_EQ(ws.selected(), nullptr);
  // A window still holding the table finds it closed, not gone.
  EXPECT_FALSE(b->is_open());
  b->GoTop();
  EXPECT_TRUE(b->eof());
  EXPECT_FALSE(b->Append());
  EXPECT_EQ(b->Text("NOMCTA"), "");
}

}  // namespace
}  // namespace tolmo::core
