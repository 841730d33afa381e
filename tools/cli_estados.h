// The statements of quelvora-cli: the balance sheet ("balance-situacion")
// and the profit and loss account ("perdidas-ganancias", by dates or for
// the year), written as CSV (standard output by default), PDF, XLSX or ODS
// with the rows and totals the program's dialogs print.
#pragma once

#include <QStringList>
#include <optional>

#include "cli_listados.h"
#include "core/workspace.h"

namespace tolmo::cli {

// Runs `args` when it names a statement; nullopt for any other command.
// Exit status: 0 done, 2 when the command could not run (after a message on
// standard error).
std::optional<int> RunStatementCommand(core::Workspace& workspace, const ListingCompany& company,
                                       const QStringList& args);

QString StatementUsage();

}  // namespace tolmo::cli
