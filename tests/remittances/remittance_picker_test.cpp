#include "remittances/remittance_picker.h"

#include <QHeaderView>
#include <QTableWidget>

#include "remittance_fixture.h"
#include "ui/scripted_dialogs.h"
#include "ui/ui_test_app.h"

namespace tolmo::remittances::testing {
namespace {

class PickerTest : public RemittanceFixture {
 protected:
  void SetUp() override {
    test::UiApp();
    RemittanceFixture::SetUp();
    AddLine(2, Line(1, 1, 1, D(1, 3, 2026), "1-A", 43000001, "CLIENTE UNO", "20", D(1, 4, 2026)));
    AddLine(2, Line(1, 2, 1, D(5, 3, 2026), "9-A", 43000002, "CLIENTE DOS", "49.5", D(2, 4, 2026)));
    AddLine(2, Line(1, 2, 2, D(5, 3, 2026), "8-A", 43000001, "cliente uno", "100.5", D(1, 4, 2026)));
    AddLine(2, Line(6, 1, 1, D(2, 3, 2026), "F-7", 40000001, "PROVEEDOR UNO", "300", D(9, 3, 2026)));
  }
  static QString Cell(QTableWidget* g, int row, int column) { return g->item(row, column)->text(); }
  ui::ScriptedDialogs dialogs;
  ui::ScopedDialogs scope{dialogs};
};

TEST_F(PickerTest, SummariesNewestFirstWithTheLinesOfTheSelectedOne) {
  RemittancePicker p(ws);
  p.Reload();
  QTableWidget* s = p.summary_grid();
  ASSERT_EQ(s->rowCount(), 3);
  // Every heading reads whole ("Documentos" is wider than its 50 pixels).
  for (QTableWidget* g : {s, p.lines_grid()})
    for (int c = 0; c < g->columnCount(); ++c)
      EXPECT_GE(g->columnWidth(c), g->horizontalHeader()->sectionSizeHint(c)) << c;
  EXPECT_TRUE(s->isColumnHidden(kSumKind));
  EXPECT_EQ(Cell(s, 0, kSumName), QString("2-REC"));
  EXPECT_EQ(Cell(s, 0, kSumDate), QString("05-03-2026"));
  EXPECT_EQ(Cell(s, 0, kSumTotal), QString("150,00"));
  EXPECT_EQ(Cell(s, 0, kSumDocuments), QString("2"));
  EXPECT_EQ(Cell(s, 1, kSumName), QString("1-TRF"));
  EXPECT_EQ(p.lines_grid()->rowCount(), 2);
  EXPECT_EQ(Cell(p.lines_grid(), 1, kLineReference), QString("8-A"));

  EXPECT_TRUE(p.Select(6, 1));
  EXPECT_EQ(p.current()->name, QString("1-TRF"));
  EXPECT_EQ(Cell(p.lines_grid(), 0, kLineName), QString("PROVEEDOR UNO"));
  EXPECT_FALSE(p.Select(3, 9));
  EXPECT_EQ(p.current_row(), 0);

  p.SetCurrentEntry(44);
  EXPECT_EQ(Cell(s, 0, kSumEntry), QString("44"));
  p.RemoveCurrent();
  EXPECT_EQ(s->rowCount(), 2);
  EXPECT_EQ(p.current()->name, QString("1-TRF"));
}

TEST_F(PickerTest, HeaderClicksSortKeepingTheRowPosition) {
  RemittancePicker p(ws);
  p.Reload();
  p.Select(6, 1);  // row 1
  p.SortSummaryGrid(kSumTotal);
  EXPECT_EQ(Cell(p.summary_grid(), 0, kSumName), QString("1-REC"));
  EXPECT_EQ(Cell(p.summary_grid(), 1, kSumName), QString("2-REC"));
  EXPECT_EQ(p.current_row(), 1);
  p.SortSummaryGrid(kSumName);  // by kind and number
  EXPECT_EQ(Cell(p.summary_grid(), 2, kSumName), QString("1-TRF"));
  p.Select(1, 2);
  p.SortLineGrid(kLineName);  // case ignored, equal names keep their order
  EXPECT_EQ(Cell(p.lines_grid(), 0, kLineReference), QString("9-A"));
  p.SortLineGrid(kLineDue);
  EXPECT_EQ(Cell(p.lines_grid(), 0, kLineReference), QString("8-A"));
}

TEST_F(PickerTest, EmptyTableSaysThereIsNothingToSort) {
  ws.SetCompanyFolder(Folder(1));
  RemittancePicker p(ws);
  p.Reload();
  EXPECT_FALSE(p.current().has_value());
  dialogs.ExpectMessage(ui::MessageKind::kInfo, ui::TextMatch::Exactly("No hay registros para ordenar"));
  p.SortSummaryGrid(kSumDate);
}

TEST_F(PickerTest, ChooserReturnsTheChosenRow) {
  RemittanceChooser w(ws, 1, 1);
  EXPECT_EQ(w.windowTitle(), QString("Remesa"));
  EXPECT_EQ(w.picker()->current()->name, QString("1-REC"));
  EXPECT_EQ(w.picker()->lines_grid(), nullptr);
  w.Choose();
  ASSERT_TRUE(w.choice().has_value());
  EXPECT_EQ(w.choice()->number, 1);
  EXPECT_EQ(w.choice()->total, A("20"));
}

}  // namespace
}  // namespace tolmo::remittances::testing
