// "Actualizando ficheros": the progress window of the period totals. It starts
// the work as soon as it is shown and closes itself at the end; the three bars
// follow the accounts pass and the passes over APUNTES and CIERRE.
#pragma once

#include <QDialog>

#include "core/workspace.h"
#include "journal/period_totals.h"

class QProgressBar;

namespace tolmo::journal {

class WinFicCierre : public QDialog {
  Q_OBJECT
 public:
  WinFicCierre(core::Workspace& workspace, const PeriodTotalsRequest& request,
               QWidget* parent = nullptr);
  ~WinFicCierre() override;

  // What the run gave; valid once the window has closed.
  const PeriodTotalsResult& result() const { return result_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Work();
  void ShowProgress(int bar, int percent);

  core::Workspace& workspace_;
  PeriodTotalsRequest request_;
  PeriodTotalsResult result_;
  std::vector<QProgressBar*> bars_;
  bool started_ = false;
};

// FIC_CIERRE with its window, modal over `parent`: the caller gets the same
// result as from the plain computation, FINTOLC left open.
PeriodTotalsResult RunFicCierreWindow(core::Workspace& workspace,
                                          const PeriodTotalsRequest& request, QWidget* parent);

}  // namespace tolmo::journal
