// The trial balances ("Balance de sumas y saldos"): per code at a chosen
// level, the balance brought forward, the period's debit and credit and the
// closing balance, built on the period totals of the journal; and the
// single-account summary month by month ("Balance de sumas y saldos cuenta").
//
// Plain functions on a workspace; no widgets. User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"
#include "journal/period_totals.h"

namespace tolmo::statements {

using core::Amount;

inline constexpr const char* kTrialBalanceTitle = "Balance de sumas y saldos";
inline constexpr const char* kAccountSummaryTitle = "Balance de sumas y saldos cuenta";
inline constexpr const char* kNoDataMessage = "No hay datos en los parametros introducidos";

// "Incluir cuentas", in the order of its list.
enum class IncludeAccounts {
  kWithBalance = 0,      // "Con saldo": rows whose closing balance is not 0
  kWithZeroBalance = 1,  // "Con saldo cero": rows with any figure
  kAll = 2,              // "Sin movimientos": every row
};
const QStringList& IncludeAccountsTexts();

// A code box at level `level`: its left-trimmed text padded on the right
// with "0" to `level` characters, or cut to `level` characters ("99999999"
// at level 3 gives "999", an empty box "000").
QString LevelCodeBox(const QString& box, int level);

struct TrialBalanceRequest {
  QString from_box;                   // "Desde el codigo", as typed
  QString to_box = QStringLiteral("99999999");
  QDate first, last;
  int level = 8;                      // 1 to 8
  IncludeAccounts include = IncludeAccounts::kWithZeroBalance;
  bool closing_entries = false;       // "Incluir asientos de cierre"
  // Company folder; empty: the workspace's company folder.
  QString folder;
};

struct TrialBalanceTotals {
  Amount brought_forward, debit, credit;
  Amount balance() const { return brought_forward + debit - credit; }
};

struct TrialBalance {
  bool ok = false;
  QString message;     // why it failed, for the user; empty on success
  bool no_rows = false;  // the period totals gave no row at all
  QString from_box, to_box;  // the code boxes rewritten at the level
  std::vector<journal::PeriodTotalsRow> rows;  // after "Incluir cuentas", in code order
  TrialBalanceTotals totals;
};

// Builds the period totals for the request and keeps the rows the choice of
// "Incluir cuentas" wants. `no_rows` is set only when the range had no row at
// all: rows left out by the choice still count, so such a listing prints
// with its total line alone. The work table is closed afterwards.
TrialBalance BuildTrialBalance(core::Workspace& workspace, const TrialBalanceRequest& request,
                               const journal::PeriodTotalsProgress& progress = nullptr);

// --- The single account, month by month ------------------------------------

struct MonthTotals {
  QDate month;  // first day of the month
  Amount debit, credit;
};

struct AccountSummary {
  bool ok = false;
  QString message;
  Amount opening_debit, opening_credit;  // lines of the opening entry 1
  std::vector<MonthTotals> months;       // months with lines, ascending
};

// Reads the account's lines of APUNTES of `folder` (the workspace's company
// folder when empty), whatever their date. `progress` gets percentages.
AccountSummary ComputeAccountSummary(core::Workspace& workspace, int64_t code, const QString& folder = {},
                                     const std::function<void(int percent)>& progress = nullptr);

// The months the printed listing shows: from the first month with lines to
// the later of the last month with lines and the month of `year_last`,
// months without lines with zeros; when there are no months with lines,
// the fiscal year's months from `year_first` to `year_last`.
std::vector<MonthTotals> PrintedMonths(const AccountSummary& summary, const QDate& year_first,
                                       const QDate& year_last);

// "Enero-2024": the Spanish month name, "-" and the year.
QString MonthLabel(const QDate& month);

}  // namespace tolmo::statements
