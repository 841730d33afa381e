// quelvora-cli resumen-iva and modelo-347: the VAT summary of a date range
// and the declaration of operations with third parties, as the windows give
// them.
#pragma once

#include <QStringList>

#include "core/workspace.h"

namespace tolmo::cli {

// Runs `args` (the command and its options) when it is one of these
// commands; -1 when it is not. Exit status otherwise: 0 done, 1 no data,
// 2 the command could not run (bad options, a file that cannot be written).
int VatCommand(core::Workspace& ws, const QString& program_folder, int company, const QString& folder,
               const QStringList& args);

}  // namespace tolmo::cli
