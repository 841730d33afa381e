// "Repasar cobros y pagos de facturas" (CobRep): the review that rebuilds
// the pending amount of every issued invoice from its collections and of
// every received invoice from its payments, with a progress bar for each and
// a grid of the rows whose invoice does not exist. The work is done by
// ReviewSettlements; this window ticks, runs and shows.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "core/session.h"
#include "core/workspace.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QTableWidget;

namespace tolmo::invoicing {

class CobRep : public QDialog {
  Q_OBJECT

 public:
  // `kind` "COBROS" ticks the collections, any other text the payments.
  CobRep(core::Session& session, core::Workspace& workspace, const QString& kind, QWidget* parent = nullptr);

  // "Repasar": runs the ticked reviews; the error lines end in the grid.
  void Repasar();
  QStringList Errors() const;

 protected:
  void done(int result) override;

 private:
  core::Session& session_;
  core::Workspace& workspace_;
  QCheckBox *cobros_ = nullptr, *pagos_ = nullptr;
  QProgressBar *p_cobros_ = nullptr, *p_pagos_ = nullptr;
  QLabel *l_cobros_ = nullptr, *l_pagos_ = nullptr;
  QTableWidget* errors_ = nullptr;
};

// COBREP: the modal review window.
void COBREP(core::Session& session, core::Workspace& workspace, const QString& kind, QWidget* parent);

}  // namespace tolmo::invoicing
