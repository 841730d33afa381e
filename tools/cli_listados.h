// The listings of quelvora-cli: the subaccount ledger, the trial balances and
// the ledger book, written as CSV (standard output by default), PDF, XLSX or
// ODS with the same rows the program's windows print.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/workspace.h"

namespace tolmo::cli {

// The company a command works on.
struct ListingCompany {
  QString program_folder;
  QString folder;
  int number = 0;
};

// Runs `args` when it names a listing ("mayor", "sumas-saldos",
// "sumas-saldos-cuenta", "libro-mayor"); nullopt for any other command.
// Returns the exit status: 0 done, 2 when the command could not run (after
// a message on standard error).
std::optional<int> RunListingCommand(core::Workspace& workspace, const ListingCompany& company,
                                     const QStringList& args);

// The usage lines of the listings.
QString ListingUsage();

}  // namespace tolmo::cli
