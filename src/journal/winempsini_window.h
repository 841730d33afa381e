// "Traspasar saldos al siguiente ejercicio" (WinEmpSini): writes the next
// year's opening entry from the session's year's closing entry and lists, in
// the box Texto2, every account whose opening amount differs from its
// year-end balance.
//
// User-interface thread only.
#pragma once

#include "core/session.h"
#include "core/workspace.h"
#include "journal/opening_balances.h"
#include "ui/year_process_window.h"

namespace tolmo::journal {

class WinEmpSini : public ui::YearProcessWindow {
  Q_OBJECT

 public:
  WinEmpSini(const core::Session& session, core::Workspace& workspace, const NextYear& next,
             QWidget* parent = nullptr);

  // "Traspasar saldos": true when the opening entry was written. Only
  // "Salir" is left enabled afterwards.
  bool Transfer();

 private:
  const core::Session& session_;
  core::Workspace& workspace_;
  NextYear next_;
};

// EMPSINI: refuses when the session's company has no next year ("El
// siguiente ejercicio no esta aperturado", title "error"), otherwise shows the
// window modally over `parent`.
void EMPSINI(const core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::journal
