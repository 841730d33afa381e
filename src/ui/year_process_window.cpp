#include "ui/year_process_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/colors.h"

namespace tolmo::ui {
namespace {

QTextEdit* NoteBox(QWidget* parent, const QString& name, const QStringList& lines) {
  auto* box = new QTextEdit(parent);
  box->setObjectName(name);
  box->setReadOnly(true);
  box->setPlainText(lines.join(QLatin1Char('\n')));
  QPalette pal = box->palette();
  pal.setColor(QPalette::Base, MICOLOR(QStringLiteral("ROJOCLARO")));
  box->setPalette(pal);
  return box;
}

}  // namespace

YearProcessWindow::YearProcessWindow(const YearProcessForm& form, QWidget* parent) : QDialog(parent) {
  setObjectName(form.object_name);
  setWindowTitle(form.title);
  setModal(true);
  resize(kWidth, kHeight);
  SetBackground(this, MICOLOR(QStringLiteral("TURQUESA")));

  auto* layout = new QVBoxLayout(this);
  auto* headings = new QGridLayout;
  int row = 0;
  for (const auto& [caption, value] : form.headings) {
    auto* bold = new QLabel(value, this);
    bold->setObjectName(QStringLiteral("L_Valor%1").arg(row + 1));
    QFont f = bold->font();
    f.setBold(true);
    bold->setFont(f);
    headings->addWidget(new QLabel(caption, this), row, 0);
    headings->addWidget(bold, row, 1);
    ++row;
  }
  headings->setColumnStretch(1, 1);
  layout->addLayout(headings);
  QTextEdit* note = NoteBox(this, QStringLiteral("Texto1"), form.note);
  note->setMaximumHeight(70);
  layout->addWidget(note);

  auto* grid = new QGridLayout;
  row = 0;
  for (const QString& caption : form.bars) {
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("P_Progres%1").arg(row + 1));
    bar->setRange(0, 100);
    bar->setValue(0);
    grid->addWidget(new QLabel(caption, this), row, 0);
    grid->addWidget(bar, row, 1);
    bars_.push_back(bar);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  if (!form.list_name.isEmpty()) {
    list_ = NoteBox(this, form.list_name, {});
    list_->setFont(QFont(QStringLiteral("Courier New"), 9));
    layout->addWidget(list_, 1);
  } else {
    layout->addStretch(1);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  run_ = new QPushButton(form.run_caption, this);
  run_->setObjectName(form.run_name);
  run_->setAutoDefault(false);
  exit_ = new QPushButton(QStringLiteral("Salir"), this);
  exit_->setObjectName(QStringLiteral("Bt_Salir"));
  exit_->setAutoDefault(false);
  buttons->addWidget(run_);
  buttons->addWidget(exit_);
  layout->addLayout(buttons);
  connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
}

void YearProcessWindow::SetProgress(int n, int percent) {
  if (n >= 1 && n <= static_cast<int>(bars_.size())) bars_[static_cast<size_t>(n - 1)]->setValue(percent);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void YearProcessWindow::SetRunning(bool running) {
  run_->setEnabled(!running);
  exit_->setEnabled(!running);
}

void YearProcessWindow::EnableExit() { exit_->setEnabled(true); }

}  // namespace tolmo::ui
