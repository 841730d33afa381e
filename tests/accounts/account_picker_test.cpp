#include "accounts/account_picker.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "storage/cursor.h"
#include "ui/table_browse.h"
#include "window_test_support.h"

namespace tolmo::accounts {
namespace {

using test::Money;
using ui::MessageKind;

class PickerTest : public test::WindowTest {
 protected:
  PickerTest() {
    // Record order differs from both code and name order.
    company.AddAccount(57200001, "BANCO", Money("-1234567.891"));
    company.AddAccount(43000002, "GARCIA HERMANOS");
    company.AddAccount(10000000, "CAPITAL");
    company.AddAccount(43000004, "ZAPATERIA");
    company.AddAccount(43000003, "GARAJE NORTE");
    company.ws.CLOSETABLES();
    caller.setObjectName("WinLlamante");
    code_box = new QLineEdit(&caller);
    code_box->setObjectName("T_Cuenta");
    name_box = new QLineEdit(&caller);
    name_box->setObjectName("T_NomCuenta");
  }

  // A picker over CUENTAS as BR_CUE1 builds it, for driving it directly.
  std::unique_ptr<WinBRcue1> Picker(int order = 2) {
    table = ws.ABRIRDBF("CUENTAS", QString(), QString(), "shared", company.folder, order);
    EXPECT_NE(table, nullptr);
    return std::make_unique<WinBRcue1>(table, WinBRcue1::Source::kAccounts, "Subcuentas",
                                       WinBRcue1::kPickerHeight);
  }
  QString SelectedName(WinBRcue1& p) {
    const auto* m = p.browse()->browse_model();
    return m->data(m->index(p.browse()->currentIndex().row(), 1), Qt::DisplayRole).toString();
  }
  QString SelectedCode(WinBRcue1& p) {
    const auto* m = p.browse()->browse_model();
    return m->data(m->index(p.browse()->currentIndex().row(), 0), Qt::DisplayRole).toString();
  }
  QStringList Column(WinBRcue1& p, int column) {
    const auto* m = p.browse()->browse_model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->data(m->index(r, column), Qt::DisplayRole).toString();
    return out;
  }

  core::Workspace ws;
  core::Table* table = nullptr;
  QWidget caller;
  QLineEdit* code_box = nullptr;
  QLineEdit* name_box = nullptr;
};

TEST_F(PickerTest, WindowColumnsAndOrders) {
  auto p = Picker();
  EXPECT_EQ(p->objectName(), "WinBRcue1");
  EXPECT_EQ(p->windowTitle(), "Subcuentas");
  EXPECT_EQ(p->size(), QSize(500, 460));
  EXPECT_EQ(p->browse()->objectName(), "BR_Cue1");
  EXPECT_EQ(p->search_box()->objectName(), "T_BuscarNom");
  EXPECT_EQ(p->search_box()->toolTip(), "Buscar subcuenta");
  EXPECT_EQ(p->search_box()->maxLength(), 30);
  EXPECT_EQ(p->findChild<QPushButton*>("Bt_Localizar")->text(), "Localizar");
  const auto* m = p->browse()->browse_model();
  EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Codigo");
  EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Nombre");
  EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Saldo");
  EXPECT_EQ(p->browse()->columnWidth(1), 250);
  EXPECT_EQ(Column(*p, 1),
            (QStringList{"BANCO", "CAPITAL", "GARAJE NORTE", "GARCIA HERMANOS", "ZAPATERIA"}));
  EXPECT_EQ(Column(*p, 2)[0], "-1.234.567,89");
  emit p->browse()->headerClicked(0);
  EXPECT_EQ(Column(*p, 0), (QStringList{"10000000", "43000002", "43000003", "43000004", "57200001"}));
  emit p->browse()->headerClicked(1);
  EXPECT_EQ(Column(*p, 0)[0], "57200001");
}

TEST_F(PickerTest, SearchBoxLandingRules) {
  auto p = Picker();
  struct Case {
    const char* typed;
    const char* lands_on;  // code of the selected row
  };
  const Case cases[] = {
      {"43", "10000000"},       // 43 itself, not padded: the first account of the chart
      {"430.1", "43000002"},    // 43000001 is missing: the next code
      {"430.3", "43000003"},
      {"gar", "43000003"},      // GARAJE NORTE: first name at or after GAR
      {"GARC", "43000002"},
      {"ba", "57200001"},
      {"zz", "43000004"},       // past the last name: the last row
      {"90000000", "57200001"},  // past the last code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    p->search_box()->setText(c.typed);
    EXPECT_EQ(SelectedCode(*p), c.lands_on);
  }
}

TEST_F(PickerTest, LocalizarWrapsAndTestsTheStartingRowLast) {
  auto p = Picker();  // name order: BANCO, CAPITAL, GARAJE NORTE, GARCIA HERMANOS, ZAPATERIA
  p->browse()->GoToRecord(4);  // ZAPATERIA
  p->search_box()->blockSignals(true);
  p->search_box()->setText("ar");
  EXPECT_TRUE(p->Localizar());
  EXPECT_EQ(SelectedName(*p), "GARAJE NORTE");  // wrapped past the end
  EXPECT_TRUE(p->Localizar());
  EXPECT_EQ(SelectedName(*p), "GARCIA HERMANOS");
  // Found only in the starting row: the starting row.
  p->search_box()->setText("hermanos");
  EXPECT_TRUE(p->Localizar());
  EXPECT_EQ(SelectedName(*p), "GARCIA HERMANOS");
  dialogs.ExpectMessage(MessageKind::kInfo, "No se ha localizado ningun registro");
  p->search_box()->setText("xyz");
  EXPECT_FALSE(p->Localizar());
  EXPECT_EQ(SelectedName(*p), "GARCIA HERMANOS");
  p->search_box()->setText("");
  EXPECT_FALSE(p->Localizar());  // does nothing, says nothing
}

TEST_F(PickerTest, BrCue1WritesTheChoiceIntoTheCallersControls) {
  session.RUTAEMPRESA = company.folder;
  core::Workspace callers;
  callers.SetCompanyFolder(company.folder);
  // It starts on the given code's row, in name order.
  WhenModal("WinBRcue1", [this](QWidget* w) {
    auto* p = static_cast<WinBRcue1*>(w);
    EXPECT_EQ(SelectedName(*p), "GARAJE NORTE");
    EXPECT_EQ(Column(*p, 1).first(), "BANCO");
    p->browse()->GoToRecord(2);
    p->Choose();
  });
  EXPECT_TRUE(BR_CUE1(callers, "430.3", &caller, "T_Cuenta", "T_NomCuenta"));
  EXPECT_EQ(code_box->text(), "43000002");
  EXPECT_EQ(name_box->text(), "GARCIA HERMANOS");

  // Closed without a choice: nothing changes. An unknown code starts on record 1.
  WhenModal("WinBRcue1", [this](QWidget* w) {
    auto* p = static_cast<WinBRcue1*>(w);
    EXPECT_EQ(SelectedName(*p), "BANCO");
    p->reject();
  });
  EXPECT_FALSE(BR_CUE1(callers, int64_t{99999999}, &caller, "T_Cuenta", "T_NomCuenta"));
  EXPECT_EQ(code_box->text(), "43000002");
  // Only the code box when no name box is given.
  name_box->clear();
  WhenModal("WinBRcue1", [](QWidget* w) { static_cast<WinBRcue1*>(w)->Choose(); });
  EXPECT_TRUE(BR_CUE1(callers, "57200001", &caller, "T_Cuenta"));
  EXPECT_EQ(code_box->text(), "57200001");
  EXPECT_EQ(name_box->text(), "");
  // The caller's workspace was not touched.
  EXPECT_EQ(callers.Find("CUENTAS"), nullptr);
}

TEST_F(PickerTest, QueryOnAnotherFolderOfEitherKind) {
  EXPECT_EQ(KindOfFolder("/datos/Tolmo001"), FolderKind::kTolmo);
  EXPECT_EQ(KindOfFolder("/datos/GrupoSP/EMP001"), FolderKind::kOutside);
  EXPECT_EQ(KindOfFolder("/datos/otra"), FolderKind::kNone);
  EXPECT_EQ(BR_TOLMOCUE("/datos/otra", "1", &caller, "T_Cuenta", "T_NomCuenta"), "");
  EXPECT_EQ(BR_TOLMOCUE(QDir(company.program).filePath("TOLMO099"), "1", &caller, "T_Cuenta", ""), "");

  WhenModal("WinBRcue1", [this](QWidget* w) {
    auto* p = static_cast<WinBRcue1*>(w);
    EXPECT_EQ(p->windowTitle(), "Consulta de cuentas");
    EXPECT_EQ(p->height(), 500);
    EXPECT_EQ(p->findChild<QLabel*>("L_Ruta")->text(), company.folder);
    EXPECT_EQ(SelectedCode(*p), "57200001");
    p->Choose();
  });
  EXPECT_EQ(BR_TOLMOCUE(company.folder, "572.1", &caller, "T_Cuenta", "T_NomCuenta"), "57200001");
  EXPECT_EQ(name_box->text(), "BANCO");

  // The outside package's subaccounts: codes as text, balance in euros.
  // (Away from the test folders, whose names hold "tolmo".)
  QTemporaryDir outside(QDir::tempPath() + "/gsp-XXXXXX");
  const QString gsp = QDir(outside.path()).filePath("GRUPOSP/EMP001");
  QDir().mkpath(gsp);
  const std::string dbf = QDir(gsp).filePath("SUBCTA.DBF").toStdString();
  ASSERT_TRUE(storage::DbfTable::Create(dbf, {{"COD", 'C', 12, 0}, {"TITULO", 'C', 40, 0},
                                              {"SUMADBEU", 'N', 16, 2}, {"SUMAHBEU", 'N', 16, 2}})
                  .ok());
  {
    std::unique_ptr<storage::Cursor> c;
    ASSERT_TRUE(storage::Cursor::Open(dbf, storage::OpenMode::kExclusive, &c).ok());
    storage::DbfTable& t = c->table();
    const std::tuple<const char*, const char*, const char*, const char*> rows[] = {
        {"4300001", "Cliente uno", "150.25", "50"}, {"5720001", "Banco", "10", "0"}};
    for (auto [cod, titulo, debe, haber] : rows) {
      ASSERT_TRUE(t.Append().ok());
      ASSERT_TRUE(t.SetBytes(0, cod).ok());
      ASSERT_TRUE(t.SetBytes(1, titulo).ok());
      ASSERT_TRUE(t.SetNumber(2, Money(debe)).ok());
      ASSERT_TRUE(t.SetNumber(3, Money(haber)).ok());
    }
    ASSERT_TRUE(c->CreateIndex(QDir(gsp).filePath("SUBCTA.CDX").toStdString(),
                               {{"COD", "COD"}, {"TITULO", "UPPER(TITULO)"}})
                    .ok());
  }
  WhenModal("WinBRcue1", [this](QWidget* w) {
    auto* p = static_cast<WinBRcue1*>(w);
    EXPECT_EQ(SelectedCode(*p), "5720001");
    EXPECT_EQ(Column(*p, 2), (QStringList{"100,25", "10,00"}));
    p->search_box()->setText("cli");
    EXPECT_EQ(SelectedCode(*p), "4300001");
    p->Choose();
  });
  EXPECT_EQ(BR_TOLMOCUE(gsp, "5720001", &caller, "T_Cuenta", "T_NomCuenta"), "4300001");
  EXPECT_EQ(name_box->text(), "Cliente uno");

  // BUSCTATOLMO: the name, an empty text for 0, the control left alone when unknown.
  BUSCTATOLMO(gsp, "5720001", &caller, "T_NomCuenta");
  EXPECT_EQ(name_box->text(), "Banco");
  BUSCTATOLMO(company.folder, "430.2", &caller, "T_NomCuenta");
  EXPECT_EQ(name_box->text(), "GARCIA HERMANOS");
  BUSCTATOLMO(company.folder, "43009999", &caller, "T_NomCuenta");
  EXPECT_EQ(name_box->text(), "GARCIA HERMANOS");
  BUSCTATOLMO(company.folder, "0", &caller, "T_NomCuenta");
  EXPECT_EQ(name_box->text(), "");
}

}  // namespace
}  // namespace tolmo::accounts
