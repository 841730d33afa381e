// Start-up's question about the company registry and the first company, the closed-year guard,
// COPIAPP, and what a fatal error leaves behind.
#include "app/startup_flow.h"

#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "app/fatal_error.h"
#include "app/ventana1_window.h"
#include "app_test_support.h"
#include "core/clock.h"
#include "core/session.h"
#include "core/workspace.h"
#include "support/test_support.h"
#include "ui/closed_year.h"
#include "ui/copy_controls.h"
#include "support/values.h"

namespace tolmo::app {
namespace {

using ui::MessageKind;

using tolmo::test::Q;
using tolmo::test::U;

class StartupFlowTest : public test::DialogsFixture {};

TEST_F(StartupFlowTest, FirstStartAsksThenOpensTheTestCompany) {
  test::TempFolder tmp;
  const QString current = QDir::currentPath();
  core::ScopedToday today(QDate(2010, 1, 21));
  core::Workspace workspace;
  core::Session session;
  session.SetProgramFolder(Q(tmp.path()), QString());
  const QString question =
      "No existe el fichero de empresas\nDesea crear una nueva empresa en:\n" + Q(tmp.path());

  dialogs_.ExpectQuestion(question, false).Title(U("¡ATENCION!"));
  EXPECT_EQ(StartCompanyRegistry(session, workspace), core::RegistryStartup::kDeclined);

  dialogs_.ExpectQuestion(question, true);
  EXPECT_EQ(StartCompanyRegistry(session, workspace), core::RegistryStartup::kSelected);
  Ventana1 main(session, workspace);
  EXPECT_EQ(main.windowTitle(), "TOLMO Contabilidad v3.1 - EMPRESA EN PRUEBAS (2010)");

  workspace.CLOSETABLES();
  QDir::setCurrent(current);
}

TEST_F(StartupFlowTest, ClosedYearGuardAsksOnlyForAClosedYear) {
  EXPECT_TRUE(ui::EJER_CERRADO(0));
  EXPECT_TRUE(ui::EJER_CERRADO(false));
  for (bool answer : {false, true}) {
    dialogs_.ExpectQuestion(U("EL EJERCICIO ESTA CERRADO\n¿Desea continuar?"), answer)
        .Title(U("¡ATENCION!"));
    EXPECT_EQ(ui::EJER_CERRADO(1, "VER"), answer);
  }
  dialogs_.ExpectQuestion(ui::TextMatch::Anything(), false);
  EXPECT_FALSE(ui::EJER_CERRADO(true));
}

TEST_F(StartupFlowTest, CopiappCopiesTextBoxesOrEveryControlSortedByName) {
  QWidget window;
  window.setObjectName("WinPrueba");
  auto add = [&](QWidget* w, const char* name) { w->setObjectName(name); };
  add(new QLineEdit("NIF", &window), "T_cif");
  add(new QLineEdit("LOPEZ", &window), "T_Nombre");
  add(new QLineEdit("", &window), "T_Blanco");
  auto* combo = new QComboBox(&window);
  combo->addItems({"Contado", "Recibo"});
  combo->setCurrentIndex(1);
  add(combo, "C_Pago");
  auto* check = new QCheckBox("Cerrado", &window);
  check->setChecked(true);
  add(check, "C_cierre");
  add(new QDateEdit(QDate(2010, 1, 21), &window), "D_Fecha");
  add(new QPushButton("Guardar", &window), "Bt_Guardar");  // holds no value

  const QString text_only = "T_Blanco \nT_cif NIF\nT_Nombre LOPEZ";
  dialogs_.ExpectMessage(MessageKind::kInfo, text_only).Title("Portapapeles");
  EXPECT_EQ(ui::COPIAPP("TEXTO", &window), text_only);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text_only);

  const QString all = "C_cierre .T.\nC_Pago Recibo\nD_Fecha 21-01-2010\n" + text_only;
  dialogs_.ExpectMessage(MessageKind::kInfo, all).Title("Portapapeles");
  EXPECT_EQ(ui::COPIAPP("todos", &window), all);
}

// Throws from inside a slot of the running program, as a programming fault
// would, with two of the program's functions running.
[[noreturn]] void RunProgramThatFails(const QString& folder) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  TolmoApplication app(argc, argv);
  ui::ScriptedDialogs dialogs;
  dialogs.OnFailure([](const QString& m) {
    std::fprintf(stderr, "%s\n", qPrintable(m));
    ::_exit(7);
  });
  dialogs.ExpectMessage(MessageKind::kStop, "Control T_Nada no definido").Title("Program Error");
  ui::ScopedDialogs installed(dialogs);
  InstallFatalErrorHandling(folder + "/error.log", [folder] {
    QFile marker(folder + "/tablas_cerradas");
    marker.open(QIODevice::WriteOnly);
  });
  core::ActiveFunction program("QUELVORA");
  QTimer::singleShot(0, [] {
    core::ActiveFunction editor("ASIDAT");
    throw std::runtime_error("Control T_Nada no definido");
  });
  QApplication::exec();
  ::_exit(3);  // never reached
}

TEST(FatalErrorDeathTest, LogsClosesTablesShowsTheErrorAndEndsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The check runs in a fresh copy of this test program, which finds the
  // folder through the environment.
  std::unique_ptr<test::TempFolder> tmp;
  QString folder = qEnvironmentVariable("TOLMO_FATAL_TEST_FOLDER");
  if (folder.isEmpty()) {
    tmp = std::make_unique<test::TempFolder>();
    folder = Q(tmp->path());
    qputenv("TOLMO_FATAL_TEST_FOLDER", folder.toUtf8());
  }
  EXPECT_EXIT(RunProgramThatFails(folder), ::testing::ExitedWithCode(0), "");
  qunsetenv("TOLMO_FATAL_TEST_FOLDER");

  QFile log(folder + "/error.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains("Error: Control T_Nada no definido\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Funciones en curso:\n  ASIDAT\n  QUELVORA\n")) << text.toStdString();
  EXPECT_TRUE(QFile::exists(folder + "/tablas_cerradas"));
}

}  // namespace
}  // namespace tolmo::app

namespace tolmo::app {
namespace {

TEST(ToolkitTranslationTest, FileChoosersAndStandardButtonsSpeakSpanish) {
  test::AppTestApp();
  ASSERT_TRUE(LoadToolkitTranslation());
  EXPECT_TRUE(LoadToolkitTranslation());  // once is enough
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "New Folder"), "Nueva carpeta");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), "&Abrir");
  EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "Select All"), "Seleccionar todo");
}

}  // namespace
}  // namespace tolmo::app
