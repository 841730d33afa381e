#include "statements/subaccount_ledger.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "core/company_registry.h"
#include "storage/dbf.h"

namespace tolmo::statements {

namespace {

constexpr int64_t kOpeningEntry = 1;
constexpr int kFirstEuroYear = 2002;
// Pesetas per euro, in thousandths.
constexpr int64_t kPesetasPerEuroThousandths = 166386;
constexpr const char* kLedgerAlias = "MAYOR_EXT";
constexpr const char* kPackageRegistryAlias = "MAYOR_EMP";
constexpr int kAccountOrder = 2;  // APUNTES by code, date and entry

// Half away from zero.
int64_t DivideRounded(__int128 n, __int128 d) {
  const bool negative = (n < 0) != (d < 0);
  if (n < 0) n = -n;
  if (d < 0) d = -d;
  __int128 q = (n + d / 2) / d;
  return static_cast<int64_t>(negative ? -q : q);
}

bool HasTable(const QString& folder, const char* table) {
  const QString base = QDir::fromNativeSeparators(folder) + QLatin1Char('/') + QString::fromLatin1(table);
  return storage::DbfTable::FindFile((base + QStringLiteral(".DBF")).toStdString()).has_value() &&
         storage::DbfTable::FindFile((base + QStringLiteral(".CDX")).toStdString()).has_value();
}

bool IsPackagePath(const QString& folder) {
  return QDir::fromNativeSeparators(folder).toUpper().contains(QLatin1String("GRUPOSP"));
}

std::optional<int64_t> WholeNumber(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (ok) return v;
  if (auto d = Amount::Parse(text.trimmed().toStdString())) return d->IntegerPart();
  return std::nullopt;
}

// A numeric or character field read as a whole number (0 when unreadable).
int64_t NumberField(const core::Table& t, const QString& name) {
  if (!t.FieldExists(name)) return 0;
  return WholeNumber(t.Text(name)).value_or(0);
}

// Closes the tables a year opened when it is done.
class YearTables {
 public:
  explicit YearTables(core::Workspace& ws) : ws_(ws) {}
  ~YearTables() {
    ws_.Close(QString::fromLatin1(kLedgerAlias));
    ws_.Close(QString::fromLatin1(kPackageRegistryAlias));
  }

 private:
  core::Workspace& ws_;
};

void Report(const LedgerProgress& progress, int year, uint32_t done, uint32_t total, int* last) {
  if (!progress) return;
  const int percent = total == 0 ? 100 : static_cast<int>(uint64_t{done} * 100 / total);
  if (percent != *last) {
    *last = percent;
    progress(year, percent);
  }
}

// The line at the table's current record, for this program's journals.
struct OwnFields {
  const QString nasi = QStringLiteral("NASI"), fecha = QStringLiteral("FECHA"), codcta = QStringLiteral("CODCTA"),
                debe = QStringLiteral("DEBE"), haber = QStringLiteral("HABER"), nomapu = QStringLiteral("NOMAPU");
};

// One line of the account: to the opening row or to the rows.
void TakeOwnLine(const core::Table& t, const OwnFields& f, const LedgerQuery& q, int year, const QString& company,
                 LedgerRow* opening, std::vector<LedgerRow>* rows) {
  const QDate date = t.Date(f.fecha);
  if (q.last.isValid() && date.isValid() && date > q.last) return;
  const int line_year = date.isValid() ? date.year() : year;
  const Amount debit = ToSessionCurrency(t.Number(f.debe), line_year, q.session_year);
  const Amount credit = ToSessionCurrency(t.Number(f.haber), line_year, q.session_year);
  const int64_t entry = t.Integer(f.nasi);
  if (entry == kOpeningEntry) {
    if (year == q.first.year()) {
      opening->debit += debit;
      opening->credit += credit;
    }
    return;
  }
  if (!date.isValid() || date < q.first) {
    opening->debit += debit;
    opening->credit += credit;
    return;
  }
  LedgerRow r;
  r.entry = entry;
  r.date = date;
  r.code = q.code;
  r.text = t.Text(f.nomapu);
  r.debit = debit;
  r.credit = credit;
  r.company = company;
  rows->push_back(std::move(r));
}

// This program's journal of year `year`. The account's lines are read
// through the journal's index by account (code, date, entry; equal keys in
// record order), which gives the same lines as a pass over the whole table
// at a fraction of the reading; a journal whose index lacks that tag is read
// from end to end.
void ReadOwnYear(core::Workspace& ws, const LedgerQuery& q, int year, LedgerRow* opening,
                 std::vector<LedgerRow>* rows, const LedgerProgress& progress) {
  const core::CompanyFolderResult found =
      core::BUSRUTAEMP(ws, q.company_folder, q.company_number, year, QString::fromLatin1(core::kKindQuelvora));
  if (!found.found() || !HasTable(found.folder, "APUNTES")) return;
  YearTables scope(ws);
  core::Table* t = ws.ABRIRDBF(QStringLiteral("APUNTES"), QString(), QString::fromLatin1(kLedgerAlias),
                               QStringLiteral("shared"), found.folder, 0);
  if (t == nullptr) return;
  const QString company = found.number.trimmed();
  const OwnFields f;
  int last_percent = -1;
  if (t->SetOrder(kAccountOrder)) {
    if (t->Seek(QStringLiteral("%1").arg(q.code, 8))) {
      for (; !t->eof() && t->Integer(f.codcta) == q.code; t->Skip())
        if (!t->deleted()) TakeOwnLine(*t, f, q, year, company, opening, rows);
    }
    Report(progress, year, 1, 1, &last_percent);
    return;
  }
  t->SetOrder(0);
  const uint32_t total = t->RecordCount();
  uint32_t done = 0;
  for (t->GoTop(); !t->eof(); t->Skip()) {
    Report(progress, year, ++done, total, &last_percent);
    if (t->deleted() || t->Integer(f.codcta) != q.code) continue;
    TakeOwnLine(*t, f, q, year, company, opening, rows);
  }
}

// The outside package's journal of year `year`. Its amounts are taken in
// euros as stored. Returns whether the year had an opening entry number.
void ReadPackageYear(core::Workspace& ws, const LedgerQuery& q, int year, bool* opening_taken,
                     LedgerRow* opening, std::vector<LedgerRow>* rows, const LedgerProgress& progress) {
  const core::CompanyFolderResult found =
      core::BUSRUTAEMP(ws, q.company_folder, q.company_number, year, QString::fromLatin1(core::kKindContaeli));
  if (!found.found()) return;
  YearTables scope(ws);
  int64_t opening_entry = 0, closing_entry = 0;
  const QString registry = core::BusRegistryFolder(q.company_folder, QString::fromLatin1(core::kKindContaeli));
  if (HasTable(registry, "EMPRESA")) {
    if (core::Table* e = ws.ABRIRDBF(QStringLiteral("EMPRESA"), QStringLiteral("SIN_INDICE"),
                                     QString::fromLatin1(kPackageRegistryAlias), QStringLiteral("shared"), registry)) {
      const std::optional<int64_t> wanted = WholeNumber(found.number);
      for (e->GoTop(); !e->eof(); e->Skip()) {
        if (e->deleted()) continue;
        const QString code = e->Text(QStringLiteral("COD")).trimmed();
        if (code == found.number.trimmed() || (wanted && WholeNumber(code) == wanted)) {
          opening_entry = NumberField(*e, QStringLiteral("APERTURA"));
          closing_entry = NumberField(*e, QStringLiteral("CIERRE"));
          break;
        }
      }
    }
  }
  if (!HasTable(found.folder, "DIARIO")) return;
  core::Table* t = ws.ABRIRDBF(QStringLiteral("DIARIO"), QStringLiteral("SIN_INDICE"),
                               QString::fromLatin1(kLedgerAlias), QStringLiteral("shared"), found.folder);
  if (t == nullptr) return;
  const QString kAsien = QStringLiteral("ASIEN"), kFecha = QStringLiteral("FECHA"),
                kSubcta = QStringLiteral("SUBCTA"), kConcepto = QStringLiteral("CONCEPTO"),
                kDebe = QStringLiteral("EURODEBE"), kHaber = QStringLiteral("EUROHABER");
  // Only the first year with an opening entry gives the opening row its
  // balances: later opening entries repeat what was carried forward.
  if (opening_entry != 0 && !*opening_taken) {
    *opening_taken = true;
    for (t->GoTop(); !t->eof(); t->Skip()) {
      if (t->deleted() || NumberField(*t, kAsien) != opening_entry) continue;
      if (NumberField(*t, kSubcta) != q.code) continue;
      opening->entry = opening_entry;
      opening->debit += t->Number(kDebe);
      opening->credit += t->Number(kHaber);
      break;
    }
  }
  const uint32_t total = t->RecordCount();
  uint32_t done = 0;
  int last_percent = -1;
  const QString company = found.number.trimmed();
  for (t->GoTop(); !t->eof(); t->Skip()) {
    Report(progress, year, ++done, total, &last_percent);
    if (t->deleted()) continue;
    const int64_t entry = NumberField(*t, kAsien);
    if ((opening_entry != 0 && entry == opening_entry) || (closing_entry != 0 && entry == closing_entry)) continue;
    if (NumberField(*t, kSubcta) != q.code) continue;
    const QDate date = t->Date(kFecha);
    if (q.last.isValid() && date.isValid() && date > q.last) continue;
    if (!date.isValid() || date < q.first) {
      opening->debit += t->Number(kDebe);
      opening->credit += t->Number(kHaber);
      continue;
    }
    LedgerRow r;
    r.entry = entry;
    r.date = date;
    r.code = q.code;
    r.text = t->Text(kConcepto);
    r.debit = t->Number(kDebe);
    r.credit = t->Number(kHaber);
    r.company = company;
    rows->push_back(std::move(r));
  }
}

}  // namespace

Amount ToSessionCurrency(Amount amount, int line_year, int session_year) {
  const bool line_euros = line_year >= kFirstEuroYear;
  const bool session_euros = session_year >= kFirstEuroYear;
  if (line_euros == session_euros) return amount;
  const __int128 m = amount.millionths();
  if (session_euros) {
    // millionths of a peseta -> cents: m / 10^6 / 166.386 * 100.
    const int64_t cents = DivideRounded(m * 1000, __int128{kPesetasPerEuroThousandths} * 10000);
    return Amount::FromMillionths(cents * 10000);
  }
  // millionths of a euro -> whole pesetas: m * 166.386 / 10^6.
  const int64_t pesetas = DivideRounded(m * kPesetasPerEuroThousandths, __int128{1000} * Amount::kScale);
  return Amount::FromInt(pesetas);
}

std::vector<LedgerRow> ComputeSubaccountLedger(core::Workspace& workspace, const LedgerQuery& q,
                                               const LedgerProgress& progress) {
  LedgerRow opening;
  opening.text = QString::fromLatin1(kOpeningRowText);
  std::vector<LedgerRow> rows;
  if (q.first.isValid() && q.last.isValid() && q.first.year() <= q.last.year()) {
    const bool package = IsPackagePath(q.company_folder);
    bool opening_taken = false;
    for (int year = q.first.year(); year <= q.last.year(); ++year) {
      if (progress) progress(year, 0);
      if (package) {
        ReadPackageYear(workspace, q, year, &opening_taken, &opening, &rows, progress);
      } else {
        ReadOwnYear(workspace, q, year, &opening, &rows, progress);
      }
    }
  }
  // Date, then entry; a stable sort keeps the journal's order within both.
  std::stable_sort(rows.begin(), rows.end(), [](const LedgerRow& a, const LedgerRow& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.entry < b.entry;
  });
  rows.insert(rows.begin(), std::move(opening));
  Amount balance;
  for (LedgerRow& r : rows) {
    balance += r.debit - r.credit;
    r.balance = balance;
  }
  return rows;
}

std::vector<LedgerCompany> LedgerCompanies(core::Workspace& workspace, const QString& path) {
  std::vector<LedgerCompany> list;
  const QString kind = IsPackagePath(path) ? QString::fromLatin1(core::kKindContaeli)
                                           : QString::fromLatin1(core::kKindQuelvora);
  QString base = core::ListRegistryFolder(path, kind);
  // The package's registry lives in "EMP" beside its company folders.
  if (kind == QLatin1String(core::kKindContaeli)) base = QFileInfo(QDir::fromNativeSeparators(base)).path();
  for (const core::RegistryEntry& e : core::ARUTAEMP(workspace, path, kind)) {
    LedgerCompany c;
    c.label = e.label;
    c.folder = QDir::toNativeSeparators(QDir::fromNativeSeparators(base) + QLatin1Char('/') + e.folder_name);
    c.number = e.number;
    c.year = e.year;
    list.push_back(std::move(c));
  }
  return list;
}

}  // namespace tolmo::statements
