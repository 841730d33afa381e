// Index tags of the program's tables and the groups of the file regeneration.
//
// Every table of the program has one compound index file of its own name with
// the tag ORDEN1 and, for most tables, ORDEN2; callers select them by number.
// The key expression texts are written into the index files as they stand
// here, so other copies of the program (and other xBase programs) read the
// same tags: never reword them.
//
// Constant data and lookups only; safe from any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <string_view>

#include "core/catalogue.h"

namespace tolmo::core {

inline constexpr std::string_view kTagOrden1 = "ORDEN1";
inline constexpr std::string_view kTagOrden2 = "ORDEN2";

// The index file (bag) of one table. No tag has a filter and none is unique.
struct IndexDefinition {
  std::string_view table;
  TableFolder folder;
  std::string_view orden1;  // key expression of tag 1
  std::string_view orden2;  // key expression of tag 2; empty when the bag has one tag

  int tag_count() const { return orden2.empty() ? 1 : 2; }
  // Tag name and key of tag n (1 or 2); empty views for any other n.
  std::string_view tag_name(int n) const;
  std::string_view key(int n) const;
};

// Every bag, in the order regeneration works through them: EMPRESA, CUENTAS,
// APUNTES, CIERRE, FAC92, COBROS, FACREB, PAGOS, FACVTO, TOPCOD, PGC, REMESA,
// REMLIN.
std::span<const IndexDefinition> IndexDefinitions();

// The bag of a table (name normalised as the catalogue does), or null for a
// table without one (work tables, other programs' tables).
const IndexDefinition* FindIndexDefinition(const QString& table);

// The tables "TODOS" regenerates, in order (the same order as above).
const QStringList& RegenerationOrder();

// The tables a regeneration request names, in regeneration order: every one
// for "TODOS" (any case), the table itself when it has a bag, else none.
QStringList TablesToRegenerate(const QString& request);

// One row of the "Regenerar ficheros" window: check box "Si_" + n, progress
// bar "Progress_" + n, label "Label_" + n.
struct RegenerationRow {
  int number;  // 1..12
  std::string_view label;
  std::span<const std::string_view> tables;  // regenerated in this order

  // The progress steps the row's bar is split into: one per tag of its tables.
  int steps() const;
};

// The twelve rows, in window order.
std::span<const RegenerationRow> RegenerationRows();

// Where building a table's tags moves the progress bar: its row, and the step
// of the row's bar that its first tag is (the next tags follow). REMESA and
// REMLIN share row 12: REMESA's tag is step 1 of 2 and REMLIN's step 2 of 2.
struct RegenerationStep {
  const RegenerationRow* row;
  int first_step;  // 1-based
};
std::optional<RegenerationStep> RegenerationStepOf(const QString& table);

}  // namespace tolmo::core
