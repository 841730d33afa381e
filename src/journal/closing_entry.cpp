#include "journal/closing_entry.h"

#include <algorithm>

#include "journal/posting.h"

namespace tolmo::journal {
namespace {

const Amount kZero;

ClosingRow Row(int64_t account, const QString& name, const char* text, Amount debit, Amount credit) {
  return {account, name, QString::fromLatin1(text), debit, credit};
}

void SortByCode(std::vector<ClosingRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ClosingRow& a, const ClosingRow& b) { return a.account < b.account; });
}

}  // namespace

int64_t ClosingRowEntry(const ClosingRow& row) {
  return row.entry_text.toUpper().contains(QLatin1String("REG")) ? kRegularisationEntry : kClosingEntry;
}

std::vector<ClosingRow> ComputeClosingRows(const std::vector<PeriodTotalsRow>& totals) {
  std::vector<ClosingRow> regularisation, closing;
  Amount r, c;  // sums of the balances closed by each entry
  for (const PeriodTotalsRow& t : totals) {
    const Amount b = t.balance();
    if (b.IsZero()) continue;
    const Amount debit = b.IsNegative() ? -b : kZero;
    const Amount credit = b.IsNegative() ? kZero : b;
    if (t.code >= kFirstIncomeExpenseAccount) {
      regularisation.push_back(Row(t.code, t.name, kRegularisationText, debit, credit));
      r += b;
    } else {
      closing.push_back(Row(t.code, t.name, kClosingText, debit, credit));
      c += b;
    }
  }
  SortByCode(regularisation);

  // The result goes to 12900000: a loss (r > 0) is debited there.
  const Amount d = r.IsNegative() || r.IsZero() ? kZero : r;
  const Amount h = r.IsNegative() ? -r : kZero;
  const QString pyg = QString::fromLatin1(kProfitAndLossName);
  regularisation.push_back(Row(kProfitAndLossAccount, pyg, kRegularisationText, d, h));

  // 12900000 closes with one line: its own balance plus the result.
  auto own = std::find_if(closing.begin(), closing.end(),
                          [](const ClosingRow& row) { return row.account == kProfitAndLossAccount; });
  if (own != closing.end()) {
    const Amount s = (h - d) + own->debit - own->credit;
    own->debit = s > kZero ? s : kZero;
    own->credit = s > kZero ? kZero : -s;
  } else {
    closing.push_back(Row(kProfitAndLossAccount, pyg, kClosingText, h, d));
  }
  c += d - h;
  SortByCode(closing);

  // A journal that does not balance: the difference closes on 55559999.
  if (!c.Rounded(4).IsZero()) {
    closing.push_back(Row(kImbalanceAccount, QString::fromLatin1(kImbalanceName), kClosingText,
                          c > kZero ? c : kZero, c > kZero ? kZero : -c));
  }

  std::vector<ClosingRow> rows = std::move(regularisation);
  rows.insert(rows.end(), closing.begin(), closing.end());
  return rows;
}

ClosingComputation ComputeClosingEntries(core::Workspace& workspace, const QString& folder, const QDate& from,
                                         const QDate& to, const PeriodTotalsProgress& progress) {
  PeriodTotalsRequest request;
  request.folder = folder;
  request.from_code = 0;
  request.to_code = 99999999;
  request.from_date = from;
  request.to_date = to;
  request.mode = PeriodMode::kJournal;
  request.divisor = 1;
  PeriodTotalsResult totals = FIC_CIERRE(workspace, request, progress);
  ClosingComputation result;
  if (!totals.ok) {
    result.message = totals.message;
    return result;
  }
  workspace.Close(QStringLiteral("FINTOLC"));
  result.ok = true;
  result.rows = ComputeClosingRows(totals.rows);
  return result;
}

ClosingPostResult PostClosingEntries(core::Workspace& workspace, const QString& folder, const QDate& date,
                                     int company, const std::vector<ClosingRow>& rows,
                                     const std::function<void(int, int)>& progress) {
  ClosingPostResult result;
  if (rows.empty()) {
    result.message = QStringLiteral("No hay lineas que contabilizar.\nPulse \"Calcular\" antes de contabilizar.");
    return result;
  }
  if (!date.isValid()) {
    result.message = QStringLiteral("La fecha del asiento no es valida");
    return result;
  }
  Entry entries[2];
  for (Entry& e : entries) {
    e.date = date;
    e.company = company;
    e.cap_line_numbers = true;
  }
  for (const ClosingRow& row : rows) {
    Entry& e = entries[ClosingRowEntry(row) == kRegularisationEntry ? 0 : 1];
    e.lines.push_back({row.account, row.entry_text, row.debit, row.credit});
  }
  JournalTarget target;
  target.folder = folder;
  target.table = JournalTable::kCierre;
  target.balance = BalanceUpdate::kNone;
  const int64_t numbers[2] = {kRegularisationEntry, kClosingEntry};
  const int total = static_cast<int>(rows.size());
  for (int i = 0; i < 2; ++i) {
    // An entry the grid has no line for keeps what is stored under its number.
    if (entries[i].lines.empty()) continue;
    const PostingResult r = ReplaceEntry(workspace, target, numbers[i], entries[i]);
    if (!r.ok()) {
      result.message = QStringLiteral("No se ha podido grabar el asiento %1:\n").arg(numbers[i]) + r.message;
      return result;
    }
    result.lines_written += r.lines_written;
    if (progress) progress(result.lines_written, total);
  }
  result.ok = true;
  return result;
}

}  // namespace tolmo::journal
