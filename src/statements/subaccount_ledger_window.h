// The subaccount ledger windows: the selection window WinBRext1 ("Mayor de
// subcuentas": folder, company, account, dates) and the result window
// WinBRext1b (the rows with their running balance, the entry behind a row,
// print and spreadsheet). What they compute lives in subaccount_ledger.h;
// what they print and export in statement_listings.h.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "accounts/account_window.h"
#include "core/session.h"
#include "core/workspace.h"
#include "statements/statement_listings.h"
#include "statements/subaccount_ledger.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::statements {

// What the selection window opens with (BR_TOLMOEXT's arguments).
struct LedgerWindowArgs {
  QString program_folder;
  QString code;      // empty: 0
  QDate first, last; // null: not given
  QString company;   // company number as text; empty: not given
};

// The dates and code the selection window starts with: code 0 when none;
// the first date as given, else the fiscal year's first; the last date
// today when today is before the fiscal year's last date, else the given
// last date or the fiscal year's last.
LedgerWindowArgs LedgerStartValues(const LedgerWindowArgs& given, const QDate& year_first, const QDate& year_last,
                                   const QDate& today);

// The company of the list whose number equals `number` (blanks ignored);
// the last one when none does; -1 for an empty list.
int LedgerCompanyIndex(const std::vector<LedgerCompany>& companies, const QString& number);

class WinBRext1 : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 430;
  static constexpr int kHeight = 250;

  // `session` gives the currency year, the program's and company's names
  // and the fiscal year; it must outlive the window.
  WinBRext1(const core::Session& session, const LedgerWindowArgs& args, QWidget* parent = nullptr);
  ~WinBRext1() override;

  // T_Ruta changed: the company list of the path.
  void FillCompanies(const QString& path);
  // C_Empresa changed.
  void CompanyChosen(int index);
  // T_CodCta left: the code normalised and its name looked up.
  void CodeLeft();
  // "Cuenta": the account query on the chosen company folder.
  void SearchAccount();
  // "Ver mayor": computes the rows and shows the result window.
  void ShowLedger();
  // The rows as "Ver mayor" computes them, without showing them.
  std::vector<LedgerRow> Compute();

  // Hands the result window to the caller before it runs (tests, pictures).
  std::function<void(QDialog* result)> on_result;

 private:
  QString ChosenFolder() const;
  QString ChosenNumber() const;

  const core::Session& session_;
  core::Workspace own_;
  std::vector<LedgerCompany> companies_;
  QLineEdit* ruta_ = nullptr;
  QComboBox* empresa_ = nullptr;
  QComboBox* ruta_emp_ = nullptr;
  QComboBox* cod_emp_ = nullptr;
  QLineEdit* codcta_ = nullptr;
  QLineEdit* nomcta_ = nullptr;
  QDateEdit* fec1_ = nullptr;
  QDateEdit* fec2_ = nullptr;
  QLabel* progres_label_ = nullptr;
  QProgressBar* progres_ = nullptr;
  bool first_date_set_ = false;
};

class WinBRext1b : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 750;
  static constexpr int kHeight = 600;

  WinBRext1b(const core::Session& session, const LedgerHeader& header, const QString& company_folder,
             std::vector<LedgerRow> rows, QWidget* parent = nullptr);
  ~WinBRext1b() override;

  QTableWidget* grid() const { return grid_; }
  const std::vector<LedgerRow>& rows() const { return rows_; }
  ListingHead Head() const;

  // Double click: the entry of the selected row in the entry viewer.
  void OpenEntry();
  // "Duplicar".
  void Duplicate();
  // "Imprimir": the print dialog.
  void Print();
  // "Hoja Calc": asks for the kind of spreadsheet and writes it.
  void Spreadsheet();
  // Writes the spreadsheet of `target` (kCalc or kExcel) into `folder`
  // (empty: the temporary folder) and opens it; false after a message.
  bool WriteSpreadsheet(reports::ExportTarget target, const QString& folder = {});

 private:
  const core::Session& session_;
  LedgerHeader header_;
  QString company_folder_;
  std::vector<LedgerRow> rows_;
  QTableWidget* grid_ = nullptr;
};

// The print dialog W_Imp1 of the ledger ("Imprimir: Mayor de subcuenta").
class LedgerPrintDialog : public QDialog {
  Q_OBJECT
 public:
  LedgerPrintDialog(const core::Session& session, std::function<void(reports::TPRINTBASE&)> draw,
                    const QString& title, QWidget* parent = nullptr);
  // "Imprimir": opens the chosen output, draws, releases and closes.
  void PrintNow();

 private:
  std::function<void(reports::TPRINTBASE&)> draw_;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

// BR_TOLMOEXT: the modal selection window over `parent`.
void BR_TOLMOEXT(const core::Session& session, const LedgerWindowArgs& args, QWidget* parent,
                 const std::function<void(WinBRext1*)>& on_open = nullptr);

// The ledger as the account and entry windows open it ("Mayor"): the
// selection window with the account, the dates and the company of the
// request.
void OpenSubaccountLedger(const core::Session& session, const accounts::LedgerRequest& request, QWidget* parent);

}  // namespace tolmo::statements
