// A browse: a grid of a table's visible records in its controlling order, one
// row per record. Rows are read when they are shown, so a table of a hundred
// thousand records opens and scrolls at once. Moving in the grid moves the
// table to the record (windows load their fields from it).
//
// The grid keeps a list of record numbers built by Refresh(); call it after
// the table changed (appends, deletions, another order). User-interface
// thread only; the table must stay open while the grid exists.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/record_view.h"
#include "core/table.h"

namespace tolmo::ui {

struct BrowseColumn {
  BrowseColumn(QString heading_, QString field_, int width_ = 100,
               Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter,
               std::function<QString(const core::RecordView&)> value_ = nullptr)
      : heading(std::move(heading_)), field(std::move(field_)), width(width_),
        alignment(alignment_), value(std::move(value_)) {}

  QString heading;
  QString field;  // shown as RecordView::Display unless `value` is given
  int width = 100;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  std::function<QString(const core::RecordView&)> value;
};

class TableBrowseModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using RecordTest = std::function<bool(const core::RecordView&)>;
  using RecordColor = std::function<std::optional<QColor>(const core::RecordView&)>;

  TableBrowseModel(core::Table* table, std::vector<BrowseColumn> columns, QObject* parent = nullptr);

  core::Table* table() const { return table_; }
  void SetTable(core::Table* table);
  // Only records passing `test` are shown (besides not being deleted).
  void SetFilter(RecordTest test) { filter_ = std::move(test); }
  void SetRowColors(RecordColor background, RecordColor foreground = nullptr) {
    background_ = std::move(background);
    foreground_ = std::move(foreground);
  }
  // Re-reads which records are shown and in what order.
  void Refresh();
  // Forgets the rows read so far (a record changed in place).
  void ForgetRows();

  int RowOf(uint32_t recno) const;
  uint32_t RecnoAt(int row) const;
  const std::vector<BrowseColumn>& columns() const { return columns_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::string* Record(int row) const;

  core::Table* table_;
  std::vector<BrowseColumn> columns_;
  std::vector<uint32_t> recnos_;
  std::unordered_map<uint32_t, int> rows_;
  RecordTest filter_;
  RecordColor background_, foreground_;
  mutable std::unordered_map<uint32_t, std::string> cache_;
};

class TableBrowse : public QTableView {
  Q_OBJECT
 public:
  TableBrowse(core::Table* table, std::vector<BrowseColumn> columns, QWidget* parent = nullptr);

  TableBrowseModel* browse_model() const { return model_; }
  // Re-reads the rows and keeps the current record selected when still shown.
  void Refresh();
  // Selects the row of `recno` (the first row when it is not shown; the last
  // row past the end of the table) and moves the table there.
  void GoToRecord(uint32_t recno);
  // Record of the selected row; 0 when none.
  uint32_t CurrentRecord() const;

 signals:
  // The selected row changed; the table is already on `recno` (0: no row).
  void currentRecordChanged(uint32_t recno);
  void headerClicked(int column);
  // Double click or Enter on a row.
  void recordActivated(uint32_t recno);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnCurrentChanged(const QModelIndex& current);
  TableBrowseModel* model_;
};

}  // namespace tolmo::ui
