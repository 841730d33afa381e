// Parts the issued and received invoice editors share, private to the
// invoicing folder.
#pragma once

#include <QDate>
#include <QString>
#include <QTableWidgetItem>

#include "core/field_values.h"

namespace tolmo::invoicing::shared {

// A read-only grid cell, right-aligned for amounts.
inline QTableWidgetItem* Cell(const QString& text, bool right = false) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

using core::DateText;

// The caption of the entry button: to post the invoice, or to see its entry.
inline const QString kEntryCaptionPost = QStringLiteral("Contabilizar");
inline const QString kEntryCaptionView = QStringLiteral("Ver asiento");

}  // namespace tolmo::invoicing::shared
