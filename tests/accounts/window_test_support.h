// What the window tests share: the application, a company with a session on
// it, scripted dialogs, and a way to act on a modal window once it is up.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "accounts_test_support.h"
#include "core/session.h"
#include "ui/scripted_dialogs.h"
#include "ui/ui_test_app.h"

namespace tolmo::accounts::test {

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : installed_(dialogs) {
    tolmo::test::UiApp();
    dialogs.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    session.RUTAPROGRAMA = company.program;
    session.RUTAEMPRESA = company.folder;
    session.NUMEMP = 1;
    session.EJERANY = 2010;
    session.DMA1 = QDate(2010, 1, 1);
    session.DMA2 = QDate(2010, 12, 31);
  }

  // Runs `act` on the modal window named `name` as soon as it is shown.
  void WhenModal(const QString& name, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
          timer->stop();
          timer->deleteLater();
          act(w);
          return;
        }
      }
    });
    timer->start();
  }

  static QLineEdit* Box(QWidget* window, const char* name) {
    auto* box = window->findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(box, nullptr) << name;
    return box;
  }

  Company company;
  core::Session session;
  ui::ScriptedDialogs dialogs;

 private:
  ui::ScopedDialogs installed_;
};

}  // namespace tolmo::accounts::test
