// The year-end entries: the regularisation entry 999997, which closes every
// income and expense account (codes from 60000000 up) against the profit and
// loss account 12900000, and the closing entry 999998, which brings every
// other account, 12900000 included, to zero. Both live in CIERRE and leave
// the account balances alone.
//
// The lines are computed from the year's period totals as plain rows (what
// the window's grid shows), then written through the posting service in
// place of any earlier year-end entries.
//
// User-interface thread only, like every table operation.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"
#include "journal/period_totals.h"

namespace tolmo::journal {

// Codes and texts of the year-end entries.
inline constexpr int64_t kFirstIncomeExpenseAccount = 60000000;
inline constexpr int64_t kProfitAndLossAccount = 12900000;
inline constexpr const char* kProfitAndLossName = "Perdidas y ganancias";
inline constexpr int64_t kImbalanceAccount = 55559999;
inline constexpr const char* kImbalanceName = "Asiento de Cierre DESCUADRE";
inline constexpr const char* kRegularisationText = "Asiento de Regularizacion";
inline constexpr const char* kClosingText = "Asiento de Cierre";

// One line of the year-end entries, as the grid shows it.
struct ClosingRow {
  int64_t account = 0;  // "Cuenta"
  QString name;         // "Descripcion"
  QString entry_text;   // "Asiento": decides the entry the line goes to
  Amount debit;         // "Debe"
  Amount credit;        // "Haber"

  bool operator==(const ClosingRow&) const = default;
};

// The entry a row is written to: 999997 when its text holds "REG" (in
// capitals), 999998 otherwise.
int64_t ClosingRowEntry(const ClosingRow& row);

// The lines of both entries from the year's totals (one row per account, as
// FIC_CIERRE gives them): first the regularisation entry, then the closing
// entry, each in code order.
// - Every account with a final balance b (brought forward + debit - credit)
//   other than 0 gets the line that cancels it; from 60000000 up it goes to
//   the regularisation entry, below to the closing entry.
// - The regularisation entry ends with its counterpart on 12900000 (a zero
//   line when income and expenses cancel out, or there are none).
// - 12900000 is closed by one line: its own balance together with the result
//   just carried to it.
// - A journal whose debits and credits differ gets the line 55559999 "Asiento
//   de Cierre DESCUADRE" that makes the closing entry balance.
std::vector<ClosingRow> ComputeClosingRows(const std::vector<PeriodTotalsRow>& totals);

struct [[nodiscard]] ClosingComputation {
  bool ok = false;
  QString message;  // for the user, in Spanish, when !ok
  std::vector<ClosingRow> rows;
};

// "Calcular": the totals of every account over `from`..`to` from APUNTES
// only (FIC_CIERRE mode 1, divisor 1) of `folder` (empty: the workspace's
// company folder), then ComputeClosingRows. FINTOLC is closed again.
// `progress` follows FIC_CIERRE's passes.
ClosingComputation ComputeClosingEntries(core::Workspace& workspace, const QString& folder, const QDate& from,
                                         const QDate& to, const PeriodTotalsProgress& progress = nullptr);

struct [[nodiscard]] ClosingPostResult {
  bool ok = false;
  QString message;  // for the user, in Spanish, when !ok
  int lines_written = 0;
};

// "Contabilizar": writes `rows` (in their order) into CIERRE of `folder` as
// the entries 999997 and 999998, dated `date`, NEMP `company`, each line's
// NOMAPU its "Asiento" text, line numbers from 1 in each entry (990 from
// there on). Each entry replaces the stored one of its number whole; other
// entries of CIERRE and every SALDO are left alone. Refused, with nothing
// touched, when `rows` is empty: the earlier year-end entries would be
// removed and none written in their place.
// `progress` receives the count of lines written.
ClosingPostResult PostClosingEntries(core::Workspace& workspace, const QString& folder, const QDate& date,
                                     int company, const std::vector<ClosingRow>& rows,
                                     const std::function<void(int written, int total)>& progress = nullptr);

}  // namespace tolmo::journal
