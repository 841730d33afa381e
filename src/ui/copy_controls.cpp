#include "ui/copy_controls.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>

#include "ui/dialogs.h"
#include "ui/window_placing.h"

namespace tolmo::ui {

QString ControlValueText(const QWidget* control) {
  if (control == nullptr) return {};
  if (auto* w = qobject_cast<const QLineEdit*>(control)) return w->text();
  if (auto* w = qobject_cast<const QPlainTextEdit*>(control)) return w->toPlainText();
  if (auto* w = qobject_cast<const QTextEdit*>(control)) return w->toPlainText();
  if (auto* w = qobject_cast<const QComboBox*>(control)) return w->currentText();
  if (auto* w = qobject_cast<const QDateEdit*>(control)) {
    return w->date().toString(QStringLiteral("dd-MM-yyyy"));
  }
  if (auto* w = qobject_cast<const QAbstractSpinBox*>(control)) return w->text();
  if (auto* w = qobject_cast<const QProgressBar*>(control)) return QString::number(w->value());
  if (auto* w = qobject_cast<const QLabel*>(control)) return w->text();
  if (auto* w = qobject_cast<const QAbstractButton*>(control)) {
    // A push button holds no value; check boxes and radio buttons a logical.
    if (qobject_cast<const QPushButton*>(control) != nullptr && !w->isCheckable()) return {};
    return w->isChecked() ? QStringLiteral(".T.") : QStringLiteral(".F.");
  }
  return {};
}

QString COPIAPP(const QString& mode, QWidget* window) {
  if (window == nullptr) return {};
  const bool all = mode.trimmed().compare(QLatin1String("TODOS"), Qt::CaseInsensitive) == 0;

  struct Row {
    QString name;
    QString value;
  };
  std::vector<Row> rows;
  const QList<QWidget*> controls = window->findChildren<QWidget*>();
  for (const QWidget* c : controls) {
    const QString name = c->objectName();
    // Qt's own parts of compound widgets carry names beginning with "qt_".
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    if (!all && !name.startsWith(QLatin1String("T_"), Qt::CaseInsensitive)) continue;
    const QString value = ControlValueText(c);
    if (value.isNull()) continue;
    rows.push_back({name, value});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.name < b.name;
  });

  QStringList lines;
  for (const Row& r : rows) lines << r.name + QLatin1Char(' ') + r.value;
  const QString text = lines.join(QLatin1Char('\n'));
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  MsgInfo(text, QStringLiteral("Portapapeles"));
  return text;
}

QString COPIAPP(const QString& mode, const QString& window) {
  return COPIAPP(mode, FindWindow(window));
}

}  // namespace tolmo::ui
