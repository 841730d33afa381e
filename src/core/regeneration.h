// Regeneration of tables: a table is moved out of the way, created again with
// the catalogue's current layout, its live records copied back (which purges
// deleted records and adopts layout changes) and its tags built anew. Run on
// an empty folder, it is how a company folder gets its full set of tables.
//
// User-interface thread only; it closes every table of the workspace first.
#pragma once

#include <QString>
#include <functional>

#include "core/workspace.h"

namespace tolmo::core {

struct RegenerationContext {
  Workspace* workspace = nullptr;
  QString program_folder;  // EMPRESA, PGC and the FIN.DBF work copy
  QString company_folder;  // every other table
  // Moves progress bar `row` (1..12) to `percent`; null for no progress
  // display ("SINVENTANA").
  std::function<void(int row, int percent)> progress;
  // Shows a stop box; the window layer passes the dialog service's.
  std::function<void(const QString& text)> stop_message;
};

// Balance recalculation run after CUENTAS when the journal tables exist; the
// chart of accounts installs it. Receives the company folder.
using BalanceRebuild = std::function<void(const QString& company_folder)>;
void SetBalanceRebuildHook(BalanceRebuild hook);

// PORCENT: percent a progress bar shows for record `recno` of `total` while
// tag `step` of `steps` is built.
int PORCENT(uint32_t recno, uint32_t step, uint32_t steps, uint32_t total);

// W_REGFICCONTA: regenerates one table, or every table for "TODOS" (the
// program-folder tables included), in the fixed order. Returns false when it
// stopped because a table could not be regenerated (in use by another copy of
// the program, or a file that cannot be written); the stop message named the
// table, and that table and its index file were left as they were.
bool W_REGFICCONTA(const QString& table, const RegenerationContext& context);

}  // namespace tolmo::core
