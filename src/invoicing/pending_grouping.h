// The rules of the pending-balance grouping windows, without a screen: the
// rows picked so far (the last one is the target), the total of their
// pending amounts, where the invoice browse starts for the next row, and
// what removing a row leaves selected. Reading a chosen invoice and the
// transfer itself are GroupingRowAt and TransferPendingBalances.
//
// A plain value class. User-interface thread, like the window that owns it.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "invoicing/collections_review.h"

namespace tolmo::invoicing {

// Where the browse opens for a new row.
struct GroupingBrowseStart {
  int company = 0;        // 0: the session's company
  QString series = QStringLiteral("A");  // issued invoices
  int64_t number = 0;     // invoice number / registration number
};

class PendingGrouping {
 public:
  explicit PendingGrouping(SettlementKind kind) : kind_(kind) {}

  SettlementKind kind() const { return kind_; }
  const std::vector<GroupingRow>& rows() const { return rows_; }
  // The sum of the rows' pending amounts.
  Amount Total() const;

  // The last row's invoice and company; series "A" number 0 of the session's
  // company on an empty grid. An issued invoice's series and number are
  // taken back from its "number-series" text.
  GroupingBrowseStart BrowseStart() const;

  // The chosen invoice becomes the new last row (the target).
  void Add(const GroupingRow& row) { rows_.push_back(row); }
  // Removes row `index`; the row to select afterwards (the same position,
  // or the new last row), -1 when none is left or the index was not a row.
  int Remove(int index);
  // The rows as the tables now hold them (after a transfer); a row whose
  // invoice is gone keeps what it showed.
  void Refresh(core::Workspace& ws);

  // The texts of a row's visible and hidden cells, in the order of the
  // grid's columns ("Ruta", "Empresa", "Recno", ...).
  QStringList Cells(const GroupingRow& row) const;
  QStringList Headings() const;
  std::vector<int> Widths() const;

 private:
  SettlementKind kind_;
  std::vector<GroupingRow> rows_;
};

}  // namespace tolmo::invoicing
