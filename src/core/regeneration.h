// Regeneration of tables: a table is copied, with the catalogue's current
// layout, into a work file beside it (which purges deleted records and adopts
// layout changes), its tags are built for the copy, and the copy then takes
// the table's place. Run on an empty folder, it is how a company folder gets
// its full set of tables.
//
// Crash safety: at every moment the table's own file (NAME.DBF) is a complete
// table, either the old one or the new one; its bag (NAME.CDX) is removed
// before the new table takes its place and put back only when it is in step
// with it. So whatever is found after a crash is either whole or recognisable:
// a work file NAME.RGD or NAME.RGX (removed), or a table without its bag
// (its tags are built). RecoverRegeneration does that, and every regeneration
// does it first for the table it works on. The old table is kept as FIN.DBF
// in the program folder, until the next regeneration replaces it.
//
// User-interface thread only; it closes every table of the workspace first.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

#include "core/workspace.h"

namespace tolmo::core {

// Balance recalculation run after CUENTAS when the journal tables exist.
// Receives the company folder.
using BalanceRebuild = std::function<void(const QString& company_folder)>;

struct RegenerationContext {
  Workspace* workspace = nullptr;
  QString program_folder;  // EMPRESA, PGC and the FIN.DBF copy of the old table
  QString company_folder;  // every other table
  // Moves progress bar `row` (1..12) to `percent`; null for no progress
  // display ("SINVENTANA").
  std::function<void(int row, int percent)> progress;
  // Shows a stop box; the window layer passes the dialog service's.
  std::function<void(const QString& text)> stop_message;
  // The balance recalculation of the chart of accounts; null when the caller
  // does not want it (a new, empty company).
  BalanceRebuild rebuild_balances;
  // Called at each point where an interruption leaves a different state on
  // disk, with the point's name ("copia", "indice", "sin_indice", "tabla",
  // "bolsa"). Tests stop the process there; null in the program.
  std::function<void(std::string_view point)> reached;
};

// Work files of an interrupted regeneration of `table`.
QString RegenerationWorkTable(const QString& table);  // "NAME.RGD"
QString RegenerationWorkBag(const QString& table);    // "NAME.RGX"

// Puts right what an interrupted regeneration left of `tables` in `folder`:
// removes the work files and builds the bag of a table that has none. A table
// another process has open is left alone (it is not an interrupted one).
// Cheap when nothing is left: a few file look-ups per table. Returns the
// tables whose bag it rebuilt; failures are added to `problems` when given.
QStringList RecoverRegeneration(const QString& folder, const QStringList& tables,
                                QStringList* problems = nullptr);

// PORCENT: percent a progress bar shows for record `recno` of `total` while
// tag `step` of `steps` is built.
int PORCENT(uint32_t recno, uint32_t step, uint32_t steps, uint32_t total);

// W_REGFICCONTA: regenerates one table, or every table for "TODOS" (the
// program-folder tables included), in the fixed order. Returns false when it
// stopped because a table could not be regenerated (in use by another copy of
// the program, or a file that cannot be written); the stop message named the
// table, and that table and its index file were left as they were (or, when
// only the bag could not be written, the table without a bag, which the next
// regeneration or opening of the company builds).
bool W_REGFICCONTA(const QString& table, const RegenerationContext& context);

}  // namespace tolmo::core
