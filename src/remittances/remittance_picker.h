// The pair of grids every remittance window shows: GR_Remesas, one row per
// remittance of the company-year (newest first), and GR_Recibos, the lines
// of the selected one. A header click sorts either grid by that column.
// Also the chooser BR_REM1, a modal window over the summary grid alone.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/workspace.h"
#include "remittances/remittance.h"

class QTableWidget;

namespace tolmo::remittances {

// Columns of the summary grid (REMESA_ALIS rows) and of the line grid.
enum SummaryColumn { kSumKind, kSumNumber, kSumName, kSumDate, kSumBank, kSumTotal, kSumDocuments, kSumEntry };
enum LineColumn { kLineReference, kLineName, kLineAmount, kLineDue };

// Sorting a grid by a column (REMESA_GRID_ORD / REMESA_GRID_RECORD): the
// rows in ascending order of that column, texts ignoring case, dates by
// calendar, amounts and numbers by value; the first three summary columns
// sort by kind × 100000 + number. Equal rows keep their order.
void SortSummaries(std::vector<RemittanceSummary>& rows, int column);
void SortLines(std::vector<RemittanceLine>& lines, int column);

class RemittancePicker : public QWidget {
  Q_OBJECT

 public:
  // `with_lines` false: the summary grid alone (the chooser).
  explicit RemittancePicker(core::Workspace& ws, QWidget* parent = nullptr, bool with_lines = true);

  // REMESA_ALIS of `folder` (the company folder when empty); row 1 selected.
  void Reload(const QString& folder = QString());
  // Selects remittance (kind, number); false, with row 1 selected, when absent.
  bool Select(int kind, int number);
  std::optional<RemittanceSummary> current() const;
  int current_row() const;
  const std::vector<RemittanceSummary>& rows() const { return rows_; }
  // The lines of the selected remittance, in index order.
  std::vector<RemittanceLine> current_lines() const;
  // Shows a new entry number on the selected row.
  void SetCurrentEntry(int64_t entry);
  // Drops the selected row (after a deletion); the next row is selected.
  void RemoveCurrent();

  // A header click: sorts the summary grid (REMESA_GRID_ORD) or the line
  // grid (REMESA_GRID_RECORD) by that column, with its messages.
  void SortSummaryGrid(int column);
  void SortLineGrid(int column);

  QTableWidget* summary_grid() const { return summary_; }
  QTableWidget* lines_grid() const { return lines_; }

 signals:
  void currentChanged();
  // A double click or Enter on the summary grid.
  void chosen();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillSummaries();
  void FillLines();  // REMESAACTREC
  void SelectRow(int row);

  core::Workspace& ws_;
  QString folder_;
  std::vector<RemittanceSummary> rows_;
  std::vector<RemittanceLine> lines_shown_;
  QTableWidget* summary_ = nullptr;
  QTableWidget* lines_ = nullptr;
  bool filling_ = false;
};

// The chooser window "Remesa" (W_Imp1) of BR_REM1.
class RemittanceChooser : public QDialog {
  Q_OBJECT

 public:
  RemittanceChooser(core::Workspace& ws, int kind, int number, QWidget* parent = nullptr);
  RemittancePicker* picker() const { return picker_; }
  std::optional<RemittanceSummary> choice() const { return choice_; }
  void Choose();  // the selected row, then closes

 private:
  RemittancePicker* picker_ = nullptr;
  std::optional<RemittanceSummary> choice_;
};

// BR_REM1: the modal chooser opened on remittance (kind, number); the row
// chosen, or nullopt when the window was closed without a choice.
std::optional<RemittanceSummary> BR_REM1(core::Workspace& ws, int kind, int number, QWidget* parent = nullptr);

}  // namespace tolmo::remittances
