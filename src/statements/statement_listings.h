// The printed pages and spreadsheets of the ledgers and trial balances. Each
// listing's rows come from the plain computations (subaccount_ledger.h,
// trial_balance.h, ledger_book.h); these functions only draw them through a
// print object or write them into a spreadsheet export, so the windows and
// the command line produce the very same output.
//
// The print functions take a print object that the caller has opened
// (init, setunits("MM", ...), selprinter) and run begindoc to enddoc; the
// caller releases it. User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "reports/office_export.h"
#include "reports/tprint.h"
#include "statements/ledger_book.h"
#include "statements/subaccount_ledger.h"
#include "statements/trial_balance.h"

namespace tolmo::statements {

inline constexpr const char* kLedgerTitle = "Mayor de subcuentas";

// What every page head shows besides the listing's own lines.
struct ListingHead {
  QString program_name;  // the program's display name
  QString company;       // the session's company name
  QDate today;           // the listing's date
};

// --- Subaccount ledger ------------------------------------------------------

struct LedgerHeader {
  QString company_text;  // the chosen company as the list shows it
  QDate first, last;
  QString code;
  QString name;
};

void PrintSubaccountLedger(reports::TPRINTBASE& p, const ListingHead& head, const LedgerHeader& ledger,
                           const std::vector<LedgerRow>& rows);
// Fills a started export ("Hoja Calculo": headings on row 10, "Hoja Excel":
// on row 9, the rows below them with a running-balance formula).
void FillLedgerSheet(reports::SpreadsheetExport& x, const ListingHead& head, const LedgerHeader& ledger,
                     const std::vector<LedgerRow>& rows);

// --- Trial balance ----------------------------------------------------------

struct TrialBalanceHeader {
  QDate first, last;
  int first_page = 1;  // "Hoja inicial"
  int decimals = 2;    // of the fiscal year's currency
};

// `progress` (may be null) gets the rows printed so far.
void PrintTrialBalance(reports::TPRINTBASE& p, const ListingHead& head, const TrialBalanceHeader& header,
                       const TrialBalance& balance, const std::function<void(int done)>& progress = nullptr);
void FillTrialBalanceSheet(reports::SpreadsheetExport& x, const ListingHead& head,
                           const TrialBalanceHeader& header, const TrialBalance& balance);

// --- Single account month by month -----------------------------------------

struct AccountSummaryHeader {
  QString code, name;
  QDate year_first, year_last;  // the fiscal year
  int decimals = 2;
};

void PrintAccountSummary(reports::TPRINTBASE& p, const ListingHead& head, const AccountSummaryHeader& header,
                         const AccountSummary& summary);
void FillAccountSummarySheet(reports::SpreadsheetExport& x, const ListingHead& head,
                             const AccountSummaryHeader& header, const AccountSummary& summary);

// --- Ledger book ------------------------------------------------------------

struct LedgerBookHeader {
  QString from_box, to_box;  // the two code boxes as shown
  QDate first, last;
  int first_page = 1;        // "Numero pagina"
};

// Draws the book one account at a time, as ForEachLedgerBookAccount hands
// them over: only the page being drawn is open at any time.
class LedgerBookPrinter {
 public:
  LedgerBookPrinter(reports::TPRINTBASE& p, const ListingHead& head, const LedgerBookHeader& header);
  // begindoc; the first page starts with the first account.
  void Begin();
  void Account(const BookAccount& account);
  // Ends the last page (a page with its head alone when no account printed)
  // and the document.
  void Finish();
  int pages() const { return pages_; }

 private:
  void StartPage();
  void Line(const QString& entry, const QString& date, const QString& text, const Amount& debit,
            const Amount& credit, const Amount& balance);

  reports::TPRINTBASE& p_;
  ListingHead head_;
  LedgerBookHeader header_;
  int pages_ = 0;
  double pos_ = 0;
};

// Common page head: program name and "Hoja: " at row 20, the date and the
// company at row 25, the title at row 32 in size 18.
void DrawListingHead(reports::TPRINTBASE& p, const ListingHead& head, const QString& title, int page_number);

}  // namespace tolmo::statements
