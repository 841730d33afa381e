// The profit and loss account ("Balance de perdidas y ganancias"): the
// expense subgroups 60 to 69 against the income subgroups 70 to 79, for a
// range of dates on one page ("Por fecha") or month by month for the whole
// journal of the year ("Anual"); and the monthly result that the summary of
// several fiscal years adds up.
//
// A line's subgroup comes from its code written without leading blanks: the
// first digit picks the side (6 expense, 7 income), the second the row.
// Lines on 72 and 78 count nowhere. Expense rows add debit - credit, income
// rows credit - debit.
//
// Plain functions on a workspace, and the drawing of the pages through a
// print object. User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"
#include "reports/tprint.h"
#include "statements/balance_sheet.h"
#include "statements/statement_listings.h"

namespace tolmo::statements {

inline constexpr const char* kProfitLossTitle = "Balance de perdidas y ganancias";

enum class PlSide { kExpense, kIncome };

struct PlRowRef {
  PlSide side;
  int row;  // 0 to 9: the subgroup's second digit
  bool operator==(const PlRowRef&) const = default;
};

// The row a journal line on `code` adds to; nullopt for codes outside
// groups 6 and 7, for 72 and 78, and for one-digit codes.
std::optional<PlRowRef> ProfitLossRowOf(int64_t code);

// "60 Compras" ... "69 Dotaciones a las provisiones"; "70 Ventas" ... with
// "72 " and "78 " for the two income rows that are never filled.
QString ProfitLossCaption(PlSide side, int row);
// Whether the income side of a row is printed at all (not 72 nor 78).
bool IncomeRowUsed(int row);

struct ProfitLoss {
  bool ok = false;
  QString message;
  std::array<Amount, 10> expense{};
  std::array<Amount, 10> income{};

  void Add(int64_t code, const Amount& debit, const Amount& credit);
  Amount TotalExpense() const;  // TE
  Amount TotalIncome() const;   // TI
  // TI - TE when TE < TI, else 0 ("GANANCIAS").
  Amount Profit() const;
  // TE - TI when TE > TI, else 0 ("PERDIDAS").
  Amount Loss() const;
  // "TOTAL ...": the larger of TE and TI.
  Amount Total() const;
};

// "Por fecha": every line of APUNTES of `folder` (the workspace's company
// folder when empty; not CIERRE) dated from `first` to `last`.
ProfitLoss BuildProfitLoss(core::Workspace& workspace, const QString& folder, const QDate& first,
                           const QDate& last, const std::function<void(int percent)>& progress = nullptr);

struct AnnualProfitLoss {
  bool ok = false;
  QString message;
  // [row][month - 1]
  std::array<std::array<Amount, 12>, 10> expense{};
  std::array<std::array<Amount, 12>, 10> income{};

  void Add(int64_t code, int month, const Amount& debit, const Amount& credit);
  // Income total - expense total of month 1..12.
  Amount Result(int month) const;
  // The two lines under the table: "Perdidas" shows -R when R <= 0,
  // "Ganancias" R when R > 0.
  Amount Loss(int month) const;
  Amount Profit(int month) const;
};

// "Anual": every line of APUNTES whatever its date, in the column of its
// month (a line dated in another calendar year still goes to its month).
AnnualProfitLoss BuildAnnualProfitLoss(core::Workspace& workspace, const QString& folder,
                                       const std::function<void(int percent)>& progress = nullptr);

// The rows of the "Por fecha" page in its order: the ten expense rows, the
// eight income rows printed, then "GANANCIAS", "PERDIDAS" and the total.
std::vector<StatementRow> ProfitLossRows(const ProfitLoss& pl, int year);

void PrintProfitLoss(reports::TPRINTBASE& p, const ListingHead& head, const StatementHeader& header,
                     const ProfitLoss& pl);
// Landscape; the caller opens the print object with the landscape flag.
void PrintAnnualProfitLoss(reports::TPRINTBASE& p, const ListingHead& head, const StatementHeader& header,
                           const AnnualProfitLoss& pl);

// --- The monthly result --------------------------------------------------------

// What a line adds to its month's result: credit - debit for codes of
// groups 6 and 7 other than 72 and 78; nullopt for any other code.
std::optional<Amount> ResultContribution(int64_t code, const Amount& debit, const Amount& credit);

}  // namespace tolmo::statements
