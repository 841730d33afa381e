// The QApplication that window tests need, made once on first use (the test
// program's main comes from GoogleTest). Runs headless unless a platform was
// chosen.
#pragma once

#include <QApplication>

namespace tolmo::test {

inline QApplication& UiApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace tolmo::test
