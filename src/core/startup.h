// What the program works out and takes hold of before its main window opens:
// where the program folder is, where the configuration file and the error log
// live, the one-copy-per-executable lock; reading and writing the
// configuration file; the fatal-error log; and the clean-up after the main
// window has gone.
//
// Plain logic over files and folders; no windows. User-interface thread only,
// except the crash handler installed by InstallCrashLog.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/session.h"
#include "core/workspace.h"

namespace tolmo::core {

// --- Program folder ---------------------------------------------------------

// What the program folder is decided from. SystemStartupInputs() fills it from
// the running process; tests fill their own.
struct StartupInputs {
  QString current_folder;   // the process's current folder
  QString executable_path;  // full path of the running executable
  // The user's configuration and data folders (XDG, e.g. ~/.config and
  // ~/.local/share); used when the executable's folder cannot be written.
  QString user_config_folder;
  QString user_data_folder;
  // Whether a folder can be written; FolderIsWritable unless a test decides.
  std::function<bool(const QString&)> is_writable;
};

StartupInputs SystemStartupInputs();

// Where things are, all with native separators and without a trailing one.
struct StartupPaths {
  QString executable_path;
  QString executable_folder;
  // False for an installed program whose folder cannot be written: the
  // configuration file, the default program folder and the error log then
  // live in the user's folders.
  bool executable_folder_writable = true;
  QString config_file;     // NOMFICINI
  QString program_folder;  // RUTAPROGRAMA as found at start-up
  QString error_log;       // "error.log"
};

// The program folder, in this order:
//  1. the current folder when it holds the program file "quelvora" and can be
//     written;
//  2. otherwise the executable's folder, or "quelvora" in the user's data
//     folder when the executable's folder cannot be written;
//  3. replaced by key RutaPrograma of section [Rutas] of the configuration
//     file when the file exists and the key holds a path (a relative one is
//     taken from the executable's folder).
// The configuration file is the executable's path + ".ini" (".exe" replaced),
// or "quelvora/<file name>.ini" in the user's configuration folder when the
// executable's folder cannot be written. Nothing is written.
StartupPaths FindStartupPaths(const StartupInputs& inputs);

// Whether a file can be created in `folder` (tried, not guessed from the
// permission bits: read-only mounts and root differ from what they say).
bool FolderIsWritable(const QString& folder);

// --- Configuration file -----------------------------------------------------
//
// An INI profile: "[Section]" lines, then "key=value" lines; ";" or "#" start
// a comment line. Sections and keys are matched ignoring case, values are
// trimmed and lose one pair of surrounding double quotes, the first matching
// line wins. Files written by the Windows version (Windows-1252, CRLF) are
// read as they are.

// The value of `key` in `section`; nullopt when the file, the section or the
// key is missing or the file cannot be read.
std::optional<QString> ReadIniValue(const QString& file, const QString& section,
                                    const QString& key);

// Sets `key` in `section` to `value`, creating the file, its folder, the
// section or the key as needed; every other line is kept as it was, with the
// file's own line ends and encoding. The file is replaced atomically. False,
// with the reason in *error, when it cannot be written.
bool WriteIniValue(const QString& file, const QString& section, const QString& key,
                   const QString& value, QString* error = nullptr);

// --- One copy per executable ------------------------------------------------

// A lock on a file named from the executable's full path, in the system's
// temporary folder, held for the lifetime of the object. A second process
// (of any user) running the same executable file cannot take it; the kernel
// drops it when the process ends, however it ends.
class SingleInstanceLock {
 public:
  enum class State {
    kAcquired,    // this is the only copy
    kHeld,        // another copy of the same executable runs
    kUnavailable  // the lock file cannot be opened; nothing is known
  };

  // `lock_folder` defaults to the temporary folder.
  explicit SingleInstanceLock(const QString& executable_path, const QString& lock_folder = {});
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  State state() const { return state_; }
  QString lock_file() const { return lock_file_; }

 private:
  State state_ = State::kUnavailable;
  QString lock_file_;
  int fd_ = -1;
};

// --- Fatal errors -----------------------------------------------------------

// One entry of the error log: date, time, error text, the chain of the
// program's functions that were running (outermost first) and the native
// call stack, as plain text ending in an empty line.
QString FatalErrorReport(const QDateTime& when, const QString& error, const QStringList& callers,
                         const QStringList& stack);

// Appends `report` to `log_file` (UTF-8), creating it and its folder as
// needed; false when it cannot be written.
bool AppendToErrorLog(const QString& log_file, const QString& report);

// The native call stack of the caller, innermost first, one frame a line,
// with C++ names demangled where the executable exports them.
QStringList NativeBacktrace(int skip_frames = 0);

// For crash signals (segmentation fault, bus error, illegal instruction,
// arithmetic fault, abort): appends a report with the chain of active
// functions and the native stack to `log_file` and ends the process with exit
// code 0, as every fatal error does. Written without allocating, so it works
// from the signal handler; no window can be shown there.
void InstallCrashLog(const QString& log_file);

// --- Company registry -------------------------------------------------------

// The company registry "EMPRESA.DBF" of `program_folder`, found whatever the
// case of its name; empty when there is none.
QString CompanyRegistryFile(const QString& program_folder);

// What the registry steps of start-up ask and tell the user.
struct RegistryPrompts {
  std::function<bool(const QString& text)> ask;   // a yes/no question; true for yes
  std::function<void(const QString& text)> stop;  // a stop box
};

enum class RegistryStartup {
  kSelected,   // the company-year with the highest number is the session's
  kDeclined,   // there was no registry and the user did not want one: the program ends
  kNoCompany,  // the registry could not be made or read, or holds no company (the
               // user has been told); the session has no company
};

// Start-up steps 7 to 9, with the program folder as the workspace's default
// folder: a missing registry is offered ("No existe el fichero de empresas"
// ...) and made with the first company-year (CreateFirstCompany); a registry
// without its index file gets tag ORDEN1 (BuildRegistryIndex); then the
// company-year with the highest number is selected (SELEC_EMPRESA in mode
// "MENU"), which makes its folder the current and default folder.
RegistryStartup StartCompanyRegistry(Session& session, Workspace& workspace,
                                     const RegistryPrompts& prompts);

// The first start: EMPRESA made from the catalogue with one record (1,
// "EMPRESA EN PRUEBAS", the current year, "TOLMO001"), its index tag ORDEN1,
// and the folder TOLMO001 filled with every company table by the
// regeneration, run without a window. Every table is closed afterwards and
// the program folder is the default folder again. False when something could
// not be made (the user has been told through `prompts.stop`).
bool CreateFirstCompany(Session& session, Workspace& workspace, const RegistryPrompts& prompts);

// Builds the registry's index file "EMPRESA.CDX" with tag ORDEN1 (NEMP),
// opening EMPRESA exclusively. False, with the reason in *error, when the
// table cannot be opened or the file written.
bool BuildRegistryIndex(const QString& program_folder, QString* error = nullptr);

// --- After the main window has gone -----------------------------------------

// Removes the folder "TOLMOF" (any case) of `folder` when it is empty. Other
// folders, a non-empty "TOLMOF" and failures are left alone; true when one
// was removed.
bool RemoveTolmofFolder(const QString& folder);

}  // namespace tolmo::core
