// The subaccount ledger ("Mayor de subcuentas"): every journal line of one
// account between two dates with a running balance, after an opening row
// "Saldo inicial". It may span several fiscal years, following the company
// registry's year chain, and it reads either this program's company folders
// (APUNTES) or those of the outside accounting package (DIARIO).
//
// Plain functions on a workspace; no widgets. User-interface thread only,
// like every table operation.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"

namespace tolmo::statements {

using core::Amount;

// One row of the result. The opening row has entry 0, no date, code 0, the
// text "Saldo inicial" and an empty company.
struct LedgerRow {
  int64_t entry = 0;
  QDate date;
  int64_t code = 0;
  QString text;
  Amount debit;
  Amount credit;
  Amount balance;   // running balance, filled by the computation
  QString company;  // company number of the line's company folder, as text

  bool opening() const { return entry == 0 && !date.isValid(); }
};

inline constexpr const char* kOpeningRowText = "Saldo inicial";

struct LedgerQuery {
  // The chosen company folder and its company number (as the registry list
  // gives it). A folder naming "GRUPOSP" is the outside package's; any
  // other is this program's.
  QString company_folder;
  QString company_number;
  int64_t code = 0;
  QDate first, last;
  // The fiscal year of the session: its currency (pesetas before 2002, euros
  // from 2002 on) is the currency of the result.
  int session_year = 2002;
};

// Progress: the year being read and the percentage of its table read.
using LedgerProgress = std::function<void(int year, int percent)>;

// The rows of the ledger, opening row first, in date and entry order (rows
// with the same date and entry keep the order in which their journal holds
// them), with the running balance. A year whose folder the chain cannot
// reach, or which lacks its journal table or index, contributes nothing.
// Every table the computation opens is closed when its year is done.
std::vector<LedgerRow> ComputeSubaccountLedger(core::Workspace& workspace, const LedgerQuery& query,
                                               const LedgerProgress& progress = nullptr);

// An amount of a line of fiscal year `line_year` in the currency of
// `session_year`: unchanged when both are peseta years or both euro years;
// pesetas divided by 166.386 and rounded to cents, or euros multiplied by
// 166.386 and rounded to whole pesetas. Exact, half away from zero.
Amount ToSessionCurrency(Amount amount, int line_year, int session_year);

// Decimals of the currency of a fiscal year: 0 before 2002, 2 from then on.
inline int CurrencyDecimals(int year) { return year < 2002 ? 0 : 2; }

// One company-year reachable from a path of the selection window.
struct LedgerCompany {
  QString label;   // number + "-" + name + " " + fiscal year
  QString folder;  // the company folder
  QString number;  // the company number as the registry gives it
  int year = 0;
};

// The companies of the registry found from `path` (this program's, or the
// outside package's when the path names "GRUPOSP"), in number order, with
// their folders; empty when there is no registry.
std::vector<LedgerCompany> LedgerCompanies(core::Workspace& workspace, const QString& path);

}  // namespace tolmo::statements
