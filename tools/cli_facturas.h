// quelvora-cli facturas-emitidas importar FICHERO.csv: issued invoices from
// a client's invoice register into the company's FAC92.
// quelvora-cli facturas-recibidas importar FICHERO.csv: received invoices
// registered into FACREB, each with the next registration number.
// quelvora-cli cobros|pagos listado: the settlement listing of a date range.
#pragma once

#include <QString>

#include "core/workspace.h"

namespace tolmo::cli {

// Reads and imports the file into FAC92 of `folder` for company `company`.
// Messages go to the error output, one per refused invoice, and a summary to
// the standard output. Exit status: 0 all written, 1 something refused, 2 the
// file could not be read.
int ImportIssuedInvoicesCommand(core::Workspace& ws, const QString& folder, int company, const QString& path);

// The same for received invoices into FACREB; the standard output names the
// registration number each line got.
int ImportReceivedInvoicesCommand(core::Workspace& ws, const QString& folder, int company, const QString& path);

// `args` after "cobros listado" / "pagos listado": --desde F --hasta F
// --formato csv|pdf|xlsx|ods [--salida FICHERO] [--cuenta C]
// [--descripcion TEXTO]. CSV goes to the standard output unless --salida is
// given; the other formats are written to --salida, or to the listing's
// title + extension in the current folder. Exit status: 0 written, 1 no
// rows, 2 the command could not run.
int SettlementListingCommand(core::Workspace& ws, const QString& program_folder, const QString& folder,
                             int company, bool payments, const QStringList& args);

}  // namespace tolmo::cli
