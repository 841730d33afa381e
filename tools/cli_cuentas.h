// "cuentas importar" and "cuentas listar": the chart of accounts of a company
// from the command line.
#pragma once

#include <QString>

#include "core/workspace.h"

namespace tolmo::cli {

// Usage lines of the account commands.
extern const char* const kAccountsUsage;

// Creates or updates the accounts of a CSV file in CUENTAS of
// `company_folder`. Every line is checked before anything is written; a
// refused line is told (naming its line) and nothing of it is written, the
// others are.
int ImportAccounts(core::Workspace& ws, const QString& company_folder, const QString& path);

// Prints code, name and balance of every account, in code order.
int ListAccounts(core::Workspace& ws, const QString& company_folder);

}  // namespace tolmo::cli
