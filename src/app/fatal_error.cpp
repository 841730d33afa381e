#include "app/fatal_error.h"

#include <unistd.h>

#include <QDateTime>
#include <cstdio>
#include <exception>

#include "core/session.h"
#include "core/startup.h"
#include "ui/dialogs.h"

namespace tolmo::app {
namespace {

QString g_log_file;
std::function<void()> g_close_tables;
QtMessageHandler g_previous_handler = nullptr;

QString CurrentExceptionText() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return QStringLiteral("Terminacion anormal del programa");
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
  }
  return QStringLiteral("Excepcion desconocida");
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) FatalError(message);
  if (g_previous_handler != nullptr) g_previous_handler(type, context, message);
}

}  // namespace

bool TolmoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    FatalError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    FatalError(QStringLiteral("Excepcion desconocida"));
  }
}

void InstallFatalErrorHandling(const QString& log_file, std::function<void()> close_tables) {
  g_log_file = log_file;
  g_close_tables = std::move(close_tables);
  std::set_terminate([] { FatalError(CurrentExceptionText()); });
  QtMessageHandler previous = qInstallMessageHandler(OnQtMessage);
  if (previous != OnQtMessage) g_previous_handler = previous;
  core::InstallCrashLog(log_file);
}

void FatalError(const QString& error) {
  static bool handling = false;
  // An error while an error is being handled: nothing more can be done.
  if (handling) ::_exit(0);
  handling = true;

  QStringList callers = core::TakeActiveFunctionsAtThrow();
  if (callers.isEmpty()) callers = core::ActiveFunctions();
  if (!g_log_file.isEmpty()) {
    core::AppendToErrorLog(g_log_file, core::FatalErrorReport(QDateTime::currentDateTime(), error,
                                                              callers, core::NativeBacktrace(1)));
  }
  if (g_close_tables) {
    try {
      g_close_tables();
    } catch (...) {
    }
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    try {
      ui::MsgStop(error, QStringLiteral("Program Error"));
    } catch (...) {
    }
  }
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace tolmo::app
