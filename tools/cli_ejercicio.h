// "cierre", "ejercicio abrir" and "saldos-iniciales traspasar": the year end
// of a company from the command line, as the windows do it.
#pragma once

#include <QString>
#include <QStringList>

#include "core/workspace.h"

namespace tolmo::cli {

// Usage lines of the year-end commands.
extern const char* const kYearUsage;

// Whether `command` is one of them.
bool IsYearCommand(const QString& command);

// Runs `args` ("cierre --ejercicio AAAA [--fecha dd-mm-aaaa]", "ejercicio
// abrir", "saldos-iniciales traspasar") for company-year `company` of the
// registry in `program_folder`.
int YearCommand(core::Workspace& workspace, const QString& program_folder, int company, const QStringList& args);

}  // namespace tolmo::cli
