// The "Regenerar ficheros" window driven headless with scripted dialogs.
#include "ui/regfic_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "core/catalogue.h"
#include "core/session.h"
#include "qstring_printer.h"
#include "support/test_support.h"
#include "ui/scripted_dialogs.h"
#include "ui_test_app.h"
#include "ui/winbremp1_window.h"

namespace tolmo::ui {
namespace {

class RegficTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApp();
    program = QString::fromStdString(dir.path().string());
    company = QDir(program).filePath("TOLMO001");
    QDir().mkpath(company);
    dialogs.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  }
  QPushButton* Button(QWidget& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(name);
    EXPECT_TRUE(b) << name;
    return b;
  }
  test::TempFolder dir;
  QString program, company;
  core::Workspace ws;
  ScriptedDialogs dialogs;
  ScopedDialogs installed{dialogs};
};

TEST_F(RegficTest, NothingTickedStopsWithAMessage) {
  Regfic w(ws, program, company);
  EXPECT_EQ(w.windowTitle(), "Regenerar ficheros " + company);
  EXPECT_EQ(w.size(), QSize(800, 500));
  EXPECT_FALSE(Button(w, "Bt_Salir")->isEnabled());
  dialogs.ExpectMessage(MessageKind::kStop, "No se ha seleccionado ningun fichero");
  QTest::mouseClick(Button(w, "Bt_Regenerar"), Qt::LeftButton);
  EXPECT_TRUE(Button(w, "Bt_Regenerar")->isEnabled());
  EXPECT_FALSE(QFile::exists(QDir(company).filePath("CUENTAS.DBF")));
}

TEST_F(RegficTest, MarkThenRegenerateRebuildsEveryRow) {
  Regfic w(ws, program, company);
  for (int n = 1; n <= 12; ++n) {
    auto* c = w.findChild<QCheckBox*>(QStringLiteral("Si_%1").arg(n));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->isChecked());
    ASSERT_TRUE(w.findChild<QProgressBar*>(QStringLiteral("Progress_%1").arg(n)));
  }
  QTest::mouseClick(Button(w, "Bt_Marcar"), Qt::LeftButton);
  EXPECT_TRUE(w.findChild<QCheckBox*>("Si_7")->isChecked());
  QTest::mouseClick(Button(w, "Bt_Desmarcar"), Qt::LeftButton);
  EXPECT_FALSE(w.findChild<QCheckBox*>("Si_7")->isChecked());
  QTest::mouseClick(Button(w, "Bt_Marcar"), Qt::LeftButton);
  QTest::mouseClick(Button(w, "Bt_Regenerar"), Qt::LeftButton);
  for (const QString& t : core::CompanyTables()) {
    EXPECT_TRUE(QFile::exists(QDir(company).filePath(t + ".DBF"))) << t.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(company).filePath(t + ".CDX"))) << t.toStdString();
  }
  EXPECT_TRUE(QFile::exists(QDir(program).filePath("EMPRESA.CDX")));
  EXPECT_TRUE(QFile::exists(QDir(program).filePath("PGC.CDX")));
  EXPECT_FALSE(Button(w, "Bt_Regenerar")->isEnabled());
  EXPECT_FALSE(Button(w, "Bt_Cancelar")->isEnabled());
  EXPECT_TRUE(Button(w, "Bt_Salir")->isEnabled());
}

// The program's own "Empresas" window holds the registry open: regenerating
// closes it first instead of taking it for another user's, and asks before
// an edit in progress is given up.
TEST_F(RegficTest, TheProgramsOwnRegistryWindowIsClosedBeforeTheRegistryIsRegenerated) {
  core::RegenerationContext c;
  c.workspace = &ws;
  c.program_folder = program;
  c.company_folder = company;
  ASSERT_TRUE(core::W_REGFICCONTA("EMPRESA", c));
  {
    core::Table* t = ws.ABRIRDBF("EMPRESA", "", "", "shared", program);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("NEMP", 1));
    ASSERT_TRUE(t->SetText("EMP", "Empresa uno"));
    ASSERT_TRUE(t->SetText("RUTA", "TOLMO001"));
    ASSERT_TRUE(t->Commit());
    ws.CLOSETABLES();
  }
  core::Session session;
  session.SetProgramFolder(program, program + "/quelvora.ini");
  WinBRemp1 registry(session, ws);
  registry.show();
  ASSERT_TRUE(registry.registry_open());

  registry.Modify();
  Regfic w(ws, program, company);
  w.findChild<QCheckBox*>("Si_1")->setChecked(true);
  dialogs.ExpectQuestion(TextMatch::Containing("se cerraran estas ventanas"), false);
  EXPECT_FALSE(w.Regenerate());
  EXPECT_TRUE(registry.isVisible());
  EXPECT_TRUE(Button(w, "Bt_Regenerar")->isEnabled());

  dialogs.ExpectQuestion(TextMatch::Containing("\n  Empresas\n"), true);
  EXPECT_TRUE(w.Regenerate());  // no "otro usuario" box: the scripted dialogs would fail
  EXPECT_FALSE(registry.isVisible());
  dialogs.VerifyAndClear();
  core::Table* t = ws.ABRIRDBF("EMPRESA", "", "", "shared", program, 1);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Seek(int64_t{1}));
  EXPECT_EQ(t->Text("EMP"), "Empresa uno");
  ws.CLOSETABLES();

  // Only looking: closed without a question.
  WinBRemp1 again(session, ws);
  again.show();
  Regfic second(ws, program, company);
  second.findChild<QCheckBox*>("Si_1")->setChecked(true);
  EXPECT_TRUE(second.Regenerate());
  EXPECT_FALSE(again.isVisible());
}

// Any other window of this copy may hold tables of its own: the user is asked
// once, and keeping it keeps everything as it was.
TEST_F(RegficTest, OtherWindowsAreClosedOnlyWhenTheUserAgrees) {
  QWidget other;
  other.setWindowTitle("Subcuentas");
  other.show();
  Regfic w(ws, program, company);
  w.findChild<QCheckBox*>("Si_10")->setChecked(true);
  dialogs.ExpectQuestion(TextMatch::Containing("\n  Subcuentas\n"), false);
  EXPECT_FALSE(w.Regenerate());
  EXPECT_TRUE(other.isVisible());
  EXPECT_FALSE(QFile::exists(QDir(company).filePath("TOPCOD.DBF")));
  dialogs.ExpectQuestion(TextMatch::Containing("\n  Subcuentas\n"), true);
  EXPECT_TRUE(w.Regenerate());
  EXPECT_FALSE(other.isVisible());
  EXPECT_TRUE(QFile::exists(QDir(company).filePath("TOPCOD.CDX")));
}

}  // namespace
}  // namespace tolmo::ui
