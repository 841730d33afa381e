// The new fiscal year's window and its guard, driven headless.
#include "ui/winempape_window.h"

#include <QFile>

#include "winbremp1_fixture.h"

namespace tolmo::ui {
namespace {

class WinEmpApeTest : public CompanyWindowTest {};

TEST_F(WinEmpApeTest, RefusedWhenTheNextYearIsOpen) {
  WriteRegistry({{1, "ALFA", 2009, 0, 0}, {2, "BETA", 2009, 0, 3}, {3, "BETA", 2010, 2, 0}}, 2);
  dialogs.ExpectMessage(MessageKind::kStop, "El siguiente ejercicio esta aperturado").Title("error");
  EXPECT_FALSE(EMPAPE(session, ws, nullptr));
  ASSERT_TRUE(core::SELEC_EMPRESA(session, ws, "MENU", 1));
  session.EJERCERRADO = 1;
  dialogs.ExpectMessage(MessageKind::kStop, "El siguiente ejercicio esta aperturado").Title("error");
  EXPECT_FALSE(EMPAPE(session, ws, nullptr));
}

TEST_F(WinEmpApeTest, AFailureIsToldAndOnlySalirIsLeft) {
  WriteRegistry({{1, "ALFA", 2009}});
  // The old year's folder has no tables at all.
  ASSERT_TRUE(QDir(program).mkdir("TOLMO001"));
  QString refusal;
  const auto plan = core::PlanNewYear(session, ws, &refusal);
  ASSERT_TRUE(plan) << refusal.toStdString();
  WinEmpApe window(session, ws, *plan);
  dialogs.ExpectMessage(MessageKind::kStop, TextMatch::Containing("CUENTAS"))
      .Where([](const DialogCall& c) { return c.text.endsWith("No se ha aperturado el nuevo ejercicio"); },
             "ends saying nothing was opened");
  EXPECT_FALSE(window.Open());
  EXPECT_FALSE(window.opened());
  EXPECT_FALSE(Button(window, "Bt_Aperturar")->isEnabled());
  EXPECT_TRUE(Button(window, "Bt_Salir")->isEnabled());
  EXPECT_FALSE(QDir(program).exists("TOLMO002"));
}

}  // namespace
}  // namespace tolmo::ui
