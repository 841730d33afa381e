#include "ui/window_placing.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace tolmo::ui {

QWidget* FindWindow(const QString& name) {
  if (name.isEmpty()) return nullptr;
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    if (w->objectName() == name) return w;
  }
  for (QWidget* w : windows) {
    if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
  }
  return nullptr;
}

QWidget* FindControl(QWidget* window, const QString& name) {
  if (window == nullptr || name.isEmpty()) return nullptr;
  if (auto* exact = window->findChild<QWidget*>(name)) return exact;
  const QList<QWidget*> children = window->findChildren<QWidget*>();
  for (QWidget* w : children) {
    if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
  }
  return nullptr;
}

QPoint PlacedPosition(const QRect& window, const QRect& reference, const QString& mode) {
  const QString m = mode.trimmed().toUpper();
  const int centred_x = reference.x() + (reference.width() - window.width()) / 2;
  const int centred_y = reference.y() + (reference.height() - window.height()) / 2;
  if (m.isEmpty() || m == QLatin1String("CENTRAR")) return {centred_x, centred_y};
  if (m == QLatin1String("HORIZONTAL")) {
    return {window.width() < reference.width() ? centred_x : 0, window.y()};
  }
  if (m == QLatin1String("VERTICAL")) {
    return {window.x(), window.height() < reference.height() ? centred_y : 0};
  }
  if (m == QLatin1String("ALINEAR")) return window.topLeft() + reference.topLeft();
  return window.topLeft();
}

void VENTANACENTRAR(QWidget* window, const QWidget* reference, const QString& mode) {
  if (window == nullptr) return;
  QRect ref;
  if (reference != nullptr) {
    ref = reference->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    ref = QRect(QPoint(0, 0), screen->virtualGeometry().size());
  }
  window->move(PlacedPosition(window->frameGeometry(), ref, mode));
}

void VENTANACENTRAR(const QString& window, const QString& reference, const QString& mode) {
  VENTANACENTRAR(FindWindow(window), FindWindow(reference), mode);
}

}  // namespace tolmo::ui
