// quelvora-cli facturas-emitidas importar FICHERO.csv: issued invoices from
// a client's invoice register into the company's FAC92.
#pragma once

#include <QString>

#include "core/workspace.h"

namespace tolmo::cli {

// Reads and imports the file into FAC92 of `folder` for company `company`.
// Messages go to the error output, one per refused invoice, and a summary to
// the standard output. Exit status: 0 all written, 1 something refused, 2 the
// file could not be read.
int ImportIssuedInvoicesCommand(core::Workspace& ws, const QString& folder, int company, const QString& path);

}  // namespace tolmo::cli
