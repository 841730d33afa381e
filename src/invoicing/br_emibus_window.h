// "Facturas emitidas" (BR_EMIBUS, window Winfacbus1): the browse of the
// issued invoices of a company-year, in number order or customer-name
// order, with a search box, a "Localizar" search and clipboard copies. A
// double click chooses the invoice.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QComboBox>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tolmo::invoicing {

// What the search box seeks for a typed text. In number order the text
// without "-" is a number followed by an optional series letter ("125B");
// without a letter the series is "A". In name order a text that reads as a
// number other than 0 is sought as a number of series "A"; any other text as
// a customer name, in upper case.
struct EmibusSeek {
  bool by_number = true;
  QString series = QStringLiteral("A");
  int64_t number = 0;
  QString name;  // when !by_number
};
EmibusSeek EmibusSeekFor(const QString& text, bool number_order);

// One row of the browse.
struct EmibusRow {
  uint32_t recno = 0;
  QString series;
  int64_t number = 0;
  QDate date;
  QString customer;
  int64_t account = 0;
  core::Amount total, pending;
  int64_t entry = 0;
};

// The invoices of FAC92 in `folder` in the order of tag `order` (1: key,
// 2: customer name and date).
std::vector<EmibusRow> EmibusRows(core::Workspace& ws, const QString& folder, int order);
// The row a soft seek lands on (the first at or after the key); the last
// row when every key is below it; -1 for no rows.
int EmibusSeekRow(const std::vector<EmibusRow>& rows, int order, const EmibusSeek& seek);
// "Localizar": from the row after `from`, wrapping, the first whose customer
// name or total (as plain decimal text) contains `text`, case ignored; -1
// when the search comes back to `from`.
int EmibusLocate(const std::vector<EmibusRow>& rows, int from, const QString& text);
// The clipboard line of a row: number + series, account, name, date, total
// and pending, separated by tabs, the amounts with a decimal comma.
QString EmibusCopyLine(const EmibusRow& row);

// One company-year of the browses' company combo.
struct BrowseCompany {
  QString name;    // the registry's label
  QString folder;  // its company folder
  int number = 0;
};

// C_Empresa of the invoice browses: the company-years of this program's
// registry under the program folder (the workspace's company alone when the
// registry lists none), on `company`, or on the workspace's company folder
// for 0.
class BrowseCompanyCombo : public QComboBox {
 public:
  BrowseCompanyCombo(core::Workspace& ws, const QString& program_folder, int company, QWidget* parent);

  // The chosen company's folder and number (empty and 0 for none).
  QString folder() const;
  int number() const;

 private:
  std::vector<BrowseCompany> companies_;
};

// What the controls of an invoice browse run: the company combo, the search
// box, "Localizar", "Salir", a double click on a row, a click on the number
// (order 1) or name (order 2) heading, and the two copies of the context
// menu ("Copiar registro" and `group_caption`).
struct InvoiceBrowseActions {
  std::function<void(int)> company_changed;
  std::function<void(const QString&)> search;
  std::function<void()> locate;
  std::function<void(int row)> choose;
  std::function<void(int order)> order;
  std::function<void()> copy_row, copy_group;
  QString group_caption;
};
void ConnectInvoiceBrowse(QDialog* browse, QComboBox* company, QLineEdit* search, QPushButton* locate,
                          QPushButton* quit, QTableWidget* grid, const InvoiceBrowseActions& actions);

// BR_EMIBUS's answer.
struct EmibusChoice {
  uint32_t recno = 0;  // 0: nothing chosen
  QString folder;      // the chosen company's folder
  int company = 0;     // the chosen company's number
};

class Winfacbus1 : public QDialog {
  Q_OBJECT

 public:
  Winfacbus1(core::Workspace& workspace, const QString& program_folder, int company,
             const QString& series, int64_t number, const QString& name, QWidget* parent = nullptr);

  EmibusChoice choice() const { return choice_; }
  int order() const { return order_; }
  int current_row() const;
  const std::vector<EmibusRow>& rows() const { return rows_; }

  void SetOrder(int order);
  void Search(const QString& text);     // a change of T_BusNom
  void Locate();                        // "Localizar"
  void CompanyChanged(int index);       // C_Empresa
  void ChooseRow(int row);              // a double click
  void CopyRow();                       // "Copiar registro"
  void CopyCustomerRows();              // "Copiar registros cliente"

 private:
  void Reload(uint32_t keep_recno);
  void Fill();
  void SelectRow(int row);

  core::Workspace& workspace_;
  QString program_folder_;
  int order_ = 2;
  std::vector<EmibusRow> rows_;
  EmibusChoice choice_;
  BrowseCompanyCombo* empresa_ = nullptr;
  QLineEdit* busnom_ = nullptr;
  QTableWidget* grid_ = nullptr;
};

// BR_EMIBUS: runs the browse on company `company` (0: the session's) starting
// on invoice (series, number), or on the first of customer `name`.
EmibusChoice BR_EMIBUS(core::Workspace& workspace, const QString& program_folder, int company,
                       int session_company, const QString& series, int64_t number,
                       const QString& name = QString(), QWidget* parent = nullptr);

}  // namespace tolmo::invoicing
