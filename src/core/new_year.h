// Opening the next fiscal year of a company: a new company-year number, a new
// company folder with every company table, the chart of accounts and the
// codes table carried over (the chart's figures at 0), the company's settings
// files copied, and the registry's links between the two years.
//
// The new folder is built under a work name in the program folder and takes
// its own name only when complete; the registry is written last, and a
// failure there takes the folder away again. So whatever fails part-way
// (disk full, a table another copy holds, a damaged table) leaves the
// registry and the folders as they were, and the caller is told what failed.
//
// No windows here: progress and messages go to the caller. User-interface
// thread only, like every table operation.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/session.h"
#include "core/workspace.h"

namespace tolmo::core {

// One more than the highest of 1, the numbers of the sub-folders named
// "TOLMO" + three digits (any case) and the registry's numbers.
int NewCompanyYearNumber(const QStringList& folder_names, const std::vector<int>& registry_numbers);

// What the opening is about to do, for the window to show.
struct NewYearPlan {
  int old_number = 0;   // the session's NUMEMP
  int number = 0;       // the new company-year number
  int year = 0;         // the new fiscal year: EJERANY + 1
  QString company;      // NOMEMPRESC + " " + the new year
  QString folder_name;  // "TOLMO" + three digits
  QString folder;       // program folder + separator + folder_name
};

// The plan for the session's company, or nullopt with `refusal` (Spanish,
// for a stop box titled "error") when the next year is already open (the
// session's closed flag, or the registry's NEMPSIG of the company is not 0),
// the registry cannot be read, or no number 1-999 is left.
std::optional<NewYearPlan> PlanNewYear(const Session& session, Workspace& workspace, QString* refusal);

// The steps, as the window's bars are labelled.
enum class NewYearStep {
  kFolders = 1,   // "Creando directorios"
  kTables = 2,    // "Creando ficheros"
  kAccounts = 3,  // "Actualizar subcuentas"
  kCodes = 4,     // "Actualizar codigos"
  kRebuild = 5,   // "Regenerando ficheros"
};
// Called with 20 when a step starts and 100 when it ends.
using NewYearProgress = std::function<void(NewYearStep step, int percent)>;

struct [[nodiscard]] NewYearResult {
  bool ok = false;
  // For the user, in Spanish: what failed; empty on success.
  QString message;
};

// EMPAPE's work for `plan` (from PlanNewYear): builds the new folder with
// every company table, the old year's CUENTAS with DEBE, HABER and SALDO at 0
// and its TOPCOD, and the old folder's ".INI" and ".MEM" files (any case);
// then, the folder in place, appends the new registry record (a copy of the
// old one with NEMP the new number, EJERCICIO the next year, NEMPANT the old
// number, NEMPSIG 0, RUTA the folder's name, RUTACONTA empty, CIERREJER 0)
// and marks the old one (NEMPSIG the new number, CIERREJER 1). The old
// year's tables are only read. Every table of the workspace is closed; the
// session is left on the old year.
NewYearResult OpenNewYear(const Session& session, Workspace& workspace, const NewYearPlan& plan,
                          const NewYearProgress& progress = nullptr);

// The work folder's name of a new year's folder, while it is built.
QString NewYearWorkFolderName(const QString& folder_name);

}  // namespace tolmo::core
