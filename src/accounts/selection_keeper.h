// Keeps the workspace's selected table and its record across a lookup that
// opens and moves other tables, as the shared lookups promise their callers.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "core/workspace.h"

namespace tolmo::accounts {

class SelectionKeeper {
 public:
  explicit SelectionKeeper(core::Workspace& workspace) : workspace_(workspace) {
    if (core::Table* t = workspace.selected()) {
      alias_ = t->alias();
      path_ = t->path();
      recno_ = t->recno();
    }
  }
  ~SelectionKeeper() {
    if (alias_.isEmpty()) return;
    core::Table* t = workspace_.Find(alias_);
    // The alias may have been reopened on another file meanwhile: then there
    // is nothing of ours to put back.
    if (t == nullptr || t->path() != path_) return;
    workspace_.Select(alias_);
    t->GoTo(recno_);
  }
  SelectionKeeper(const SelectionKeeper&) = delete;
  SelectionKeeper& operator=(const SelectionKeeper&) = delete;

 private:
  core::Workspace& workspace_;
  QString alias_, path_;
  uint32_t recno_ = 0;
};

// Keeps one table's order and record.
class PositionKeeper {
 public:
  explicit PositionKeeper(core::Table& table)
      : table_(table), order_(table.order()), recno_(table.recno()) {}
  ~PositionKeeper() {
    if (table_.order() != order_) table_.SetOrder(order_);
    table_.GoTo(recno_);
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  core::Table& table_;
  int order_;
  uint32_t recno_;
};

}  // namespace tolmo::accounts
