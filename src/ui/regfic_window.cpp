#include "ui/regfic_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include "core/index_definitions.h"
#include "core/regeneration.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/window_placing.h"
#include "ui/winbremp1_window.h"

namespace tolmo::ui {

Regfic::Regfic(core::Workspace& workspace, const QString& program_folder,
               const QString& company_folder, QWidget* parent, core::BalanceRebuild rebuild_balances)
    : QDialog(parent),
      workspace_(workspace),
      program_folder_(program_folder),
      company_folder_(company_folder),
      rebuild_balances_(std::move(rebuild_balances)) {
  workspace_.CLOSETABLES();
  setObjectName(QStringLiteral("Regfic"));
  setWindowTitle(QStringLiteral("Regenerar ficheros ") + company_folder);
  setModal(true);
  resize(800, 500);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, MICOLOR(QStringLiteral("GRISCLARO")));
  setPalette(pal);

  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Regenerar ficheros"), this);
  heading->setObjectName(QStringLiteral("Label_Titulo"));
  QFont f(QStringLiteral("Arial"), 14);
  heading->setFont(f);
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);

  auto* grid = new QGridLayout;
  for (const core::RegenerationRow& row : core::RegenerationRows()) {
    const QString n = QString::number(row.number);
    auto* check = new QCheckBox(this);
    check->setObjectName(QStringLiteral("Si_") + n);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("Progress_") + n);
    bar->setRange(0, 100);
    bar->setValue(0);
    auto* label = new QLabel(QString::fromUtf8(row.label.data(), static_cast<int>(row.label.size())), this);
    label->setObjectName(QStringLiteral("Label_") + n);
    grid->addWidget(check, row.number, 0);
    grid->addWidget(bar, row.number, 1);
    grid->addWidget(label, row.number, 2);
    checks_.push_back(check);
    bars_.push_back(bar);
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  auto make = [&](const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  QPushButton* mark = make(QStringLiteral("Bt_Marcar"), QStringLiteral("Marcar"));
  QPushButton* unmark = make(QStringLiteral("Bt_Desmarcar"), QStringLiteral("Desmarcar"));
  regenerate_ = make(QStringLiteral("Bt_Regenerar"), QStringLiteral("Regenerar"));
  cancel_ = make(QStringLiteral("Bt_Cancelar"), QStringLiteral("Cancelar"));
  exit_ = make(QStringLiteral("Bt_Salir"), QStringLiteral("Salir"));
  exit_->setEnabled(false);
  layout->addLayout(buttons);

  connect(mark, &QPushButton::clicked, this, [this] { MarkAll(true); });
  connect(unmark, &QPushButton::clicked, this, [this] { MarkAll(false); });
  connect(regenerate_, &QPushButton::clicked, this, [this] { Regenerate(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
}

Regfic::~Regfic() { workspace_.CLOSETABLES(); }

void Regfic::MarkAll(bool checked) {
  for (QCheckBox* c : checks_) c->setChecked(checked);
}

bool Regfic::CloseOtherWindows() {
  QList<QPointer<QWidget>> holders;
  QStringList asked;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || w == parentWidget() || w == Dialogs().main_window() || !w->isVisible()) continue;
    if (qobject_cast<QMenu*>(w) != nullptr || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    holders << w;
    // The registry browses only look: they go without a question, unless an
    // edit is in progress.
    const bool registry = w->objectName() == QLatin1String("WinBRemp1") || w->objectName() == QLatin1String("WinEmpSel1");
    auto* editor = qobject_cast<WinBRemp1*>(w);
    if (!registry || (editor != nullptr && editor->editing())) asked << QStringLiteral("  ") + w->windowTitle();
  }
  if (!asked.isEmpty() &&
      !MsgYesNo(QStringLiteral("Para regenerar los ficheros se cerraran estas ventanas, sin guardar lo que no se haya "
                               "guardado:\n") +
                asked.join(QLatin1Char('\n')) + QStringLiteral("\n¿Desea continuar?"))) {
    return false;
  }
  // Closing releases their tables (and deletes the windows the main window opened).
  for (const QPointer<QWidget>& w : holders)
    if (w) w->close();
  QCoreApplication::processEvents();
  return true;
}

bool Regfic::Regenerate() {
  bool any = false;
  for (QCheckBox* c : checks_) any = any || c->isChecked();
  if (!any) {
    MsgStop(QStringLiteral("No se ha seleccionado ningun fichero"));
    return false;
  }
  if (!CloseOtherWindows()) return false;
  core::RegenerationContext context;
  context.workspace = &workspace_;
  context.program_folder = program_folder_;
  context.company_folder = company_folder_;
  context.progress = [this](int row, int percent) {
    if (row >= 1 && row <= static_cast<int>(bars_.size())) bars_[static_cast<size_t>(row - 1)]->setValue(percent);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  context.stop_message = [](const QString& text) { MsgStop(text); };
  context.rebuild_balances = rebuild_balances_;
  regenerate_->setEnabled(false);
  cancel_->setEnabled(false);
  bool ok = true;
  for (const core::RegenerationRow& row : core::RegenerationRows()) {
    if (!checks_[static_cast<size_t>(row.number - 1)]->isChecked()) continue;
    for (std::string_view table : row.tables) {
      ok = core::W_REGFICCONTA(QString::fromUtf8(table.data(), static_cast<int>(table.size())), context);
      if (!ok) break;
    }
    if (!ok) break;
  }
  workspace_.CLOSETABLES();
  exit_->setEnabled(true);
  return ok;
}

void W_REGFIC(core::Workspace& workspace, const QString& program_folder,
              const QString& company_folder, QWidget* parent, core::BalanceRebuild rebuild_balances) {
  Regfic window(workspace, program_folder, company_folder, parent, std::move(rebuild_balances));
  if (parent) VENTANACENTRAR(&window, parent);
  window.exec();
}

}  // namespace tolmo::ui
