// "empresa crear" and "empresa listar": the company registry of a program
// folder from the command line.
#pragma once

#include <QString>
#include <QStringList>

namespace tolmo::cli {

// Usage lines of the company commands.
extern const char* const kCompanyUsage;

// Runs "empresa ..." (`args` without "empresa") on the program folder.
int CompanyCommand(const QString& program_folder, const QStringList& args);

}  // namespace tolmo::cli
