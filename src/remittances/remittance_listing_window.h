// The windows of the remittance listings: "Listado remesa por cuenta",
// "Listado remesa por concepto/importe" and "Imprimir: Remesa". Each reads
// its controls into a request, builds the rows with remittance_listings.h
// and draws them with the print-options panel's print object.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "core/session.h"
#include "core/workspace.h"
#include "remittances/remittance_listings.h"

class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QSpinBox;

namespace tolmo::reports {
class AmountEdit;
class PrintOptionsPanel;
}  // namespace tolmo::reports

namespace tolmo::remittances {

class RemittancePicker;

// REMLCTA (`by_account`) and REMLCON.
class WinRemListing : public QDialog {
  Q_OBJECT

 public:
  WinRemListing(core::Session& session, core::Workspace& workspace, bool by_account, QWidget* parent = nullptr);

  RemittanceListingRequest request() const;
  // "Imprimir": false, after "No hay datos en los parametros introducidos",
  // when nothing is selected.
  bool Imprimir();
  // Enables "Concepto" or the amounts as "Buscar por" asks.
  void UpdateSearchFields();

 private:
  core::Session& session_;
  core::Workspace& workspace_;
  bool by_account_;
  QDateEdit* fec1_ = nullptr;
  QDateEdit* fec2_ = nullptr;
  QLineEdit* cta1_ = nullptr;
  QLineEdit* cta2_ = nullptr;
  QButtonGroup* tipo_ = nullptr;
  QLineEdit* concepto_ = nullptr;
  reports::AmountEdit* imp1_ = nullptr;
  reports::AmountEdit* imp2_ = nullptr;
  QButtonGroup* orden_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

// REMIREM: "Imprimir: Remesa".
class WinRemPrint : public QDialog {
  Q_OBJECT

 public:
  WinRemPrint(core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);

  RemittancePicker* picker() const { return picker_; }
  // The selected remittance in the chosen order, and the window's title
  // following it; no lines after "No hay datos en los parametros
  // introducidos" when there is none.
  RemittanceDocument Document();
  bool Imprimir();
  bool HojaCalc(const QString& folder = QString());
  int left_margin() const;
  int top_margin() const;
  int copies() const;

 private:
  core::Session& session_;
  core::Workspace& workspace_;
  RemittancePicker* picker_ = nullptr;
  QButtonGroup* orden_ = nullptr;
  QSpinBox* mar_izq_ = nullptr;
  QSpinBox* mar_sup_ = nullptr;
  QSpinBox* copia_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

void REMLCTA(core::Session& session, core::Workspace& workspace, QWidget* parent);
void REMLCON(core::Session& session, core::Workspace& workspace, QWidget* parent);
void REMIREM(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::remittances
