// What the window tests of the program share: the QApplication (headless
// unless a platform was chosen), scripted dialogs that report to GoogleTest,
// and a way to act on a modal window while the test waits in its exec().
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <functional>
#include <ostream>

#include "ui/scripted_dialogs.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tolmo::test {

inline QApplication& AppTestApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return *app;
}

// Scripted dialogs installed for the lifetime of the fixture; every
// unexpected or mismatched box, and every expected one never shown, fails the
// test.
class DialogsFixture : public ::testing::Test {
 protected:
  DialogsFixture() : installed_(dialogs_) {
    AppTestApp();
    dialogs_.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  }

  ui::ScriptedDialogs dialogs_;

 private:
  ui::ScopedDialogs installed_;
};

// Runs `act` on the modal window as soon as it is up.
inline void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

}  // namespace tolmo::test
