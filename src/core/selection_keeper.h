// Scope guards that put back what a lookup moved: the workspace's selected
// table (and, unless told otherwise, its record), or one table's order and
// record. Lookups that open and move other tables promise their callers to
// leave the selection as they found it; these keep that promise in one place.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "core/workspace.h"

namespace tolmo::core {

class SelectionKeeper {
 public:
  enum class Keep { kTableAndRecord, kTableOnly };

  explicit SelectionKeeper(Workspace& workspace, Keep keep = Keep::kTableAndRecord)
      : workspace_(workspace), keep_(keep) {
    if (Table* t = workspace.selected()) {
      alias_ = t->alias();
      path_ = t->path();
      recno_ = t->recno();
    }
  }
  ~SelectionKeeper() {
    if (alias_.isEmpty()) return;
    Table* t = workspace_.Find(alias_);
    // The alias may have been reopened on another file meanwhile: then there
    // is nothing of ours to put back.
    if (t == nullptr || t->path() != path_) return;
    workspace_.Select(alias_);
    if (keep_ == Keep::kTableAndRecord) t->GoTo(recno_);
  }
  SelectionKeeper(const SelectionKeeper&) = delete;
  SelectionKeeper& operator=(const SelectionKeeper&) = delete;

 private:
  Workspace& workspace_;
  Keep keep_;
  QString alias_, path_;
  uint32_t recno_ = 0;
};

// Keeps one table's order and record.
class PositionKeeper {
 public:
  explicit PositionKeeper(Table& table) : table_(table), order_(table.order()), recno_(table.recno()) {}
  ~PositionKeeper() {
    if (table_.order() != order_) table_.SetOrder(order_);
    table_.GoTo(recno_);
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  Table& table_;
  int order_;
  uint32_t recno_;
};

}  // namespace tolmo::core
