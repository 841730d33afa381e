// "Aperturar ejercicio" (WinEmpApe): opens the next fiscal year of the
// session's company. Shows the company and year to open and the new folder,
// runs the opening with one bar per step and says how it went.
//
// User-interface thread only.
#pragma once

#include "core/new_year.h"
#include "core/session.h"
#include "core/workspace.h"
#include "ui/year_process_window.h"

namespace tolmo::ui {

class WinEmpApe : public YearProcessWindow {
  Q_OBJECT

 public:
  WinEmpApe(const core::Session& session, core::Workspace& workspace, const core::NewYearPlan& plan,
            QWidget* parent = nullptr);

  // "Aperturar nuevo ejercicio": true when the year was opened. Either way
  // only "Salir" is left enabled.
  bool Open();
  bool opened() const { return opened_; }

 private:
  const core::Session& session_;
  core::Workspace& workspace_;
  core::NewYearPlan plan_;
  bool opened_ = false;
};

// EMPAPE: refuses when the next year of the session's company is open
// ("El siguiente ejercicio esta aperturado", title "error"), otherwise shows
// the window modally over `parent`. True when a year was opened.
bool EMPAPE(const core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::ui
