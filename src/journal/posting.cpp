#include "journal/posting.h"

#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "accounts/account_master.h"
#include "accounts/selection_keeper.h"

namespace tolmo::journal {

using accounts::PositionKeeper;
using accounts::SelectionKeeper;
using core::Table;
using core::Workspace;
using Clock = std::chrono::steady_clock;

namespace {

// Tables of a folder other than the company's are opened under aliases of
// their own, so the company's tables (and the windows on them) stay open.
// CUENTAS uses the alias the balance update of the account master uses.
constexpr const char* kOtherFolderSuffix = "OTRO";

const QString kCannotSave = QStringLiteral("No se puede grabar el asiento");

// The amounts of the journal fields: N 14,3.
constexpr int kAmountWidth = 14;
constexpr int kAmountDecimals = 3;
constexpr int64_t kLastAccountCode = 99999999;
constexpr int64_t kLowestStoredNumber = -99999;  // NASI is N 6,0

bool SameFolder(const QString& a, const QString& b) {
  return QDir::cleanPath(QDir::fromNativeSeparators(a))
             .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), Qt::CaseInsensitive) == 0;
}

// Keeps trying `attempt` until it succeeds or `wait` has passed. The pauses
// are short and uneven so two copies waiting for each other do not keep
// meeting at the same moment.
bool KeepTrying(const std::function<bool()>& attempt, std::chrono::milliseconds wait) {
  static thread_local std::minstd_rand jitter(
      static_cast<unsigned>(::getpid()) ^
      static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  const auto deadline = Clock::now() + wait;
  for (;;) {
    if (attempt()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100 + jitter() % 900));
  }
}

// A copy that posts entry after entry (an import, a batch of invoices) would
// take the journal back the moment it lets it go, and the others, trying now
// and then, would wait until they gave up. So a copy that let a journal go
// less than kFairPause ago waits out the rest of the pause before taking it
// again: the copies waiting meanwhile get their turn.
constexpr auto kFairPause = std::chrono::milliseconds(2);

std::map<QString, Clock::time_point>& LastReleases() {
  static std::map<QString, Clock::time_point> releases;
  return releases;
}

void PauseAfterOwnRelease(const QString& path) {
  const auto it = LastReleases().find(path);
  if (it == LastReleases().end()) return;
  const auto ready = it->second + kFairPause;
  if (Clock::now() < ready) std::this_thread::sleep_until(ready);
}

// A table of the target's folder, reused when the workspace has it open on
// that very file with its index (in whatever mode the caller chose), else
// opened shared.
Table* OpenInFolder(Workspace& ws, const QString& name, const QString& folder, QString* error) {
  const bool own = folder.isEmpty() || SameFolder(folder, ws.company_folder());
  const QString alias = own ? name : name + QLatin1String(kOtherFolderSuffix);
  const QString dir = own ? ws.company_folder() : folder;
  if (Table* open = ws.Find(alias)) {
    if (!open->index_path().isEmpty() &&
        SameFolder(open->path(), QDir(dir).filePath(name + QStringLiteral(".DBF"))))
      return open;
  }
  Table* t = ws.ABRIRDBF(name, QString(), alias, QStringLiteral("shared"),
                         own ? std::nullopt : std::optional<QString>(folder));
  if (t == nullptr) {
    *error = QStringLiteral("No se puede abrir el fichero %1 de la carpeta %2")
                 .arg(name, QDir::toNativeSeparators(dir));
    if (!ws.last_error().isEmpty()) *error += QLatin1Char('\n') + ws.last_error();
  }
  return t;
}

// A line ready to be written: checked and rounded.
struct PreparedLine {
  int64_t account = 0;
  QString text;
  Amount debit, credit;
  int line_number = 0;
};

bool FitsAmount(const Amount& a) { return a.ToFieldText(kAmountWidth, kAmountDecimals).has_value(); }

// Checks an entry before anything is written. Returns the reason for
// refusing it (empty when it can be written); *bad_line names the line.
QString Prepare(const Entry& entry, std::vector<PreparedLine>* out, int* bad_line) {
  *bad_line = 0;
  out->clear();
  if (!entry.date.isValid() || entry.date.year() < 1 || entry.date.year() > 9999)
    return QStringLiteral("La fecha del asiento no es valida");
  if (!entry.cap_line_numbers && entry.lines.size() > static_cast<size_t>(kLastLineNumber))
    return QStringLiteral("El asiento tiene mas de %1 apuntes").arg(kLastLineNumber);
  if (entry.company < 0 || entry.company > 999)
    return QStringLiteral("El numero de empresa %1 no es valido").arg(entry.company);
  out->reserve(entry.lines.size());
  int n = 0;
  for (const JournalLine& line : entry.lines) {
    ++n;
    PreparedLine p;
    p.account = line.account;
    p.text = line.text;
    p.debit = line.debit.Rounded(kAmountDecimals);
    p.credit = line.credit.Rounded(kAmountDecimals);
    p.line_number = entry.cap_line_numbers ? std::min(n, kLineNumberCap) : n;
    *bad_line = n;
    const QString prefix = QStringLiteral("Apunte %1: ").arg(n);
    if (p.account < 0 || p.account > kLastAccountCode)
      return prefix + QStringLiteral("la cuenta %1 no es valida").arg(p.account);
    QString bad;
    if (!core::FieldFromText(p.text, &bad))
      return prefix + QStringLiteral("el caracter \"%1\" no se puede guardar en el texto").arg(bad);
    if (!FitsAmount(p.debit))
      return prefix + QStringLiteral("el importe del debe %1 no cabe en el fichero")
                          .arg(QString::fromStdString(p.debit.ToString(kAmountDecimals)));
    if (!FitsAmount(p.credit))
      return prefix + QStringLiteral("el importe del haber %1 no cabe en el fichero")
                          .arg(QString::fromStdString(p.credit.ToString(kAmountDecimals)));
    out->push_back(std::move(p));
  }
  *bad_line = 0;
  return QString();
}

// Reads that must see what other copies wrote. The table keeps a read-ahead
// of the records after the one last read, and in shared use that copy can be
// older than the file; under our own table lock the record locks do not read
// the record again either. So each record is read afresh from the file, and
// navigation shows deleted records meanwhile: the fresh deletion mark of each
// record decides, never a stale one that could hide a line or show a removed
// one.
class FreshReads {
 public:
  explicit FreshReads(Table& t) : t_(t), shown_(t.cursor().show_deleted()) {
    t_.cursor().SetShowDeleted(true);
  }
  ~FreshReads() { t_.cursor().SetShowDeleted(shown_); }
  FreshReads(const FreshReads&) = delete;
  FreshReads& operator=(const FreshReads&) = delete;

  // Reads the current record again from the file; false at the end.
  bool Refresh() { return !t_.eof() && t_.cursor().table().Refresh().ok(); }

 private:
  Table& t_;
  bool shown_;
};

// Calls `fn` for every live line of entry `number`, in tag-1 order, each
// freshly read and current when `fn` runs.
void ForEachLine(Table& journal, int64_t number, const std::function<void()>& fn) {
  FreshReads fresh(journal);
  if (!journal.Seek(number)) return;
  for (; !journal.eof(); journal.Skip(1)) {
    if (!fresh.Refresh() || journal.Integer(QStringLiteral("NASI")) != number) break;
    if (!journal.deleted()) fn();
  }
}

// A stored line's figures, for taking its balance back.
struct OldLine {
  uint32_t recno;
  int64_t account;
  Amount amount;  // DEBE - HABER
};

std::vector<OldLine> CollectLines(Table& journal, int64_t number) {
  std::vector<OldLine> lines;
  ForEachLine(journal, number, [&] {
    lines.push_back({journal.recno(), journal.Integer(QStringLiteral("CODCTA")),
                     journal.Number(QStringLiteral("DEBE")) - journal.Number(QStringLiteral("HABER"))});
  });
  return lines;
}

// Net balance change per account, in the order the accounts first appear.
class BalanceChanges {
 public:
  void Add(int64_t account, Amount amount) {
    if (account == 0) return;
    for (auto& [code, sum] : changes_)
      if (code == account) {
        sum += amount;
        return;
      }
    changes_.emplace_back(account, amount);
  }
  const std::vector<std::pair<int64_t, Amount>>& changes() const { return changes_; }

 private:
  // Entries touch few accounts: a short list beats a map here.
  std::vector<std::pair<int64_t, Amount>> changes_;
};

// Moves the balances of a set of changes in CUENTAS, waiting a bounded time
// for each account's record lock.
class BalanceWriter {
 public:
  BalanceWriter(Table& cuentas, BalanceUpdate mode, std::chrono::milliseconds wait)
      : cuentas_(cuentas), mode_(mode), wait_(wait) {}

  // Applies every change; returns the accounts that could not be moved.
  std::vector<int64_t> Apply(const BalanceChanges& changes) {
    std::vector<int64_t> missed;
    for (const auto& [code, amount] : changes.changes())
      if (!Move(code, amount)) missed.push_back(code);
    return missed;
  }

 private:
  bool Move(int64_t code, Amount amount) {
    if (mode_ == BalanceUpdate::kNone || code == 0) return true;
    if (mode_ == BalanceUpdate::kExistingAccounts) {
      if (!Exists(code)) return true;
    } else if (!EnsureAccount(code)) {
      return false;
    }
    if (amount.IsZero()) return true;
    return KeepTrying([&] { return accounts::AddToBalance(cuentas_, code, amount, Amount()); }, wait_);
  }

  bool Exists(int64_t code) {
    PositionKeeper keep(cuentas_);
    if (cuentas_.order() != 1 && !cuentas_.SetOrder(1)) return false;
    return cuentas_.Seek(code);
  }

  // A missing account is added under the chart's table lock, after looking
  // again: two copies posting to the same new code at once must not add it
  // twice.
  bool EnsureAccount(int64_t code) {
    if (Exists(code)) return true;
    PositionKeeper keep(cuentas_);
    if (!KeepTrying([&] { return cuentas_.LockTable(); }, wait_)) return false;
    bool ok = cuentas_.Seek(code);
    if (!ok) {
      ok = cuentas_.Append() && cuentas_.LockRecord() &&
           cuentas_.SetNumber(QStringLiteral("CODCTA"), code) &&
           cuentas_.SetText(QStringLiteral("NOMCTA"), accounts::NewAccountNameForPostings());
      ok = cuentas_.Commit() && ok;
    }
    cuentas_.Unlock();
    return ok;
  }

  Table& cuentas_;
  BalanceUpdate mode_;
  std::chrono::milliseconds wait_;
};

// One posting operation: the workspace state kept, the tables open, the
// journal table locked for the length of the operation.
class Operation {
 public:
  Operation(Workspace& ws, const JournalTarget& target) : ws_(ws), target_(target), keep_(ws) {}
  ~Operation() {
    if (locked_) {
      journal_->Unlock();
      LastReleases()[journal_->path()] = Clock::now();
    }
    journal_keep_.reset();
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  // Opens the journal (tag 1) and, when balances are kept, CUENTAS; then
  // takes the journal table's lock. Fills `result` on failure.
  bool Begin(PostingResult* result) {
    QString error;
    const QString name = JournalTableName(target_.table);
    if (target_.balance != BalanceUpdate::kNone) {
      cuentas_ = OpenInFolder(ws_, QStringLiteral("CUENTAS"), target_.folder, &error);
      if (cuentas_ == nullptr) return Fail(result, PostingOutcome::kOpenFailed, error);
    }
    journal_ = OpenInFolder(ws_, name, target_.folder, &error);
    if (journal_ == nullptr) return Fail(result, PostingOutcome::kOpenFailed, error);
    journal_keep_.emplace(*journal_);
    if (journal_->order() != 1 && !journal_->SetOrder(1))
      return Fail(result, PostingOutcome::kOpenFailed,
                  QStringLiteral("El fichero %1 no tiene el orden por numero de asiento").arg(name));
    PauseAfterOwnRelease(journal_->path());
    if (!KeepTrying([&] { return journal_->LockTable(); }, target_.lock_wait))
      return Fail(result, PostingOutcome::kTableLocked,
                  QStringLiteral("El fichero %1 esta bloqueado por otro usuario.\n"
                                 "Intentelo de nuevo dentro de unos momentos")
                      .arg(name));
    locked_ = true;
    return true;
  }

  Table& journal() { return *journal_; }

  // Appends the lines under `number`; their record numbers go to *written.
  // False, with *error set, when a line could not be written.
  bool WriteLines(int64_t number, const Entry& entry, const std::vector<PreparedLine>& lines,
                  std::vector<uint32_t>* written, QString* error) {
    Table& j = *journal_;
    for (const PreparedLine& l : lines) {
      if (!j.Append()) {
        *error = j.last_error();
        return false;
      }
      written->push_back(j.recno());
      const bool ok = j.LockRecord() && j.SetNumber(QStringLiteral("NASI"), number) &&
                      j.SetNumber(QStringLiteral("APU"), l.line_number) &&
                      j.SetDate(QStringLiteral("FECHA"), entry.date) &&
                      j.SetNumber(QStringLiteral("CODCTA"), l.account) &&
                      j.SetText(QStringLiteral("NOMAPU"), l.text) &&
                      j.SetNumber(QStringLiteral("DEBE"), l.debit) &&
                      j.SetNumber(QStringLiteral("HABER"), l.credit) &&
                      j.SetNumber(QStringLiteral("NEMP"), entry.company);
      if (!ok) {
        *error = j.last_error();
        return false;
      }
    }
    if (!j.Commit()) {
      *error = j.last_error();
      return false;
    }
    return true;
  }

  // Marks records deleted; returns those this call deleted.
  std::vector<uint32_t> DeleteRecords(const std::vector<uint32_t>& recnos, QString* error) {
    Table& j = *journal_;
    FreshReads fresh(j);
    std::vector<uint32_t> deleted;
    for (uint32_t r : recnos) {
      j.GoTo(r);
      // The whole record is written back with its mark: it must be the
      // record as it is in the file.
      if (!fresh.Refresh() || j.deleted() || !j.LockRecord() || !j.Delete()) {
        if (error && error->isEmpty()) *error = j.last_error();
        continue;
      }
      deleted.push_back(r);
    }
    if (!j.Commit() && error && error->isEmpty()) *error = j.last_error();
    return deleted;
  }

  std::vector<int64_t> ApplyBalances(const BalanceChanges& changes) {
    if (cuentas_ == nullptr || target_.balance == BalanceUpdate::kNone) return {};
    return BalanceWriter(*cuentas_, target_.balance, target_.lock_wait).Apply(changes);
  }

  static bool Fail(PostingResult* result, PostingOutcome outcome, const QString& message) {
    result->outcome = outcome;
    result->message = message;
    return false;
  }

 private:
  Workspace& ws_;
  JournalTarget target_;
  SelectionKeeper keep_;
  Table* journal_ = nullptr;
  Table* cuentas_ = nullptr;
  std::optional<PositionKeeper> journal_keep_;
  bool locked_ = false;
};

QString BalanceMessage(const std::vector<int64_t>& missed) {
  if (missed.empty()) return QString();
  QStringList codes;
  for (int64_t c : missed) codes << QString::number(c);
  return QStringLiteral("No se pudo actualizar el saldo de las cuentas: %1\n"
                        "Regenere los saldos de las cuentas")
      .arg(codes.join(QStringLiteral(", ")));
}

// Writes `lines` under `number` in place of `old` (the stored lines of that
// number, empty for a new entry), then moves the balances.
void WriteEntry(Operation& op, int64_t number, const Entry& entry,
                const std::vector<PreparedLine>& lines, const std::vector<OldLine>& old,
                PostingResult* result) {
  result->number = number;
  std::vector<uint32_t> written;
  QString error;
  if (!op.WriteLines(number, entry, lines, &written, &error)) {
    // Take back what this call wrote; the stored entry has not been touched.
    QString ignored;
    (void)op.DeleteRecords(written, &ignored);
    result->outcome = PostingOutcome::kWriteFailed;
    result->message = kCannotSave + QLatin1Char('\n') + error;
    return;
  }
  result->lines_written = static_cast<int>(written.size());

  std::vector<uint32_t> old_recnos;
  for (const OldLine& o : old) old_recnos.push_back(o.recno);
  QString delete_error;
  const std::vector<uint32_t> removed = op.DeleteRecords(old_recnos, &delete_error);
  result->lines_removed = static_cast<int>(removed.size());

  // A line that could not be removed keeps its effect on the balance.
  BalanceChanges changes;
  for (const PreparedLine& l : lines) changes.Add(l.account, l.debit - l.credit);
  for (const OldLine& o : old)
    if (std::find(removed.begin(), removed.end(), o.recno) != removed.end()) changes.Add(o.account, -o.amount);
  result->balances_missed = op.ApplyBalances(changes);

  if (result->lines_removed != static_cast<int>(old.size())) {
    result->outcome = PostingOutcome::kWriteFailed;
    result->message = QStringLiteral("No se pudieron eliminar %1 apuntes anteriores del asiento %2\n%3")
                          .arg(old.size() - result->lines_removed)
                          .arg(number)
                          .arg(delete_error);
    return;
  }
  result->outcome = PostingOutcome::kDone;
  result->message = BalanceMessage(result->balances_missed);
}

}  // namespace

QString JournalTableName(JournalTable table) {
  return table == JournalTable::kCierre ? QStringLiteral("CIERRE") : QStringLiteral("APUNTES");
}

int64_t NextEntryNumber(std::optional<int64_t> last, JournalTable table, NumberingVariant variant) {
  const int64_t for_empty = variant == NumberingVariant::kEditor && table == JournalTable::kCierre
                                ? kFirstClosingTableEntry
                                : kFirstEntry;
  if (!last) return for_empty;
  const int64_t next = *last + 1;
  if (variant == NumberingVariant::kDocument) return std::max(next, kFirstEntry);
  // Only the invalid numbers 0 and -1 (or the opening entry's 1 in CIERRE,
  // typed by hand) below: never hand out 1, the opening entry's number.
  return next < kFirstEntry ? for_empty : next;
}

std::optional<int64_t> LastEntryNumber(Table& journal) {
  PositionKeeper keep(journal);
  if (journal.order() != 1 && !journal.SetOrder(1)) return std::nullopt;
  FreshReads fresh(journal);
  for (journal.GoBottom(); fresh.Refresh(); journal.Skip(-1)) {
    if (!journal.deleted()) return journal.Integer(QStringLiteral("NASI"));
    if (journal.bof()) break;
  }
  return std::nullopt;
}

PostingResult PostNewEntry(Workspace& ws, const JournalTarget& target, NumberingVariant variant,
                           const Entry& entry) {
  PostingResult result;
  std::vector<PreparedLine> lines;
  QString reason = Prepare(entry, &lines, &result.invalid_line);
  if (reason.isEmpty() && lines.empty()) reason = QStringLiteral("El asiento no tiene apuntes");
  if (!reason.isEmpty()) {
    result.outcome = PostingOutcome::kInvalidEntry;
    result.message = kCannotSave + QLatin1Char('\n') + reason;
    return result;
  }
  Operation op(ws, target);
  if (!op.Begin(&result)) return result;
  // Under the table lock nobody else can add a line: this number is ours.
  const int64_t number = NextEntryNumber(LastEntryNumber(op.journal()), target.table, variant);
  if (number > kLastEntryNumber) {
    result.outcome = PostingOutcome::kNumberOutOfRange;
    result.message = kCannotSave + QLatin1Char('\n') +
                     QStringLiteral("No quedan numeros de asiento libres en %1: el siguiente seria "
                                    "el %2 y el maximo es %3")
                         .arg(JournalTableName(target.table))
                         .arg(number)
                         .arg(kLastEntryNumber);
    return result;
  }
  WriteEntry(op, number, entry, lines, {}, &result);
  return result;
}

PostingResult ReplaceEntry(Workspace& ws, const JournalTarget& target, int64_t number,
                           const Entry& entry) {
  PostingResult result;
  if (number == 0 || number < kLowestStoredNumber || number > kLastEntryNumber) {
    result.outcome = PostingOutcome::kNumberOutOfRange;
    result.message = kCannotSave + QLatin1Char('\n') +
                     QStringLiteral("El numero de asiento %1 no es valido (de 1 a %2)")
                         .arg(number)
                         .arg(kLastEntryNumber);
    return result;
  }
  std::vector<PreparedLine> lines;
  if (!entry.lines.empty()) {
    const QString reason = Prepare(entry, &lines, &result.invalid_line);
    if (!reason.isEmpty()) {
      result.outcome = PostingOutcome::kInvalidEntry;
      result.message = kCannotSave + QLatin1Char('\n') + reason;
      return result;
    }
  }
  Operation op(ws, target);
  if (!op.Begin(&result)) return result;
  const std::vector<OldLine> old = CollectLines(op.journal(), number);
  WriteEntry(op, number, entry, lines, old, &result);
  return result;
}

PostingResult RemoveEntry(Workspace& ws, const JournalTarget& target, int64_t number) {
  PostingResult result;
  Operation op(ws, target);
  if (!op.Begin(&result)) return result;
  const std::vector<OldLine> old = CollectLines(op.journal(), number);
  WriteEntry(op, number, Entry{}, {}, old, &result);
  if (result.ok() || result.outcome == PostingOutcome::kWriteFailed) result.number = number;
  if (result.outcome == PostingOutcome::kWriteFailed)
    result.message.replace(kCannotSave, QStringLiteral("No se puede eliminar el asiento"));
  return result;
}

std::vector<StoredLine> ReadEntry(Workspace& ws, const JournalTarget& target, int64_t number,
                                  QString* error) {
  std::vector<StoredLine> out;
  SelectionKeeper keep(ws);
  QString open_error;
  Table* journal = OpenInFolder(ws, JournalTableName(target.table), target.folder, &open_error);
  if (journal == nullptr) {
    if (error) *error = open_error;
    return out;
  }
  PositionKeeper keep_position(*journal);
  if (journal->order() != 1 && !journal->SetOrder(1)) return out;
  ForEachLine(*journal, number, [&] {
    StoredLine s;
    s.recno = journal->recno();
    s.line_number = static_cast<int>(journal->Integer(QStringLiteral("APU")));
    s.date = journal->Date(QStringLiteral("FECHA"));
    s.line.account = journal->Integer(QStringLiteral("CODCTA"));
    s.line.text = journal->Text(QStringLiteral("NOMAPU"));
    s.line.debit = journal->Number(QStringLiteral("DEBE"));
    s.line.credit = journal->Number(QStringLiteral("HABER"));
    s.company = static_cast<int>(journal->Integer(QStringLiteral("NEMP")));
    out.push_back(std::move(s));
  });
  return out;
}

}  // namespace tolmo::journal
