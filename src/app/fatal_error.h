// What happens when the program meets an error it cannot recover from (an
// exception that nobody handled, a fatal Qt message, a crash): the error is
// appended to the error log with the date, the time and the chain of callers,
// the tables are closed, the error is shown in a box titled "Program Error",
// and the process ends with exit code 0.
//
// User-interface thread only.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace tolmo::app {

// The application object of the program: an exception that escapes an event
// handler or a slot ends the program through FatalError instead of unwinding
// through Qt.
class TolmoApplication : public QApplication {
  Q_OBJECT

 public:
  TolmoApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// Sets where fatal errors are logged and what closes the tables, and takes
// over std::terminate, Qt's fatal messages and the crash signals.
void InstallFatalErrorHandling(const QString& log_file, std::function<void()> close_tables);

// Logs `error`, closes the tables, shows the box and ends the process.
[[noreturn]] void FatalError(const QString& error);

}  // namespace tolmo::app
