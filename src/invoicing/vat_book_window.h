// The selection window of the VAT books (FACLIVA, RECLIVA's W_Imp1): dates,
// regime, kind of listing, listing date, first page (and, for received
// invoices, the first running number), then the pages through the print
// options. The book itself comes from vat_books.h.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "core/session.h"
#include "core/workspace.h"
#include "invoicing/vat_books.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QSpinBox;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::invoicing {

class W_LibroIva : public QDialog {
  Q_OBJECT

 public:
  W_LibroIva(core::Session& session, core::Workspace& workspace, bool issued, QWidget* parent = nullptr);

  VatBookRequest request() const;
  VatBookPrint print_options() const;
  // "Imprimir": true when the book was drawn (the window then closes).
  bool Imprimir();

 private:
  core::Session& session_;
  core::Workspace& workspace_;
  bool issued_;
  QDateEdit* fec1_ = nullptr;
  QDateEdit* fec2_ = nullptr;
  QComboBox* regimen_ = nullptr;
  QButtonGroup* tiplis_ = nullptr;
  QDateEdit* feclis_ = nullptr;
  QSpinBox* pagini_ = nullptr;
  QSpinBox* numini_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

void FACLIVA(core::Session& session, core::Workspace& workspace, QWidget* parent);
void RECLIVA(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::invoicing
