#include "journal/period_totals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "core/catalogue.h"
#include "core/index_definitions.h"
#include "storage/cursor.h"
#include "storage/dbf.h"

namespace tolmo::journal {

using storage::DbfTable;
using storage::Decimal;
using storage::Status;

namespace {

constexpr int64_t kOpeningEntryNumber = 1;
constexpr int64_t kClosingEntryNumber = 999998;
constexpr int kNameWidth = 40;
constexpr const char* kAlias = "FINTOLC";

// --- Reading stored values straight from the record bytes ----------------
//
// The lines pass reads a million records; going through the typed accessors
// would cost more than the rest of the pass together. These read the stored
// text as dBase writes it and hand anything unusual to the general parser.

struct FieldAt {
  size_t offset = 0;
  size_t length = 0;
  std::string_view In(std::string_view record) const { return record.substr(offset, length); }
};

// Field `name` of type `type` (N also accepts F); false when the table lacks it.
bool Locate(const DbfTable& t, const char* name, char type, FieldAt* at) {
  const int i = t.FieldIndex(name);
  if (i < 0) return false;
  const storage::FieldInfo& f = t.fields()[static_cast<size_t>(i)];
  const bool fits = f.type == type || (type == 'N' && f.type == 'F');
  if (!fits) return false;
  at->offset = static_cast<size_t>(f.offset);
  at->length = static_cast<size_t>(f.length);
  return true;
}

// A numeric field in millionths; blanks read as 0. False when unreadable.
bool ReadMillionths(std::string_view s, int64_t* out) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  if (i == n) {
    *out = 0;
    return true;
  }
  bool negative = false;
  if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
  int64_t whole = 0;
  int digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9' && digits < 12) {
    whole = whole * 10 + (s[i++] - '0');
    ++digits;
  }
  int64_t fraction = 0;
  int decimals = 0;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9' && decimals < Decimal::kScaleDigits) {
      fraction = fraction * 10 + (s[i++] - '0');
      ++decimals;
    }
  }
  if (i != n || (digits == 0 && decimals == 0)) {
    // Long numbers, more than six decimals, a comma: the general parser.
    auto d = Decimal::Parse(s);
    if (!d) return false;
    *out = d->millionths();
    return true;
  }
  for (int k = decimals; k < Decimal::kScaleDigits; ++k) fraction *= 10;
  const int64_t v = whole * Decimal::kScale + fraction;
  *out = negative ? -v : v;
  return true;
}

// A whole number (NASI, CODCTA): the integer part of the stored value.
bool ReadWhole(std::string_view s, int64_t* out) {
  int64_t m = 0;
  if (!ReadMillionths(s, &m)) return false;
  *out = m / Decimal::kScale;
  return true;
}

// A date as yyyymmdd; an empty date reads as 0, which is before any date.
bool ReadDate(std::string_view s, int32_t* out) {
  if (s.size() != 8) return false;
  int32_t v = 0;
  bool blank = true;
  for (char c : s) {
    if (c == ' ') continue;
    blank = false;
  }
  if (blank) {
    *out = 0;
    return true;
  }
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

int32_t DateNumber(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

// --- Totals per group code --------------------------------------------------

struct Group {
  int64_t code = 0;
  int64_t first_account = 0;  // the account whose name the group carries
  std::string name;           // NOMCTA bytes, as stored
  __int128 saldo = 0, debe = 0, haber = 0;  // millionths
};

// Group code -> position in the groups vector. Open addressing over a power
// of two: a lookup per journal line is the heart of the pass.
class GroupIndex {
 public:
  GroupIndex() { Rehash(1024); }

  int Find(int64_t key) const {
    for (size_t i = Slot(key);; i = (i + 1) & mask_) {
      if (values_[i] < 0) return -1;
      if (keys_[i] == key) return values_[i];
    }
  }
  void Insert(int64_t key, int value) {
    if ((count_ + 1) * 2 > keys_.size()) Rehash(keys_.size() * 2);
    Put(key, value);
    ++count_;
  }

 private:
  size_t Slot(int64_t key) const {
    return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Put(int64_t key, int value) {
    size_t i = Slot(key);
    while (values_[i] >= 0) i = (i + 1) & mask_;
    keys_[i] = key;
    values_[i] = value;
  }
  void Rehash(size_t capacity) {
    std::vector<int64_t> keys = std::move(keys_);
    std::vector<int> values = std::move(values_);
    keys_.assign(capacity, 0);
    values_.assign(capacity, -1);
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (size_t i = 0; i < keys.size(); ++i)
      if (values[i] >= 0) Put(keys[i], values[i]);
  }

  std::vector<int64_t> keys_;
  std::vector<int> values_;
  size_t mask_ = 0, count_ = 0;
  int shift_ = 64;
};

class Totals {
 public:
  explicit Totals(const PeriodTotalsRequest& r)
      : request_(r),
        from_(r.from_date.isValid() ? DateNumber(r.from_date) : 0),
        to_(r.to_date.isValid() ? DateNumber(r.to_date) : std::numeric_limits<int32_t>::max()) {}

  bool InRange(int64_t g) const { return g >= request_.from_code && g <= request_.to_code; }

  Group* Get(int64_t g) {
    const int i = index_.Find(g);
    return i < 0 ? nullptr : &groups_[static_cast<size_t>(i)];
  }
  Group& Add(int64_t g, int64_t account, std::string name) {
    index_.Insert(g, static_cast<int>(groups_.size()));
    groups_.push_back(Group{g, account, std::move(name)});
    return groups_.back();
  }

  // One journal line of a counted entry.
  void Line(int64_t nasi, int32_t date, int64_t code, int64_t debe, int64_t haber) {
    const int64_t g = code / request_.divisor;
    if (g == 0 || !InRange(g)) return;
    const bool brought_forward = date < from_ || nasi == kOpeningEntryNumber;
    if (!brought_forward && date > to_) return;
    Group* group = Get(g);
    if (group == nullptr) group = &Add(g, 0, MissingName());
    if (brought_forward) {
      group->saldo += debe - haber;
    } else {
      group->debe += debe;
      group->haber += haber;
    }
  }

  bool Counts(int64_t nasi) const {
    return nasi != kClosingEntryNumber || request_.mode == PeriodMode::kWithClosingEntry;
  }

  std::vector<Group>& groups() { return groups_; }

 private:
  static std::string MissingName() {
    std::string s(kMissingAccountName);
    s.resize(kNameWidth, ' ');
    return s;
  }

  const PeriodTotalsRequest& request_;
  const int32_t from_, to_;
  GroupIndex index_;
  std::vector<Group> groups_;
};

// Progress of one bar, reported when the percentage changes.
class BarProgress {
 public:
  BarProgress(const PeriodTotalsProgress& p, int bar, uint32_t total)
      : progress_(p), bar_(bar), total_(total) {
    if (progress_) progress_(bar_, 0);
    next_ = Threshold(1);
  }
  void At(uint32_t recno) {
    if (!progress_ || recno < next_) return;
    const int percent = static_cast<int>(static_cast<uint64_t>(recno) * 100 / total_);
    progress_(bar_, percent);
    next_ = Threshold(percent + 1);
  }
  void Done() {
    if (progress_) progress_(bar_, 100);
  }

 private:
  // The first record number whose percentage reaches `percent`.
  uint32_t Threshold(int percent) const {
    if (total_ == 0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>((static_cast<uint64_t>(percent) * total_ + 99) / 100);
  }
  const PeriodTotalsProgress& progress_;
  int bar_;
  uint32_t total_;
  uint32_t next_ = 0;
};

QString Native(const std::string& path) { return QDir::toNativeSeparators(QString::fromStdString(path)); }

// Opens a table of the company folder for reading.
bool OpenForReading(const QString& folder, const char* name, std::unique_ptr<DbfTable>* out,
                    QString* error) {
  const std::string path = QDir(folder).filePath(QString::fromLatin1(name) + ".DBF").toStdString();
  Status s = DbfTable::Open(path, storage::OpenMode::kReadOnly, out);
  if (!s.ok()) {
    *error = QStringLiteral("No se puede abrir el fichero %1:\n%2")
                 .arg(Native(path), QString::fromStdString(s.message()));
    return false;
  }
  return true;
}

QString Unreadable(const DbfTable& t, uint32_t recno, const char* field) {
  return QStringLiteral("El fichero %1 tiene un valor ilegible en el campo %2 del registro %3")
      .arg(Native(t.path()), QString::fromLatin1(field))
      .arg(recno);
}

bool AccountsPass(const QString& folder, Totals& totals, const PeriodTotalsProgress& progress,
                  int64_t divisor, QString* error) {
  std::unique_ptr<DbfTable> t;
  if (!OpenForReading(folder, "CUENTAS", &t, error)) return false;
  FieldAt code_at, name_at;
  if (!Locate(*t, "CODCTA", 'N', &code_at) || !Locate(*t, "NOMCTA", 'C', &name_at)) {
    *error = QStringLiteral("El fichero %1 no tiene los campos CODCTA y NOMCTA").arg(Native(t->path()));
    return false;
  }
  const uint32_t count = t->RecordCount();
  BarProgress bar(progress, 1, count);
  Status s = t->Scan(1, count, [&](uint32_t recno, std::string_view rec) {
    bar.At(recno);
    if (rec[0] == '*') return true;
    int64_t code = 0;
    if (!ReadWhole(code_at.In(rec), &code)) {
      *error = Unreadable(*t, recno, "CODCTA");
      return false;
    }
    const int64_t g = code / divisor;
    if (!totals.InRange(g)) return true;
    std::string name(name_at.In(rec));
    name.resize(kNameWidth, ' ');
    Group* group = totals.Get(g);
    if (group == nullptr) {
      totals.Add(g, code, std::move(name));
    } else if (code < group->first_account) {
      // The record scan is in file order; the group takes the name of its
      // first account in code order (equal codes: the earlier record).
      group->first_account = code;
      group->name = std::move(name);
    }
    return true;
  });
  if (!s.ok()) *error = QString::fromStdString(s.message());
  if (!error->isEmpty()) return false;
  bar.Done();
  return true;
}

bool LinesPass(const QString& folder, const char* table, int bar_number, Totals& totals,
               const PeriodTotalsProgress& progress, QString* error) {
  std::unique_ptr<DbfTable> t;
  if (!OpenForReading(folder, table, &t, error)) return false;
  FieldAt nasi_at, date_at, code_at, debe_at, haber_at;
  if (!Locate(*t, "NASI", 'N', &nasi_at) || !Locate(*t, "FECHA", 'D', &date_at) ||
      !Locate(*t, "CODCTA", 'N', &code_at) || !Locate(*t, "DEBE", 'N', &debe_at) ||
      !Locate(*t, "HABER", 'N', &haber_at)) {
    *error = QStringLiteral("El fichero %1 no tiene los campos de un fichero de asientos")
                 .arg(Native(t->path()));
    return false;
  }
  const uint32_t count = t->RecordCount();
  BarProgress bar(progress, bar_number, count);
  const char* failed_field = nullptr;
  uint32_t failed_recno = 0;
  Status s = t->Scan(1, count, [&](uint32_t recno, std::string_view rec) {
    bar.At(recno);
    if (rec[0] == '*') return true;
    int64_t nasi = 0, code = 0, debe = 0, haber = 0;
    int32_t date = 0;
    if (!ReadWhole(nasi_at.In(rec), &nasi)) failed_field = "NASI";
    else if (!totals.Counts(nasi)) return true;
    else if (!ReadWhole(code_at.In(rec), &code)) failed_field = "CODCTA";
    else if (!ReadDate(date_at.In(rec), &date)) failed_field = "FECHA";
    else if (!ReadMillionths(debe_at.In(rec), &debe)) failed_field = "DEBE";
    else if (!ReadMillionths(haber_at.In(rec), &haber)) failed_field = "HABER";
    if (failed_field != nullptr) {
      failed_recno = recno;
      return false;
    }
    totals.Line(nasi, date, code, debe, haber);
    return true;
  });
  if (failed_field != nullptr) *error = Unreadable(*t, failed_recno, failed_field);
  else if (!s.ok()) *error = QString::fromStdString(s.message());
  if (!error->isEmpty()) return false;
  bar.Done();
  return true;
}

// A total in the amount fields of FINTOLC (N 14,3), or nullopt.
std::optional<Decimal> FieldAmount(__int128 millionths) {
  if (millionths > std::numeric_limits<int64_t>::max() || millionths < std::numeric_limits<int64_t>::min())
    return std::nullopt;
  const Decimal d = Decimal::FromMillionths(static_cast<int64_t>(millionths));
  if (!d.ToFieldText(14, 3)) return std::nullopt;
  return d;
}

bool RemoveWorkTable(const QString& folder, QString* error) {
  for (const char* file : {"FINTOLC.DBF", "FINTOLC.CDX"}) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(file));
    if (QFile::exists(path) && !QFile::remove(path)) {
      *error = QStringLiteral("No se puede borrar el fichero de trabajo %1").arg(QDir::toNativeSeparators(path));
      return false;
    }
  }
  return true;
}

// Writes the rows (sorted by code) into a new FINTOLC with its index.
bool WriteWorkTable(const QString& folder, const std::vector<Group>& groups,
                    std::vector<PeriodTotalsRow>* rows, QString* error) {
  const core::TableLayout* layout = core::FindTableLayout(QStringLiteral("CUENTAS"));
  const std::string dbf = QDir(folder).filePath(QStringLiteral("FINTOLC.DBF")).toStdString();
  const std::string cdx = QDir(folder).filePath(QStringLiteral("FINTOLC.CDX")).toStdString();
  Status s = DbfTable::Create(dbf, core::FieldSpecs(*layout), /*replace=*/true);
  std::unique_ptr<storage::Cursor> cursor;
  if (s.ok()) s = storage::Cursor::Open(dbf, storage::OpenMode::kExclusive, &cursor);
  if (!s.ok()) {
    *error = QStringLiteral("No se puede crear el fichero de trabajo %1:\n%2")
                 .arg(Native(dbf), QString::fromStdString(s.message()));
    return false;
  }
  DbfTable& t = cursor->table();
  const int code_i = t.FieldIndex("CODCTA"), name_i = t.FieldIndex("NOMCTA");
  const int saldo_i = t.FieldIndex("SALDO"), debe_i = t.FieldIndex("DEBE"), haber_i = t.FieldIndex("HABER");
  rows->reserve(groups.size());
  for (const Group& g : groups) {
    const auto saldo = FieldAmount(g.saldo), debe = FieldAmount(g.debe), haber = FieldAmount(g.haber);
    if (!saldo || !debe || !haber) {
      *error = QStringLiteral("Los totales del codigo %1 no caben en el fichero de trabajo").arg(g.code);
      return false;
    }
    s = t.Append();
    if (s.ok()) s = t.SetNumber(code_i, Decimal::FromInt(g.code));
    if (s.ok()) s = t.SetBytes(name_i, g.name, /*truncate=*/true);
    if (s.ok()) s = t.SetNumber(saldo_i, *saldo);
    if (s.ok()) s = t.SetNumber(debe_i, *debe);
    if (s.ok()) s = t.SetNumber(haber_i, *haber);
    if (!s.ok()) break;
    rows->push_back({g.code, core::TextFromField(g.name), *saldo, *debe, *haber});
  }
  if (s.ok()) s = cursor->Commit();
  if (s.ok()) {
    const std::string tag(core::kTagOrden1);
    s = cursor->CreateIndex(cdx, {{tag, "CODCTA"}});
  }
  Status closed = cursor->Close();
  if (s.ok()) s = closed;
  if (!s.ok()) {
    *error = QStringLiteral("No se puede escribir el fichero de trabajo %1:\n%2")
                 .arg(Native(dbf), QString::fromStdString(s.message()));
    return false;
  }
  return true;
}

}  // namespace

QString ProcessTempFolder() {
  static QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("quelvora-XXXXXX")));
  return dir.isValid() ? dir.path() : QDir::tempPath();
}

PeriodTotalsResult FIC_CIERRE(core::Workspace& ws, const PeriodTotalsRequest& request,
                              const PeriodTotalsProgress& progress) {
  PeriodTotalsResult result;
  if (request.divisor < 1) {
    result.message = QStringLiteral("El divisor de los codigos debe ser 1 o mayor");
    return result;
  }
  const int mode = static_cast<int>(request.mode);
  if (mode < 1 || mode > 3) {
    result.message = QStringLiteral("El modo %1 no existe (1, 2 o 3)").arg(mode);
    return result;
  }
  const QString folder = request.folder.isEmpty() ? ws.company_folder() : request.folder;
  const QString work_folder = ProcessTempFolder();

  ws.Close(QString::fromLatin1(kAlias));
  if (!RemoveWorkTable(work_folder, &result.message)) return result;

  Totals totals(request);
  if (!AccountsPass(folder, totals, progress, request.divisor, &result.message)) return result;
  if (!LinesPass(folder, "APUNTES", 2, totals, progress, &result.message)) return result;
  if (request.mode != PeriodMode::kJournal &&
      !LinesPass(folder, "CIERRE", 3, totals, progress, &result.message))
    return result;

  std::vector<Group>& groups = totals.groups();
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.code < b.code; });
  if (!WriteWorkTable(work_folder, groups, &result.rows, &result.message)) {
    result.rows.clear();
    return result;
  }
  result.fintolc = ws.ABRIRDBF(QString::fromLatin1(kAlias), QString(), QString::fromLatin1(kAlias),
                               QStringLiteral("EXCLUSIVE"), work_folder, 1);
  if (result.fintolc == nullptr) {
    result.message = QStringLiteral("No se puede abrir el fichero de trabajo FINTOLC:\n") + ws.last_error();
    result.rows.clear();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace tolmo::journal
