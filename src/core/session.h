// The session state: the one record of values that every window and listing
// of a running program reads (program folder, selected company-year, its
// fiscal-year dates, closed-year flag, printer). main() creates one Session at
// start-up and hands it to what needs it; tests make their own.
//
// Also the program-name helpers and two small text helpers that listings and
// editors share.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "core/program_info.h"

namespace tolmo::core {

// The registry record of a company-year as company selection reads it. The
// optional fields are those an older registry may lack.
struct CompanyYear {
  int number = 0;                   // NEMP
  int record = 0;                   // record number in EMPRESA
  QString name;                     // EMP (untrimmed as stored is fine)
  int year = 0;                     // EJERCICIO
  std::optional<int> closed;        // CIERREJER, when the registry has it
  std::optional<QString> printer;   // IMPRESORA, when the registry has it
  QString folder;                   // RUTA, e.g. "TOLMO001"
};

// First and last day of fiscal year `year` for a program folder. Calendar
// years, except that legacy installations whose folder path contains ".KRB"
// (in any case) run from 01-11 of the previous year to 31-10 from 2006 on.
// Null dates for year 0 (no company selected).
std::pair<QDate, QDate> FiscalYearDates(const QString& program_folder, int year);

struct Session {
  // Every field at its neutral value: texts one blank, EMPRESA 20 blanks,
  // numbers 0, dates empty.
  Session() = default;

  // Back to the neutral values.
  void Reset() { *this = Session(); }

  // Start-up, once the program folder is known: RUTAINI, RUTATOLMO and
  // RUTAPROGRAMA take `folder` (native separators, no trailing separator),
  // NOMFICINI the configuration file, NOMPROGRAMA the display name.
  void SetProgramFolder(const QString& folder, const QString& config_file);

  // Company selection: fills every company field from the registry record
  // (names, year, closed flag, printer, folders, fiscal-year dates). The
  // company folder is RUTAPROGRAMA + separator + trimmed RUTA; when that
  // folder is not there but one whose name differs only in case is (folders
  // copied from Windows), that one is used.
  void SelectCompany(const CompanyYear& company);

  // Whether a company-year has been selected.
  bool HasCompany() const { return NUMEMP != 0; }

  // The folder that table names without a folder refer to: the company
  // folder once a company is selected, the program folder before.
  QString DefaultTableFolder() const;

  // The fields, named as the rest of the program knows them.
  QString RUTAPROGRAMA = QStringLiteral(" ");
  QString RUTAINI = QStringLiteral(" ");
  QString NOMFICINI = QStringLiteral(" ");
  QString RUTATOLMO = QStringLiteral(" ");
  QString NOMPROGRAMA = QStringLiteral(" ");
  int NUMEMP = 0;
  int RECNOEMPRESA = 0;
  QString EMPRESA = QString(20, QLatin1Char(' '));
  QString NOMEMP = QStringLiteral(" ");
  QString NOMEMPRESC = QStringLiteral(" ");
  QString NOMEMPRESA = QStringLiteral(" ");
  int EJERANY = 0;
  int EJERCERRADO = 0;
  QString EMP_IMPRESORA = QStringLiteral(" ");
  QString DIREMP = QStringLiteral(" ");
  QString RUTAEMPRESA = QStringLiteral(" ");
  QString RUTAEMP = QStringLiteral(" ");
  QDate DMA;
  QDate DMA1;
  QDate DMA2;
  int PAG = 0;
};

// --- Program identity -------------------------------------------------------

// "QUELVORA", the program identifier.
QString PROGRAMA();
// Whether the function `name` (compared ignoring case) is among the active
// callers: the functions that marked themselves with ActiveFunction and have
// not returned yet.
bool PROGRAMA(const QString& name);

// Marks a named function of the program as running for the lifetime of the
// object, for PROGRAMA(name) and for the chain of callers in the fatal-error
// log. `name` must outlive the object (a string literal).
class ActiveFunction {
 public:
  explicit ActiveFunction(const char* name);
  ~ActiveFunction();
  ActiveFunction(const ActiveFunction&) = delete;
  ActiveFunction& operator=(const ActiveFunction&) = delete;

 private:
  int exceptions_at_entry_;
};

// The active functions, outermost first.
QStringList ActiveFunctions();
// The same without allocating, for a crash handler: the names (string
// literals) and their count through `count`; only the 64 outermost are kept.
const char* const* ActiveFunctionNames(int* count);
// The chain of active functions as it was when an exception last started to
// unwind through a marked function; empty when none did. Read (and cleared)
// by the fatal-error handling, which runs after the chain is gone.
QStringList TakeActiveFunctionsAtThrow();

// Display name for a program identifier: "TOLMO Contabilidad" for this
// program (compared ignoring case); any other identifier comes back unchanged.
QString NOMBRE_PROGRAMA(const QString& id = QString::fromUtf8(kProgramId));
// Display name + " v" + major + "." + minor: "TOLMO Contabilidad v3.1". Any
// other identifier comes back unchanged.
QString VERSION_PROGRAMA(const QString& id = QString::fromUtf8(kProgramId));
// "quelvora" for this program; for "RUTAFICHEROEXE" the running executable's
// full path; for anything else the running executable's file name.
QString FICHERO_PROGRAMA(const QString& id = QString::fromUtf8(kProgramId));
// Folder of the running executable.
QString RUTA_PROGRAMA();
// Full path of the running executable (empty when it cannot be found).
QString ExecutablePath();

// Proper case: the text lowered, then the first letter of every word (after
// the start or a blank) raised.
QString NOMPROPIO(const QString& text);
// A print dialog's title without its leading "IMPRIMIR: " (compared in upper
// case); other titles unchanged.
QString TITULOQIMP(const QString& title);

}  // namespace tolmo::core
