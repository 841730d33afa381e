#include "ui/table_browse.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "core/catalogue.h"
#include "core/regeneration.h"
#include "core/workspace.h"
#include "qstring_printer.h"
#include "support/test_support.h"
#include "ui_test_app.h"

namespace tolmo::ui {
namespace {

class TableBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApp();
    folder = QString::fromStdString(dir.path().string());
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = folder;
    c.company_folder = folder;
    ASSERT_TRUE(core::W_REGFICCONTA("CUENTAS", c));
    ws.SetCompanyFolder(folder);
    table = ws.ABRIRDBF("CUENTAS");
    ASSERT_TRUE(table);
    const std::pair<int, const char*> rows[] = {
        {43000002, "ZAPATERIA"}, {43000001, "ÁVILA"}, {57200001, "BANCO"}, {40000001, "AVILA"}, {47000001, "BORRADA"}};
    for (auto [code, name] : rows) {
      ASSERT_TRUE(table->Append());
      EXPECT_TRUE(table->SetNumber("CODCTA", code));
      EXPECT_TRUE(table->SetText("NOMCTA", QString::fromUtf8(name)));
      EXPECT_TRUE(table->SetNumber("SALDO", *core::Amount::Parse("-5.5")));
      if (code == 47000001) {
        EXPECT_TRUE(table->Delete());
      }
      EXPECT_TRUE(table->Commit());
      table->Unlock();
    }
  }
  QStringList Column(TableBrowse& b, int col) {
    QStringList out;
    for (int r = 0; r < b.browse_model()->rowCount(); ++r)
      out << b.browse_model()->data(b.browse_model()->index(r, col), Qt::DisplayRole).toString();
    return out;
  }
  test::TempFolder dir;
  QString folder;
  core::Workspace ws;
  core::Table* table = nullptr;
};

TEST_F(TableBrowseTest, ShowsVisibleRecordsInTheControllingOrderAndMovesTheTable) {
  TableBrowse b(table, {{"Codigo", "CODCTA", 80, Qt::AlignRight},
                        {"Nombre", "NOMCTA", 200},
                        {"Saldo", "SALDO", 90, Qt::AlignRight}});
  EXPECT_EQ(Column(b, 0), (QStringList{"40000001", "43000001", "43000002", "57200001"}));
  EXPECT_EQ(Column(b, 2)[0], "-5.500");
  EXPECT_EQ(b.browse_model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Nombre");
  ASSERT_TRUE(table->SetOrder(2));
  b.Refresh();
  // Spanish order: AVILA, ÁVILA, BANCO, ZAPATERIA.
  EXPECT_EQ(Column(b, 1), (QStringList{"AVILA", QString::fromUtf8("ÁVILA"), "BANCO", "ZAPATERIA"}));

  QSignalSpy moved(&b, &TableBrowse::currentRecordChanged);
  b.GoToRecord(3);  // BANCO
  EXPECT_EQ(b.CurrentRecord(), 3u);
  EXPECT_EQ(table->recno(), 3u);
  EXPECT_EQ(table->Text("NOMCTA"), "BANCO");
  ASSERT_FALSE(moved.isEmpty());
  QTest::keyClick(&b, Qt::Key_Down);
  EXPECT_EQ(table->Text("NOMCTA"), "ZAPATERIA");

  // New records appear after a refresh, in their place.
  ASSERT_TRUE(table->Append());
  ASSERT_TRUE(table->SetNumber("CODCTA", 10000001));
  ASSERT_TRUE(table->SetText("NOMCTA", "ANTES"));
  ASSERT_TRUE(table->Commit());
  table->Unlock();
  b.Refresh();
  EXPECT_EQ(Column(b, 1).first(), "ANTES");
  EXPECT_EQ(b.CurrentRecord(), 1u);  // still on ZAPATERIA
}

TEST_F(TableBrowseTest, FiltersAndComputedColumns) {
  TableBrowse b(table, {{"Cuenta", "", 120, Qt::AlignLeft,
                         [](const core::RecordView& r) { return QString::number(r.Integer("CODCTA") / 1000000); }}});
  b.browse_model()->SetFilter([](const core::RecordView& r) { return r.Integer("CODCTA") < 50000000; });
  b.Refresh();
  EXPECT_EQ(Column(b, 0), (QStringList{"40", "43", "43"}));
}

}  // namespace
}  // namespace tolmo::ui
