#include "journal/fic_cierre_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "ui/window_placing.h"

namespace tolmo::journal {

WinFicCierre::WinFicCierre(core::Workspace& workspace, const PeriodTotalsRequest& request,
                           QWidget* parent)
    : QDialog(parent), workspace_(workspace), request_(request) {
  setObjectName(QStringLiteral("WinFicCierre"));
  setWindowTitle(QStringLiteral("Actualizando ficheros"));
  setModal(true);
  setFixedSize(400, 130);
  // The run cannot be interrupted half way: no close button.
  setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);

  auto* grid = new QGridLayout(this);
  const char* const captions[] = {"Cuentas", "Apuntes", "Cierre"};
  int row = 0;
  for (const char* caption : captions) {
    const QString text = QString::fromLatin1(caption);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("L_") + text);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("P_") + text);
    bar->setRange(0, 100);
    bar->setValue(0);
    grid->addWidget(label, row, 0);
    grid->addWidget(bar, row, 1);
    bars_.push_back(bar);
    ++row;
  }
  grid->setColumnStretch(1, 1);
}

WinFicCierre::~WinFicCierre() = default;

void WinFicCierre::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  QTimer::singleShot(0, this, [this] { Work(); });
}

void WinFicCierre::ShowProgress(int bar, int percent) {
  if (bar >= 1 && bar <= static_cast<int>(bars_.size())) bars_[static_cast<size_t>(bar - 1)]->setValue(percent);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WinFicCierre::Work() {
  result_ = FIC_CIERRE(workspace_, request_, [this](int bar, int percent) { ShowProgress(bar, percent); });
  accept();
}

PeriodTotalsResult RunFicCierreWindow(core::Workspace& workspace,
                                          const PeriodTotalsRequest& request, QWidget* parent) {
  WinFicCierre window(workspace, request, parent);
  if (parent) ui::VENTANACENTRAR(&window, parent);
  window.exec();
  return window.result();
}

}  // namespace tolmo::journal
