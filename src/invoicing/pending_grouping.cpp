#include "invoicing/pending_grouping.h"

#include <algorithm>

#include "reports/amount_format.h"

namespace tolmo::invoicing {

Amount PendingGrouping::Total() const {
  Amount total;
  for (const GroupingRow& r : rows_) total = total + r.pending;
  return total;
}

GroupingBrowseStart PendingGrouping::BrowseStart() const {
  GroupingBrowseStart start;
  if (rows_.empty()) return start;
  const GroupingRow& last = rows_.back();
  start.company = last.company;
  if (kind_ == SettlementKind::kCollections) {
    const int dash = last.identification.lastIndexOf(QLatin1Char('-'));
    start.number = last.identification.left(dash < 0 ? last.identification.size() : dash).trimmed().toLongLong();
    const QString series = dash < 0 ? QString() : last.identification.mid(dash + 1).trimmed();
    if (!series.isEmpty()) start.series = series;
  } else {
    start.number = last.identification.trimmed().toLongLong();
  }
  return start;
}

int PendingGrouping::Remove(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return -1;
  rows_.erase(rows_.begin() + index);
  if (rows_.empty()) return -1;
  return std::min(index, static_cast<int>(rows_.size()) - 1);
}

void PendingGrouping::Refresh(core::Workspace& ws) {
  for (GroupingRow& r : rows_) {
    if (auto now = GroupingRowAt(ws, kind_, r.folder, r.company, r.recno)) r = *now;
  }
}

QStringList PendingGrouping::Headings() const {
  if (kind_ == SettlementKind::kCollections)
    return {QStringLiteral("Ruta"),  QStringLiteral("Empresa"), QStringLiteral("Recno"),
            QStringLiteral("Factura"), QStringLiteral("Fecha"), QStringLiteral("Codigo"),
            QStringLiteral("Nombre"), QStringLiteral("Importe"), QStringLiteral("Pendiente")};
  return {QStringLiteral("Ruta"),   QStringLiteral("Empresa"), QStringLiteral("Recno"),
          QStringLiteral("Registro"), QStringLiteral("Fecha"), QStringLiteral("Codigo"),
          QStringLiteral("Nombre"), QStringLiteral("Factura"), QStringLiteral("Importe"),
          QStringLiteral("Pendiente")};
}

std::vector<int> PendingGrouping::Widths() const {
  if (kind_ == SettlementKind::kCollections) return {0, 0, 0, 75, 80, 0, 200, 80, 80};
  return {0, 0, 0, 75, 80, 0, 200, 60, 80, 80};
}

QStringList PendingGrouping::Cells(const GroupingRow& r) const {
  const auto money = [](Amount a) { return reports::MIL(a, 16, 2).trimmed(); };
  QStringList cells{r.folder, QString::number(r.company), QString::number(r.recno), r.identification.trimmed(),
                    r.date.toString(QStringLiteral("dd-MM-yyyy")), QString::number(r.account), r.name.trimmed()};
  if (kind_ == SettlementKind::kPayments) cells << r.reference.trimmed();
  cells << money(r.total) << money(r.pending);
  return cells;
}

}  // namespace tolmo::invoicing
