// "Facturas recibidas" (BR_REC1, window WinBRrec1): the browse of the
// received invoices of the company-year, in registration-number order or
// supplier-name order, with a search box and a "Localizar" search by name or
// supplier invoice number. A double click chooses the invoice.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <cstdint>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"

class QRadioButton;
class QLineEdit;
class QTableWidget;

namespace tolmo::invoicing {

// One row of the browse.
struct RecRow {
  uint32_t recno = 0;
  int64_t registration = 0;
  QDate date;
  QString supplier;
  QString reference;
  int64_t account = 0;
  core::Amount total, pending;
  int64_t entry = 0;
};

// The invoices of FACREB in `folder` in the order of tag `order` (1:
// registration number, 2: supplier name and date). Another company's table
// is read under its own alias, so the session's FACREB stays as it was.
std::vector<RecRow> RecRows(core::Workspace& ws, const QString& folder, int order);
// The row a soft seek of the search text lands on: a text that reads as a
// number other than 0 is sought as a registration number in number order,
// any other as a supplier name (upper case) in name order. The last row when
// every key is below it; -1 for no rows.
int RecSeekRow(const std::vector<RecRow>& rows, int order, const QString& text);
// "Localizar": from the row after `from`, wrapping, the first whose supplier
// name (`by_reference` false) or supplier invoice number contains `text`,
// case ignored; -1 when there is none.
int RecLocate(const std::vector<RecRow>& rows, int from, const QString& text, bool by_reference);
// The clipboard line of a row: registration number, account, supplier name,
// date, supplier invoice number, total and pending, separated by tabs, the
// amounts with a decimal comma.
QString RecCopyLine(const RecRow& row);
// The clipboard text of every invoice of the supplier of row `row` lying
// next to it in `rows`, one line each ended by CR LF.
QString RecSupplierLines(const std::vector<RecRow>& rows, int row);
// "Copiar registro" / "Copiar registros proveedor" of the received-invoice
// browses: puts the text on the clipboard and says so.
void CopyRecRows(const std::vector<RecRow>& rows, int row, bool whole_supplier);

// The grid of the received-invoice browses (headings of "Registro", or of
// `first_heading`, "Fecha", "Nombre", ...), and its rows drawn: pending
// invoices on a pink background.
QTableWidget* MakeRecGrid(QWidget* parent, const QString& name, const QString& first_heading);
void FillRecGrid(QTableWidget* grid, const std::vector<RecRow>& rows);

class WinBRrec1 : public QDialog {
  Q_OBJECT

 public:
  WinBRrec1(core::Workspace& workspace, const QString& folder, int64_t registration, QWidget* parent = nullptr);

  // The registration number chosen; 0 when none.
  int64_t chosen() const { return chosen_; }
  int current_row() const;
  const std::vector<RecRow>& rows() const { return rows_; }

  void SetOrder(int order);
  void Search(const QString& text);  // a change of T_BuscarNom
  void Locate();                     // "Localizar"
  void ChooseRow(int row);           // a double click
  void CopyRow();                    // "Copiar registro"
  void CopySupplierRows();           // "Copiar registros proveedor"

 private:
  void Fill();
  void SelectRow(int row);

  core::Workspace& workspace_;
  QString folder_;
  int order_ = 1;
  std::vector<RecRow> rows_;
  int64_t chosen_ = 0;
  QLineEdit* buscar_ = nullptr;
  QRadioButton *by_name_ = nullptr, *by_reference_ = nullptr;
  QTableWidget* grid_ = nullptr;
};

// BR_REC1: runs the browse starting on `registration` (the last invoice when
// it is not there); the number chosen, or 0.
int64_t BR_REC1(core::Workspace& workspace, const QString& folder, int64_t registration, QWidget* parent = nullptr);

}  // namespace tolmo::invoicing
