// A program folder with a company registry for the company windows' tests.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>

#include "core/catalogue.h"
#include "core/company_registry.h"
#include "core/regeneration.h"
#include "core/session.h"
#include "core/workspace.h"
#include "qstring_printer.h"
#include "storage/cursor.h"
#include "support/test_support.h"
#include "ui/scripted_dialogs.h"
#include "ui_test_app.h"

namespace tolmo::ui {

struct RegistryRow {
  int nemp;
  const char* name;
  int year;
  int ant = 0;
  int sig = 0;
};

class CompanyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApp();
    cwd = QDir::currentPath();
    program = QString::fromStdString(dir.path().string());
    dialogs.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    session.SetProgramFolder(program, program + "/quelvora.ini");
  }
  void TearDown() override {
    ws.CLOSETABLES();
    QDir::setCurrent(cwd);
  }

  // EMPRESA with its tags and these records, then record `selected` chosen
  // as at start-up.
  void WriteRegistry(const std::vector<RegistryRow>& rows, int selected = 1) {
    ASSERT_TRUE(core::CREAR("EMPRESA", program).ok());
    core::RegenerationContext context;
    context.workspace = &ws;
    context.program_folder = program;
    context.company_folder = program;
    ASSERT_TRUE(core::W_REGFICCONTA("EMPRESA", context));
    core::Table* t = ws.ABRIRDBF("EMPRESA", "", "", "shared", program);
    ASSERT_TRUE(t);
    for (const RegistryRow& r : rows) {
      ASSERT_TRUE(t->Append());
      EXPECT_TRUE(t->SetNumber("NEMP", r.nemp));
      EXPECT_TRUE(t->SetText("EMP", QString::fromUtf8(r.name)));
      EXPECT_TRUE(t->SetNumber("EJERCICIO", r.year));
      EXPECT_TRUE(t->SetNumber("NEMPANT", r.ant));
      EXPECT_TRUE(t->SetNumber("NEMPSIG", r.sig));
      EXPECT_TRUE(t->SetText("RUTA", QStringLiteral("TOLMO%1").arg(r.nemp, 3, 10, QLatin1Char('0'))));
      EXPECT_TRUE(t->SetText("DIRECCION", "Calle Mayor 1"));
      EXPECT_TRUE(t->SetText("TEL1", "961234567"));
      EXPECT_TRUE(t->Commit());
      t->Unlock();
    }
    ws.CLOSETABLES();
    ASSERT_TRUE(core::SELEC_EMPRESA(session, ws, "MENU", selected));
  }

  QPushButton* Button(QWidget& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(name);
    EXPECT_TRUE(b) << name;
    return b;
  }

  test::TempFolder dir;
  QString program, cwd;
  core::Session session;
  core::Workspace ws;
  ScriptedDialogs dialogs;
  ScopedDialogs installed{dialogs};
};

}  // namespace tolmo::ui
