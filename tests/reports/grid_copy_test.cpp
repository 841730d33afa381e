#include "reports/grid_copy.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSize>
#include <QTableWidget>

#include "reports/amount_edit.h"
#include "reports_test_support.h"

namespace tolmo::reports {
namespace {

using storage::Decimal;
using ui::MessageKind;

Decimal Dec(const char* text) { return *Decimal::Parse(text); }

QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// "Cuenta", "Apunte" and the amount column "Debe", as the journal grids hold them.
class GridCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.setColumnCount(3);
    grid.setHorizontalHeaderLabels({"Cuenta", "Apunte", "Debe"});
    grid.setItemDelegateForColumn(2, new AmountDelegate(&grid));
    AddRow("43000001", "Factura 1", "1234.50");
    AddRow("57200001", "Cobro", "-3.25");
    QGuiApplication::clipboard()->setText("antes");
  }
  void AddRow(const QString& a, const QString& b, const QString& amount) {
    const int r = grid.rowCount();
    grid.insertRow(r);
    grid.setItem(r, 0, new QTableWidgetItem(a));
    grid.setItem(r, 1, new QTableWidgetItem(b));
    grid.setItem(r, 2, new QTableWidgetItem(amount));
  }

  test::TestDialogs t;
  QTableWidget grid;
};

TEST(GridCopyValues, RowTextWritesEachKindOfValue) {
  const std::vector<CellValue> row = {QString("  texto "), Dec("1234.5"), Dec("-0.25"), Dec("7"),
                                      QDate(2024, 3, 5), true, false, UnknownCell{}};
  EXPECT_EQ(TEXTOARRAY(row), "  texto \t      1234,5\t        -0,25\t         7\t05-03-2024\tSí\tNo\t");
  bool known = true;
  EXPECT_EQ(CellClipboardText(UnknownCell{}, &known), "");
  EXPECT_FALSE(known);
  EXPECT_EQ(TEXTOARRAY({QString("a"), QString("b"), QString("c")}).count('\t'), 2);
}

TEST_F(GridCopyTest, TableCopyIsHeadingsThenRowsEachEndedByCrLf) {
  grid.setCurrentCell(0, 0);
  t.dialogs.ExpectQuestion("Desea copiar la tabla al portapapeles", true);
  const QString text = MENU_GRID(&grid, "copiartabla");
  EXPECT_EQ(text, "Cuenta\tApunte\tDebe\r\n"
                  "43000001\tFactura 1\t      1234,5\r\n"
                  "57200001\tCobro\t        -3,25\r\n");
  EXPECT_EQ(Clipboard(), text);
  EXPECT_EQ(t.dialogs.wait_texts(), QStringList{"Copiando tabla al portapapeles"});
  EXPECT_FALSE(t.dialogs.waiting());

  t.dialogs.ExpectQuestion("Desea copiar la tabla al portapapeles", false);
  QGuiApplication::clipboard()->setText("antes");
  EXPECT_EQ(MENU_GRID(&grid, "CopiarTabla"), "");
  EXPECT_EQ(Clipboard(), "antes");
}

TEST_F(GridCopyTest, RowCopyTakesTheCurrentRow) {
  grid.setCurrentCell(1, 1);
  t.dialogs.ExpectQuestion("Desea copiar el registro activo al portapapeles", true);
  EXPECT_EQ(MENU_GRID(&grid, "CopiarRegistro"), "57200001\tCobro\t        -3,25");
  EXPECT_EQ(Clipboard(), "57200001\tCobro\t        -3,25");
}

TEST_F(GridCopyTest, EmptyGridAndNoCurrentRowAreRefusedBeforeAnyQuestion) {
  t.dialogs.ExpectMessage(MessageKind::kStop, "No se ha seleccionado ningun registro");
  EXPECT_EQ(MENU_GRID(&grid, "CopiarRegistro"), "");
  grid.setRowCount(0);
  for (const char* action : {"Duplicar", "Eliminar", "CopiarCelda", "CopiarRegistro", "CopiarTabla"}) {
    t.dialogs.ExpectMessage(MessageKind::kStop, "La tabla no tiene regitros");
    MENU_GRID(&grid, action);
  }
  EXPECT_EQ(Clipboard(), "antes");
}

TEST_F(GridCopyTest, CellCopyTakesTheSelectedCellOrAsksForTheColumn) {
  grid.setSelectionBehavior(QAbstractItemView::SelectItems);
  grid.setCurrentCell(0, 2);
  EXPECT_EQ(MENU_GRID(&grid, "CopiarCelda"), "      1234,5");
  EXPECT_EQ(Clipboard(), "      1234,5");

  // A grid that selects whole rows asks which cell, starting on the given column.
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
  t.dialogs.ExpectChoice("Celda", 1)
      .Title("Copiar celda al portapapeles")
      .Where([](const ui::DialogCall& c) { return c.initial_index == 2 && c.items.size() == 3; },
             "the three headings, starting on Debe");
  EXPECT_EQ(MENU_GRID(&grid, "CopiarCelda", 2), "Factura 1");
  t.dialogs.ExpectChoice("Celda", std::nullopt);
  EXPECT_EQ(MENU_GRID(&grid, "CopiarCelda", 0), "");
  EXPECT_EQ(Clipboard(), "") << "cancelling copies an empty text";
}

TEST_F(GridCopyTest, CellOfUnknownKindSaysSoAndCopiesNothing) {
  grid.setSelectionBehavior(QAbstractItemView::SelectItems);
  grid.item(0, 0)->setData(Qt::EditRole, QSize(3, 4));
  grid.setCurrentCell(0, 0);
  t.dialogs.ExpectMessage(MessageKind::kStop, "Formato desconocido").Title("error");
  EXPECT_EQ(MENU_GRID(&grid, "CopiarCelda"), "");
  EXPECT_EQ(Clipboard(), "");
}

TEST_F(GridCopyTest, DuplicateAppendsAndSelectsTheCopyDeleteRemovesTheRow) {
  grid.setCurrentCell(0, 1);
  t.dialogs.ExpectQuestion("Desea duplicar el registro activo", true);
  MENU_GRID(&grid, "Duplicar");
  ASSERT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.item(2, 1)->text(), "Factura 1");
  EXPECT_EQ(grid.item(2, 2)->text(), "1234.50");
  EXPECT_EQ(grid.currentRow(), 2);

  grid.setCurrentCell(1, 0);
  t.dialogs.ExpectQuestion("Desea eliminar el registro activo", false);
  MENU_GRID(&grid, "Eliminar");
  EXPECT_EQ(grid.rowCount(), 3);
  t.dialogs.ExpectQuestion("Desea eliminar el registro activo", true);
  MENU_GRID(&grid, "Eliminar");
  ASSERT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(grid.item(1, 1)->text(), "Factura 1");
}

TEST_F(GridCopyTest, MenuHoldsTheNamedItemsInTheirOrder) {
  auto captions = [](const QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions()) out << (a->isSeparator() ? QString("-") : a->text());
    return out;
  };
  QMenu all;
  MENU_GRID(&grid, &all);
  EXPECT_EQ(captions(all),
            QStringList({"Duplicar", "Eliminar", "-", "Copiar celda", "Copiar registro", "Copiar tabla"}));
  QMenu copies;
  MENU_GRID(&grid, &copies, {"coptabpp", "COPCELPP"});
  EXPECT_EQ(captions(copies), QStringList({"Copiar celda", "Copiar tabla"}));

  // The items run their action on the grid.
  grid.setCurrentCell(0, 0);
  t.dialogs.ExpectQuestion("Desea copiar la tabla al portapapeles", true);
  copies.actions().last()->trigger();
  EXPECT_TRUE(Clipboard().startsWith("Cuenta\tApunte\tDebe\r\n"));
}

}  // namespace
}  // namespace tolmo::reports
