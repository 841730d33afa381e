#include "ui/colors.h"

#include <QAbstractSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <array>

#include "ui/window_placing.h"

namespace tolmo::ui {
namespace {

struct NamedColor {
  const char* name;
  int r, g, b;
};

constexpr std::array<NamedColor, 36> kColors{{
    {"AMARILLO", 255, 255, 0},       {"AMARILLOSUAVE", 255, 255, 100},
    {"AMARILLOPALIDO", 255, 255, 150}, {"AMARILLOCLARO", 255, 255, 200},
    {"AMARILLOHUEVO", 255, 225, 100}, {"AMARILLOCUMPLE", 255, 225, 150},
    {"ARENA", 255, 200, 150},        {"AZUL", 0, 0, 255},
    {"AZULCLARO", 200, 200, 255},    {"AZULPALIDO", 150, 150, 248},
    {"BLANCO", 255, 255, 255},       {"CIAN", 0, 255, 255},
    {"GRIS", 225, 225, 225},         {"GRISCLARO", 200, 200, 200},
    {"KAKI", 200, 255, 225},         {"NARANJA", 255, 225, 125},
    {"NARANJAFUERTE", 255, 100, 0},  {"MALVA", 225, 225, 255},
    {"MARRON", 160, 90, 44},         {"MARRONCLARO", 211, 141, 95},
    {"NEGRO", 0, 0, 0},              {"ROJO", 255, 0, 0},
    {"ROJOCLARO", 255, 200, 200},    {"ROJOCUMPLE", 255, 150, 150},
    {"ROJORUBI", 153, 0, 0},         {"ROSA", 255, 0, 255},
    {"ROSACLARO", 255, 225, 225},    {"ROSAPALIDO", 255, 153, 153},
    {"TURQUESA", 100, 255, 200},     {"VERDE", 0, 255, 0},
    {"VERDECLARO", 200, 255, 200},   {"VERDESUAVE", 100, 255, 100},
    {"VERDEPALIDO", 150, 255, 150},  {"VERDEBOSQUE", 0, 128, 0},
    {"VIOLETA", 125, 0, 125},        {"VIOLETACLARO", 255, 200, 255},
}};

// Classic system colour elements, by index, and the palette entry that plays
// the same part on this platform.
struct SystemElement {
  int index;
  const char* name;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

constexpr SystemElement kSystemElements[] = {
    {0, "SCROLLBAR", QPalette::Active, QPalette::Button},
    {1, "BACKGROUND", QPalette::Active, QPalette::Dark},
    {1, "DESKTOP", QPalette::Active, QPalette::Dark},
    {2, "ACTIVECAPTION", QPalette::Active, QPalette::Highlight},
    {3, "INACTIVECAPTION", QPalette::Inactive, QPalette::Highlight},
    {4, "MENU", QPalette::Active, QPalette::Window},
    {5, "WINDOW", QPalette::Active, QPalette::Base},
    {6, "WINDOWFRAME", QPalette::Active, QPalette::Shadow},
    {7, "MENUTEXT", QPalette::Active, QPalette::WindowText},
    {8, "WINDOWTEXT", QPalette::Active, QPalette::Text},
    {9, "CAPTIONTEXT", QPalette::Active, QPalette::HighlightedText},
    {10, "ACTIVEBORDER", QPalette::Active, QPalette::Window},
    {11, "INACTIVEBORDER", QPalette::Inactive, QPalette::Window},
    {12, "APPWORKSPACE", QPalette::Active, QPalette::Dark},
    {13, "HIGHLIGHT", QPalette::Active, QPalette::Highlight},
    {14, "HIGHLIGHTTEXT", QPalette::Active, QPalette::HighlightedText},
    {15, "BTNFACE", QPalette::Active, QPalette::Button},
    {15, "3DFACE", QPalette::Active, QPalette::Button},
    {16, "BTNSHADOW", QPalette::Active, QPalette::Mid},
    {16, "3DSHADOW", QPalette::Active, QPalette::Mid},
    {17, "GRAYTEXT", QPalette::Disabled, QPalette::Text},
    {18, "BTNTEXT", QPalette::Active, QPalette::ButtonText},
    {19, "INACTIVECAPTIONTEXT", QPalette::Inactive, QPalette::HighlightedText},
    {20, "BTNHIGHLIGHT", QPalette::Active, QPalette::Light},
    {20, "BTNHILIGHT", QPalette::Active, QPalette::Light},
    {20, "3DHIGHLIGHT", QPalette::Active, QPalette::Light},
    {20, "3DHILIGHT", QPalette::Active, QPalette::Light},
    {21, "3DDKSHADOW", QPalette::Active, QPalette::Shadow},
    {22, "3DLIGHT", QPalette::Active, QPalette::Midlight},
    {23, "INFOTEXT", QPalette::Active, QPalette::ToolTipText},
    {24, "INFOBK", QPalette::Active, QPalette::ToolTipBase},
    {26, "HOTLIGHT", QPalette::Active, QPalette::Link},
    {27, "GRADIENTACTIVECAPTION", QPalette::Active, QPalette::Highlight},
    {28, "GRADIENTINACTIVECAPTION", QPalette::Inactive, QPalette::Highlight},
    {29, "MENUHILIGHT", QPalette::Active, QPalette::Highlight},
    {30, "MENUBAR", QPalette::Active, QPalette::Window},
};

QColor PaletteColor(const SystemElement& e) {
  const QPalette palette =
      QGuiApplication::instance() != nullptr ? QGuiApplication::palette() : QPalette();
  const QColor c = palette.color(e.group, e.role);
  return QColor(c.red(), c.green(), c.blue());
}

}  // namespace

QColor MICOLOR(const QString& name) {
  const QString key = name.trimmed().toUpper();
  for (const NamedColor& c : kColors) {
    if (key == QLatin1String(c.name)) return QColor(c.r, c.g, c.b);
  }
  return QColor(255, 255, 255);
}

void SetBackground(QWidget* widget, const QColor& color) {
  if (widget == nullptr) return;
  QPalette p = widget->palette();
  p.setColor(QPalette::Window, color);
  p.setColor(QPalette::Base, color);
  widget->setPalette(p);
  widget->setAutoFillBackground(true);
}

bool MICOLOR_ENABLED(bool flag, QWidget* control) {
  if (control == nullptr) return false;
  if (auto* line = qobject_cast<QLineEdit*>(control)) {
    line->setReadOnly(!flag);
  } else if (auto* text = qobject_cast<QTextEdit*>(control)) {
    text->setReadOnly(!flag);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
    plain->setReadOnly(!flag);
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
    spin->setReadOnly(!flag);
  } else {
    control->setEnabled(flag);
  }
  // Replace only the base colour: the control keeps its frame and the window
  // behind it keeps its own background.
  QPalette p = control->palette();
  p.setColor(QPalette::Base, MICOLOR(flag ? QStringLiteral("BLANCO") : QStringLiteral("GRISCLARO")));
  control->setPalette(p);
  return true;
}

bool MICOLOR_ENABLED(bool flag, const QString& window, const QString& control) {
  return MICOLOR_ENABLED(flag, FindControl(FindWindow(window), control));
}

QColor COLORSYS(const QString& element) {
  QString key = element.trimmed().toUpper();
  if (key.startsWith(QLatin1String("COLOR_"))) key = key.mid(6);
  bool is_number = false;
  const int index = key.toInt(&is_number);
  if (is_number) return COLORSYS(index);
  for (const SystemElement& e : kSystemElements) {
    if (key == QLatin1String(e.name)) return PaletteColor(e);
  }
  return QColor(0, 0, 0);
}

QColor COLORSYS(int element) {
  for (const SystemElement& e : kSystemElements) {
    if (e.index == element) return PaletteColor(e);
  }
  return QColor(0, 0, 0);
}

}  // namespace tolmo::ui
