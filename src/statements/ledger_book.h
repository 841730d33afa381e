// The ledger book ("Libro mayor de subcuentas"): for every account of a code
// range of the current company, its opening balance at a date and its
// journal lines up to a second date with a running balance, optionally
// followed by its closing-period lines (CIERRE).
//
// The accounts are produced one at a time, so a whole year's book never has
// to be held in memory. Plain functions on a workspace; no widgets.
// User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"

namespace tolmo::statements {

using core::Amount;

inline constexpr const char* kLedgerBookTitle = "Libro mayor de subcuentas";
inline constexpr const char* kNothingToPrint = "No hay datos para imprimir";

// "Incluir asientos de cierre", in the order of its list.
enum class ClosingLines {
  kNone = 1,           // "Ninguno"
  kAdjustments = 2,    // "Ajustes": entries below 999997
  kRegularisation = 3, // "Regulacion": entry 999997
  kClosing = 4,        // "Cierre": entry 999998
  kAll = 5,            // "Todos"
};
const QStringList& ClosingLinesTexts();
// Whether a closing-period line of entry `entry` is printed under `choice`.
bool ClosingLineSelected(ClosingLines choice, int64_t entry);

struct LedgerBookRequest {
  int64_t from_code = 0;
  int64_t to_code = 99999999;
  QDate first, last;
  ClosingLines closing = ClosingLines::kNone;
  QString folder;  // company folder; empty: the workspace's
};

struct BookLine {
  int64_t entry = 0;
  QDate date;
  QString text;
  Amount debit, credit;
  Amount balance;  // running balance after the line
  bool closing_period = false;  // from CIERRE
};

// One account as the book prints it: its head, the "Saldo inicial" row when
// the opening balance is not 0, then its lines.
struct BookAccount {
  int64_t code = 0;
  QString name;
  bool opening_row = false;
  Amount opening_debit, opening_credit;  // as printed: one of them is 0
  Amount opening_balance() const { return opening_debit - opening_credit; }
  std::vector<BookLine> lines;
};

// Receives each account to print, in code order; returns false to stop
// (the user cancelled).
using BookAccountSink = std::function<bool(const BookAccount& account)>;
// After each account of the range, printed or not: the accounts read so far,
// the accounts of the range and the code just done; false to stop.
using BookProgress = std::function<bool(int done, int total, int64_t code)>;

enum class LedgerBookOutcome {
  kDone,
  kNoAccounts,  // no account at or above the first code
  kCancelled,
  kFailed,      // a table could not be opened (message says which)
};

// Walks the accounts of CUENTAS from `from_code` to `to_code` in code order
// and hands every account that has something to print to `sink`. An account
// is left out when it has no opening balance, no journal line from the first
// date on and no closing-period line to print. One that has only
// closing-period lines to print still gets its own head.
LedgerBookOutcome ForEachLedgerBookAccount(core::Workspace& workspace, const LedgerBookRequest& request,
                                           const BookAccountSink& sink, const BookProgress& progress = nullptr,
                                           QString* message = nullptr);

}  // namespace tolmo::statements
