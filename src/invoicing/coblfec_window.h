// "Imprimir: Listado de cobros de facturas emitidas" / "... de pagos de
// facturas recibidas" (W_Imp1): the settlement listing of a date range
// across fiscal years, optionally of one account and of rows whose
// description holds a text, in settlement-date, due-date or name order. The
// rows come from SettlementListingRows and are drawn by
// DrawSettlementListing through the print-options panel's print object.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "core/session.h"
#include "core/workspace.h"
#include "invoicing/collections_review.h"

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::invoicing {

class WImp1Settlements : public QDialog {
  Q_OBJECT

 public:
  WImp1Settlements(core::Session& session, core::Workspace& workspace, SettlementKind kind,
                   QWidget* parent = nullptr);

  // What the controls ask for.
  ListingRequest Request() const;
  // "Imprimir": false (after the message) when there is nothing to print.
  bool Print();

 protected:
  void done(int result) override;

 private:
  core::Session& session_;
  core::Workspace& workspace_;
  SettlementKind kind_;
  QDateEdit *desde_ = nullptr, *hasta_ = nullptr;
  QLineEdit *cuenta_ = nullptr, *nombre_ = nullptr, *descripcion_ = nullptr;
  QComboBox* orden_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

// COBLFEC / PAGLFEC: the modal listing windows.
void COBLFEC(core::Session& session, core::Workspace& workspace, QWidget* parent);
void PAGLFEC(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::invoicing
