// Colour names, system colours, the editable look of controls, icon lookup
// and window placing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "qstring_printer.h"
#include "support/test_support.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/window_placing.h"
#include "ui_test_app.h"
#include "support/values.h"

namespace tolmo::ui {
namespace {

using tolmo::test::U;

TEST(Micolor, NamesIgnoringCaseAndWhiteForUnknown) {
  const struct {
    const char* name;
    QColor expected;
  } cases[] = {
      {"azulclaro", QColor(200, 200, 255)}, {"AZULCLARO", QColor(200, 200, 255)},
      {"GrisClaro", QColor(200, 200, 200)}, {"VERDEBOSQUE", QColor(0, 128, 0)},
      {"marronclaro", QColor(211, 141, 95)}, {"NEGRO", QColor(0, 0, 0)},
      {"XYZ", QColor(255, 255, 255)},        {"", QColor(255, 255, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(MICOLOR(U(c.name)), c.expected) << c.name;
}

TEST(MicolorEnabled, ReadOnlyOnGreyEditableOnWhite) {
  test::UiApp();
  QWidget window;
  window.setObjectName(U("WinCueDat"));
  auto* box = new QLineEdit(&window);
  box->setObjectName(U("T_NomCta"));
  auto* button = new QPushButton(&window);
  button->setObjectName(U("Bt_Guardar"));

  EXPECT_TRUE(MICOLOR_ENABLED(false, U("WinCueDat"), U("T_NomCta")));
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_EQ(box->palette().color(QPalette::Base), MICOLOR(U("GRISCLARO")));
  EXPECT_TRUE(MICOLOR_ENABLED(true, U("wincuedat"), U("t_nomcta")));
  EXPECT_FALSE(box->isReadOnly());
  EXPECT_EQ(box->palette().color(QPalette::Base), QColor(255, 255, 255));

  EXPECT_TRUE(MICOLOR_ENABLED(false, button));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(MICOLOR_ENABLED(true, U("WinCueDat"), U("T_NoExiste")));
  EXPECT_FALSE(MICOLOR_ENABLED(true, U("WinNoExiste"), U("T_NomCta")));
}

TEST(Colorsys, ElementsByNameOrIndexFollowThePalette) {
  QApplication& app = test::UiApp();
  const QPalette saved = app.palette();
  QPalette p = saved;
  p.setColor(QPalette::Button, QColor(12, 34, 56));
  p.setColor(QPalette::Highlight, QColor(1, 2, 3));
  app.setPalette(p);
  for (const char* name : {"BTNFACE", "COLOR_BTNFACE", "color_3dface", "15", "COLOR_15"}) {
    EXPECT_EQ(COLORSYS(U(name)), QColor(12, 34, 56)) << name;
  }
  EXPECT_EQ(COLORSYS(15), QColor(12, 34, 56));
  EXPECT_EQ(COLORSYS(U("HIGHLIGHT")), QColor(1, 2, 3));
  EXPECT_EQ(COLORSYS(13), QColor(1, 2, 3));
  EXPECT_EQ(COLORSYS(U("NADA")), QColor(0, 0, 0));
  EXPECT_EQ(COLORSYS(25), QColor(0, 0, 0));
  app.setPalette(saved);
}

// Icon folders laid out as an installation has them:
//   <temp>/inst/TolmoWin/apps/quelvora   the program folder
//   <temp>/inst/TolmoWin/apps/Ico        beside the program folder
//   <temp>/inst/TolmoWin/ico             the product family's (lower case)
//   <temp>/root/TolmoWin/Ico             the root's
class IcobusTest : public ::testing::Test {
 protected:
  IcobusTest() {
    base_ = QString::fromStdString(temp_.path().string());
    program_ = base_ + U("/inst/TolmoWin/apps/quelvora");
    beside_ = base_ + U("/inst/TolmoWin/apps/Ico");
    family_ = base_ + U("/inst/TolmoWin/ico");
    root_ = base_ + U("/root");
    for (const QString& d : {program_, beside_, family_, root_ + U("/TolmoWin/Ico")}) {
      QDir().mkpath(d);
    }
  }
  static void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QString Find(const char* name) { return ICOBUS(U(name), program_, root_); }

  test::TempFolder temp_;
  QString base_, program_, beside_, family_, root_;
};

TEST_F(IcobusTest, ExtensionOrderFirstThenFolderOrder) {
  EXPECT_EQ(Find("imprimir"), U("Zimprimir"));
  Touch(root_ + U("/TolmoWin/Ico/imprimir.gif"));
  EXPECT_EQ(Find("imprimir"), root_ + U("/TolmoWin/Ico/imprimir.gif"));
  Touch(family_ + U("/IMPRIMIR.JPG"));  // case of the file name does not matter
  EXPECT_EQ(Find("imprimir"), family_ + U("/IMPRIMIR.JPG"));
  Touch(beside_ + U("/imprimir.jpg"));
  EXPECT_EQ(Find("imprimir"), beside_ + U("/imprimir.jpg"));
  Touch(root_ + U("/TolmoWin/Ico/imprimir.bmp"));  // .bmp comes before .jpg
  EXPECT_EQ(Find("imprimir"), root_ + U("/TolmoWin/Ico/imprimir.bmp"));
  Touch(family_ + U("/imprimir.ico"));
  EXPECT_EQ(Find("imprimir"), family_ + U("/imprimir.ico"));

  // Without "TolmoWin" in the program folder's path only the other two count.
  const QString elsewhere = base_ + U("/otra/quelvora");
  QDir().mkpath(elsewhere);
  EXPECT_EQ(ICOBUS(U("imprimir"), elsewhere, root_), root_ + U("/TolmoWin/Ico/imprimir.bmp"));
  EXPECT_EQ(ICOBUS(U("portapapeles"), elsewhere, root_), U("Zportapapeles"));
}

TEST_F(IcobusTest, ButtonIconsFromFilesOrBuiltIn) {
  test::UiApp();
  for (const QString& name : BuiltInIconNames()) {
    const QIcon icon = BuiltInIcon(name);
    EXPECT_FALSE(icon.isNull()) << name.toStdString();
    EXPECT_FALSE(icon.pixmap(32, 32).toImage().isNull()) << name.toStdString();
  }
  EXPECT_EQ(BuiltInIconNames().size(), 21);
  EXPECT_FALSE(ButtonIcon(U("imprimir"), program_, root_).isNull());
  EXPECT_FALSE(BuiltInIcon(U("Zimprimir")).isNull());
  // No built-in icon and no file: a button without icon.
  EXPECT_TRUE(ButtonIcon(U("portapapeles"), program_, root_).isNull());
  EXPECT_TRUE(ButtonIcon(U("Quelvora"), program_, root_).isNull());

  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(beside_ + U("/portapapeles.bmp"), "BMP"));
  EXPECT_FALSE(ButtonIcon(U("portapapeles"), program_, root_).isNull());
}

TEST(Ventanacentrar, Modes) {
  const QRect reference(100, 50, 900, 600);
  const struct {
    QRect window;
    const char* mode;
    QPoint expected;
  } cases[] = {
      {QRect(10, 20, 400, 400), "CENTRAR", QPoint(350, 150)},
      {QRect(10, 20, 400, 400), "centrar", QPoint(350, 150)},
      {QRect(10, 20, 400, 400), "", QPoint(350, 150)},
      {QRect(10, 20, 400, 400), "HORIZONTAL", QPoint(350, 20)},
      {QRect(10, 20, 900, 400), "HORIZONTAL", QPoint(0, 20)},  // not narrower
      {QRect(10, 20, 400, 400), "VERTICAL", QPoint(10, 150)},
      {QRect(10, 20, 400, 700), "VERTICAL", QPoint(10, 0)},  // not lower
      {QRect(10, 20, 400, 400), "ALINEAR", QPoint(110, 70)},
      {QRect(10, 20, 400, 400), "OTRO", QPoint(10, 20)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlacedPosition(c.window, reference, U(c.mode)), c.expected) << c.mode;
  }
}

TEST(Ventanacentrar, WindowsByNameAndTheDesktop) {
  test::UiApp();
  QWidget main;
  main.setObjectName(U("Ventana1"));
  main.setGeometry(100, 50, 900, 600);
  QWidget window;
  window.setObjectName(U("W_Prueba"));
  window.resize(400, 400);
  VENTANACENTRAR(U("W_Prueba"));
  EXPECT_EQ(window.pos(), QPoint(350, 150));

  // No such reference window: the whole desktop at (0, 0).
  const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
  VENTANACENTRAR(U("W_Prueba"), U("W_NoExiste"));
  EXPECT_EQ(window.pos(),
            QPoint((desktop.width() - 400) / 2, (desktop.height() - 400) / 2));
  VENTANACENTRAR(U("W_NoExiste"));  // nothing to move
  VENTANACENTRAR(nullptr, &main);
}

}  // namespace
}  // namespace tolmo::ui
