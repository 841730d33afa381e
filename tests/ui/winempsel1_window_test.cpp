// The company selection window driven headless with scripted dialogs.
#include "ui/winempsel1_window.h"

#include <QPointer>
#include <QTest>

#include "ui/table_browse.h"
#include "winbremp1_fixture.h"

namespace tolmo::ui {
namespace {

class WinEmpSel1Test : public CompanyWindowTest {
 protected:
  void SetUp() override {
    CompanyWindowTest::SetUp();
    WriteRegistry({{1, "ALFA", 2009}, {2, "BETA", 2010}, {7, "GAMMA", 2011}}, 1);
    QDir(program).mkdir("TOLMO002");
  }
  void DoubleClickRow(TableBrowse* browse, int row) {
    const QRect r = browse->visualRect(browse->model()->index(row, 1));
    QTest::mouseClick(browse->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(browse->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
};

TEST_F(WinEmpSel1Test, DoubleClickSelectsTheRowAndTellsTheUser) {
  int handled = 0;
  auto* w = new WinEmpSel1(session, ws, [&] {
    ++handled;
    EXPECT_EQ(session.NUMEMP, 2);  // the session is filled before the windows are handled
  });
  QPointer<WinEmpSel1> guard(w);
  w->show();
  EXPECT_EQ(w->windowTitle(), "Seleccionar empresa");
  EXPECT_EQ(w->size(), QSize(800, 300));
  EXPECT_EQ(w->browse()->CurrentRecord(), 1u);
  EXPECT_EQ(w->findChild<QPushButton*>("Bt_Seleccionar")->toolTip(), "Seleccionar empresa");

  dialogs.ExpectMessage(MessageKind::kInfo, "Se ha seleccionado la empresa\nBETA (2010)")
      .Title(QString::fromUtf8("Atención"));
  DoubleClickRow(w->browse(), 1);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(session.NUMEMP, 2);
  EXPECT_EQ(session.RECNOEMPRESA, 2);
  EXPECT_EQ(session.RUTAEMPRESA, QDir::toNativeSeparators(QDir(program).filePath("TOLMO002")));
  EXPECT_EQ(ws.company_folder(), session.RUTAEMPRESA);
  delete guard.data();
}

TEST_F(WinEmpSel1Test, SeleccionarClosesTheOtherWindowsAndRetitlesTheMainOne) {
  QWidget main;
  main.setWindowTitle("antes");
  main.show();
  dialogs.SetMainWindow(&main);
  QWidget other;
  other.show();
  auto* w = new WinEmpSel1(session, ws);
  w->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<WinEmpSel1> guard(w);
  w->show();
  w->browse()->GoToRecord(3);
  dialogs.ExpectMessage(MessageKind::kInfo, "Se ha seleccionado la empresa\nGAMMA (2011)");
  QTest::mouseClick(w->findChild<QPushButton*>("Bt_Seleccionar"), Qt::LeftButton);
  EXPECT_EQ(session.NUMEMP, 7);
  EXPECT_EQ(main.windowTitle(), core::VERSION_PROGRAMA() + " - GAMMA (2011)");
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(other.isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  dialogs.SetMainWindow(nullptr);
}

TEST_F(WinEmpSel1Test, SalirClosesWithoutSelecting) {
  WinEmpSel1 w(session, ws, [] { ADD_FAILURE() << "nothing is selected"; });
  w.show();
  QTest::mouseClick(w.findChild<QPushButton*>("Bt_Salir"), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(session.NUMEMP, 1);
}

}  // namespace
}  // namespace tolmo::ui
