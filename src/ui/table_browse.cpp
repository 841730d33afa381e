#include "ui/table_browse.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace tolmo::ui {

namespace {
constexpr size_t kCachedRows = 1024;
}

TableBrowseModel::TableBrowseModel(core::Table* table, std::vector<BrowseColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {
  Refresh();
}

void TableBrowseModel::SetTable(core::Table* table) {
  table_ = table;
  Refresh();
}

void TableBrowseModel::ForgetRows() {
  cache_.clear();
  if (!recnos_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TableBrowseModel::Refresh() {
  beginResetModel();
  recnos_.clear();
  rows_.clear();
  cache_.clear();
  if (table_ && table_->is_open()) {
    storage::DbfTable& t = table_->cursor().table();
    const uint32_t n = t.RecordCount();
    std::vector<bool> visible(static_cast<size_t>(n) + 1, false);
    const auto* fields = &t.fields();
    // A table that cannot be read to its end shows the records read so far.
    (void)t.Scan(1, n, [&](uint32_t recno, std::string_view rec) {
      if (rec[0] == '*') return true;
      if (filter_ && !filter_(core::RecordView(fields, rec, recno))) return true;
      visible[recno] = true;
      return true;
    });
    storage::CdxFile* bag = table_->cursor().index();
    const int order = table_->order();
    bool ordered = false;
    if (bag && order > 0) {
      ordered = bag->Scan(order - 1, [&](std::string_view, uint32_t recno) {
                      if (recno <= n && visible[recno]) recnos_.push_back(recno);
                      return true;
                    }).ok();
      // An index that cannot be walked leaves the rows in record order.
      if (!ordered) recnos_.clear();
    }
    if (!ordered) {
      for (uint32_t r = 1; r <= n; ++r)
        if (visible[r]) recnos_.push_back(r);
    }
    rows_.reserve(recnos_.size());
    for (size_t i = 0; i < recnos_.size(); ++i) rows_[recnos_[i]] = static_cast<int>(i);
  }
  endResetModel();
}

int TableBrowseModel::RowOf(uint32_t recno) const {
  auto it = rows_.find(recno);
  return it == rows_.end() ? -1 : it->second;
}

uint32_t TableBrowseModel::RecnoAt(int row) const {
  return row < 0 || static_cast<size_t>(row) >= recnos_.size() ? 0 : recnos_[static_cast<size_t>(row)];
}

int TableBrowseModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(recnos_.size());
}

int TableBrowseModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

const std::string* TableBrowseModel::Record(int row) const {
  const uint32_t recno = RecnoAt(row);
  if (!recno || !table_ || !table_->is_open()) return nullptr;
  auto it = cache_.find(recno);
  if (it != cache_.end()) return &it->second;
  if (cache_.size() >= kCachedRows) cache_.clear();
  std::string rec;
  if (!table_->cursor().table().ReadRecord(recno, &rec).ok()) return nullptr;
  return &cache_.emplace(recno, std::move(rec)).first->second;
}

QVariant TableBrowseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= static_cast<int>(columns_.size())) return {};
  const BrowseColumn& col = columns_[static_cast<size_t>(index.column())];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(col.alignment);
  if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != Qt::ForegroundRole) return {};
  const std::string* rec = Record(index.row());
  if (!rec) return {};
  core::RecordView view(&table_->cursor().table().fields(), *rec, RecnoAt(index.row()));
  if (role == Qt::BackgroundRole) {
    if (!background_) return {};
    auto c = background_(view);
    return c ? QVariant(*c) : QVariant();
  }
  if (role == Qt::ForegroundRole) {
    if (!foreground_) return {};
    auto c = foreground_(view);
    return c ? QVariant(*c) : QVariant();
  }
  if (col.value) return col.value(view);
  return view.Display(view.FieldIndex(col.field));
}

QVariant TableBrowseModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  return columns_[static_cast<size_t>(section)].heading;
}

// ---------------------------------------------------------------------------

TableBrowse::TableBrowse(core::Table* table, std::vector<BrowseColumn> columns, QWidget* parent)
    : QTableView(parent), model_(new TableBrowseModel(table, std::move(columns), this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(false);
  verticalHeader()->setVisible(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setStretchLastSection(false);
  for (int c = 0; c < static_cast<int>(model_->columns().size()); ++c)
    setColumnWidth(c, model_->columns()[static_cast<size_t>(c)].width);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TableBrowse::headerClicked);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { OnCurrentChanged(current); });
  connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (uint32_t r = model_->RecnoAt(i.row())) emit recordActivated(r);
  });
}

void TableBrowse::OnCurrentChanged(const QModelIndex& current) {
  const uint32_t recno = current.isValid() ? model_->RecnoAt(current.row()) : 0;
  if (core::Table* t = model_->table()) t->GoTo(recno);
  emit currentRecordChanged(recno);
}

void TableBrowse::Refresh() {
  const uint32_t keep = CurrentRecord();
  model_->Refresh();
  if (keep) GoToRecord(keep);
}

void TableBrowse::GoToRecord(uint32_t recno) {
  int row = model_->RowOf(recno);
  if (row < 0 && model_->rowCount() > 0) {
    // Not shown (deleted or filtered out): the first row; past the end: the last.
    const uint32_t count = model_->table() ? model_->table()->RecordCount() : 0;
    row = recno > count ? model_->rowCount() - 1 : 0;
  }
  if (row < 0) {
    if (core::Table* t = model_->table()) t->GoTo(0);
    emit currentRecordChanged(0);
    return;
  }
  const QModelIndex idx = model_->index(row, 0);
  if (currentIndex().row() == row) {
    OnCurrentChanged(idx);  // reload even when the row did not change
  } else {
    setCurrentIndex(idx);
  }
  scrollTo(idx);
}

uint32_t TableBrowse::CurrentRecord() const {
  return currentIndex().isValid() ? model_->RecnoAt(currentIndex().row()) : 0;
}

void TableBrowse::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    if (uint32_t r = CurrentRecord()) emit recordActivated(r);
    return;
  }
  QTableView::keyPressEvent(event);
}

}  // namespace tolmo::ui
