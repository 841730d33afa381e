// "Facturas recibidas" (BR_RECBUS, window Winfacbus1): the browse of the
// received invoices of any company-year of the registry, used to pick an
// invoice of another company or year (pending-balance grouping, remittances).
// It runs in supplier-name order, with the company combo, the search box,
// the "Localizar" search by name or supplier invoice number and the
// clipboard copies of BR_REC1. A double click chooses the invoice.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "core/workspace.h"
#include "invoicing/br_emibus_window.h"
#include "invoicing/br_rec1_window.h"

class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace tolmo::invoicing {

// BR_RECBUS's answer: the record chosen (0: none), its company folder and
// company number.
using RecbusChoice = EmibusChoice;

// The start row among `rows` (in name order): the invoice of registration
// number `number` when not 0 (the next number when it is missing); else the
// first at or after supplier `name` (upper case), moved on with `last` to the
// last of the consecutive invoices whose supplier name begins with `name`;
// else record 1. -1 for no rows.
int RecbusStartRow(const std::vector<RecRow>& rows, int64_t number, const QString& name, bool last);

class WinRecbus1 : public QDialog {
  Q_OBJECT

 public:
  // `company` 0: the company whose folder is the workspace's.
  WinRecbus1(core::Workspace& workspace, const QString& program_folder, int company, int64_t number,
             const QString& name, bool last, QWidget* parent = nullptr);

  RecbusChoice choice() const { return choice_; }
  int order() const { return order_; }
  int current_row() const;
  const std::vector<RecRow>& rows() const { return rows_; }

  void SetOrder(int order);
  void Search(const QString& text);  // a change of T_BusNom
  void Locate();                     // "Localizar"
  void CompanyChanged(int index);    // C_Empresa
  void ChooseRow(int row);           // a double click
  void CopyRow();                    // "Copiar registro"
  void CopySupplierRows();           // "Copiar registros proveedor"

 private:
  void Reload(uint32_t keep_recno);
  void SelectRow(int row);

  core::Workspace& workspace_;
  int order_ = 2;
  std::vector<RecRow> rows_;
  RecbusChoice choice_;
  BrowseCompanyCombo* empresa_ = nullptr;
  QLineEdit* busnom_ = nullptr;
  QRadioButton *by_name_ = nullptr, *by_reference_ = nullptr;
  QTableWidget* grid_ = nullptr;
};

// BR_RECBUS: runs the browse on company `company` (0: the workspace's)
// starting on registration number `number`, or on supplier `name` (its last
// consecutive invoice with `last`).
RecbusChoice BR_RECBUS(core::Workspace& workspace, const QString& program_folder, int company,
                       int64_t number = 0, const QString& name = {}, bool last = false, QWidget* parent = nullptr);

}  // namespace tolmo::invoicing
