// The trial balances and the subaccount ledger beside SQLite on the same
// journal, and the ledger book of the whole journal written to PDF.
//
// A company of 5,000 accounts and N journal lines (TOLMO_BENCH_ROWS,
// 1,000,000 by default) over 2024; the bank account 57200001 is the busiest,
// with one line in fifty.
//
//   Trial balance, level 8, the year:       BuildTrialBalance beside one
//       GROUP BY codcta with CASE sums (SQLite over the bare table and over a
//       covering index in account order; the faster form counts).
//   Trial balance, level 3, a quarter:      the same grouped by codcta / 100000.
//   Ledger of the busiest account, the year: ComputeSubaccountLedger beside
//       an indexed range query with a running sum (a window SUM).
//   Ledger book of every account to PDF:    pages per second, and the peak
//       resident memory of the process printed at the end.
//
// Before timing, both sides' figures are compared; a difference aborts.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QDate>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/index_definitions.h"
#include "core/regeneration.h"
#include "core/workspace.h"
#include "reports/pdf_print.h"
#include "statements/ledger_book.h"
#include "statements/statement_listings.h"
#include "statements/subaccount_ledger.h"
#include "statements/trial_balance.h"
#include "storage/cursor.h"
#include "storage/dbf.h"

using namespace tolmo;
using storage::DbfTable;
using storage::Decimal;

namespace {

// The set-up must not fail half-way: a refused write stops the benchmark.
void OrAbort(const tolmo::storage::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    std::abort();
  }
}


// Size of the generated chart. CUENTAS ends up with one more row, the busiest account.
constexpr int kAccounts = 5000;
// 57200001 - 10000000 = 47200001 is not a multiple of 17001, so this code differs from every
// AccountCode value.
constexpr int64_t kBusiest = 57200001;

int64_t Rows() {
  const char* e = std::getenv("TOLMO_BENCH_ROWS");
  const int64_t n = e ? std::atoll(e) : 1000000;
  return n > 0 ? n : 1000000;
}

// A step of 17001 spreads the codes from 10000000 to 94987999. That makes the level-3 grouping
// (codcta / 100000) produce many groups: k = 1 gives 10017001, which falls in group 100.
int64_t AccountCode(int k) { return 10000000 + static_cast<int64_t>(k) * 17001; }

struct Line {
  int nasi;
  int date;  // yyyymmdd
  int64_t code;
  // Both are multiples of 10 thousandths, that is whole cents. Each line has exactly one of them
  // non-zero.
  int64_t debe, haber;  // thousandths
};

// Built once and shared by WriteCompany and WriteSqlite, so the DBF and the SQLite journal hold
// identical lines in the same order.
const std::vector<Line>& Data() {
  static const std::vector<Line> lines = [] {
    std::vector<Line> v;
    const int64_t n = Rows();
    v.reserve(static_cast<size_t>(n));
    std::mt19937_64 rng(11);
    for (int64_t i = 0; i < n; ++i) {
      Line l;
      // The first n / 200 lines (5,000 of 1,000,000) form entry 1. The queries below treat entry 1
      // as the opening entry. Every other line gets 2 + i / 4.
      l.nasi = i < n / 200 ? 1 : static_cast<int>(2 + i / 4);
      // Months rise with i, from 1 for i = 0 to 12 for the last line.
      const int month = 1 + static_cast<int>((i * 12) / n);
      l.date = 2024 * 10000 + month * 100 + 1 + static_cast<int>(rng() % 28);
      // Lines where i % 50 == 7 go to the busiest account, one in fifty. The account draw is
      // skipped on those lines.
      l.code = i % 50 == 7 ? kBusiest : AccountCode(static_cast<int>(rng() % kAccounts));
      // rng() % 1000000 times 10: a draw of 4567 gives 45670 thousandths, which is 45.670.
      const int64_t amount = static_cast<int64_t>(rng() % 1000000) * 10;  // whole cents
      l.debe = i % 2 ? amount : 0;
      l.haber = i % 2 ? 0 : amount;
      v.push_back(l);
    }
    return v;
  }();
  return lines;
}

std::filesystem::path Program() {
  static const std::filesystem::path dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "tolmo-ledger-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return std::filesystem::path(t);
  }();
  return dir;
}
// The folder name matches the RUTA written into EMPRESA below.
std::filesystem::path Company() { return Program() / "TOLMO001"; }
QString CompanyQ() { return QString::fromStdString(Company().string()); }

void Must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
  }
}

// A table of the program's layout with its index file and both tags.
std::unique_ptr<storage::Cursor> NewTable(const char* name) {
  const std::string path = (Company() / (std::string(name) + ".DBF")).string();
  Must(DbfTable::Create(path, core::FieldSpecs(*core::FindTableLayout(QString::fromLatin1(name))), true).ok(), name);
  std::unique_ptr<storage::Cursor> c;
  Must(storage::Cursor::Open(path, storage::OpenMode::kExclusive, &c).ok(), name);
  return c;
}

// The tag list is built from the index definition, whose tags are numbered from 1 to tag_count.
// The CDX is then created next to the DBF.
void Index(storage::Cursor& c, const char* name) {
  const core::IndexDefinition* def = core::FindIndexDefinition(QString::fromLatin1(name));
  std::vector<storage::TagDefinition> tags;
  for (int n = 1; n <= def->tag_count(); ++n)
    tags.push_back({std::string(def->tag_name(n)), std::string(def->key(n))});
  Must(c.CreateIndex((Company() / (std::string(name) + ".CDX")).string(), tags).ok(), name);
}

void WriteCompany() {
  // Every benchmark calls Prepare. The flag makes the files get written only once per process, and
  // all benchmarks read the same files.
  static bool written = false;
  if (written) return;
  written = true;
  std::filesystem::create_directories(Company());
  {
    core::Workspace ws;
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = QString::fromStdString(Program().string());
    c.company_folder = CompanyQ();
    // EMPRESA is opened from the program folder, not the company folder.
    Must(core::W_REGFICCONTA(QStringLiteral("EMPRESA"), c), "EMPRESA");
    core::Table* e = ws.ABRIRDBF(QStringLiteral("EMPRESA"), QString(), QString(), QStringLiteral("EXCLUSIVE"),
                                 c.program_folder);
    Must(e != nullptr, "EMPRESA");
    // One company row: number 1, year 2024, path TOLMO001. The && chain stops at the first refused
    // write, and Must aborts.
    Must(e->Append() && e->SetNumber(QStringLiteral("NEMP"), 1) &&
             e->SetText(QStringLiteral("EMP"), QStringLiteral("Empresa de pruebas")) &&
             e->SetNumber(QStringLiteral("EJERCICIO"), 2024) && e->SetText(QStringLiteral("RUTA"), QStringLiteral("TOLMO001")),
         "EMPRESA");
    Must(e->Commit(), "EMPRESA");
  }
  {
    auto c = NewTable("CUENTAS");
    DbfTable& t = c->table();
    for (int k = 0; k < kAccounts; ++k) {
      OrAbort(t.Append());
      OrAbort(t.SetNumber(t.FieldIndex("CODCTA"), Decimal::FromInt(AccountCode(k))));
      OrAbort(t.SetBytes(t.FieldIndex("NOMCTA"), "Cuenta " + std::to_string(k)));
    }
    // The busiest account is appended after the 5,000 generated ones.
    OrAbort(t.Append());
    OrAbort(t.SetNumber(t.FieldIndex("CODCTA"), Decimal::FromInt(kBusiest)));
    OrAbort(t.SetBytes(t.FieldIndex("NOMCTA"), "Banco"));
    // Committed before Index so the tags are built over every row.
    Must(t.Commit().ok(), "CUENTAS");
    Index(*c, "CUENTAS");
  }
  {
    auto c = NewTable("APUNTES");
    DbfTable& t = c->table();
    const int nasi = t.FieldIndex("NASI"), apu = t.FieldIndex("APU"), fecha = t.FieldIndex("FECHA"),
              codcta = t.FieldIndex("CODCTA"), nomapu = t.FieldIndex("NOMAPU"), debe = t.FieldIndex("DEBE"),
              haber = t.FieldIndex("HABER"), nemp = t.FieldIndex("NEMP");
    int64_t i = 0;
    for (const Line& l : Data()) {
      OrAbort(t.Append());
      OrAbort(t.SetNumber(nasi, Decimal::FromInt(l.nasi)));
      // i is incremented here, so the NOMAPU text below uses record index + 1. That matches the
      // ++i in WriteSqlite, and apu is 1 + index % 4 on both sides.
      OrAbort(t.SetNumber(apu, Decimal::FromInt(1 + i++ % 4)));
      OrAbort(t.SetDate(fecha, {l.date / 10000, l.date / 100 % 100, l.date % 100}));
      OrAbort(t.SetNumber(codcta, Decimal::FromInt(l.code)));
      OrAbort(t.SetBytes(nomapu, "Factura n. " + std::to_string(i % 100000)));
      // Thousandths times 1000 give millionths.
      OrAbort(t.SetNumber(debe, Decimal::FromMillionths(l.debe * 1000)));
      OrAbort(t.SetNumber(haber, Decimal::FromMillionths(l.haber * 1000)));
      OrAbort(t.SetNumber(nemp, Decimal::FromInt(1)));
    }
    Must(t.Commit().ok(), "APUNTES");
    Index(*c, "APUNTES");
  }
  {
    // CIERRE is created empty, with its index.
    auto c = NewTable("CIERRE");
    Index(*c, "CIERRE");
  }
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

std::string DbPath() { return (Program() / "apuntes.sqlite").string(); }

void WriteSqlite() {
  static bool written = false;
  if (written) return;
  written = true;
  sqlite3* db;
  Check(sqlite3_open(DbPath().c_str(), &db), db);
  // Unlike the posting bench, there is no nemp column and no accounts table, because the SQLite
  // queries read only apuntes.
  Check(sqlite3_exec(db,
                     "CREATE TABLE apuntes(nasi INTEGER, apu INTEGER, fecha INTEGER, codcta INTEGER,"
                     " nomapu TEXT, debe INTEGER, haber INTEGER)",
                     nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st;
  Check(sqlite3_prepare_v2(db, "INSERT INTO apuntes VALUES(?,?,?,?,?,?,?)", -1, &st, nullptr), db);
  int64_t i = 0;
  for (const Line& l : Data()) {
    const std::string text = "Factura n. " + std::to_string(++i % 100000);
    sqlite3_bind_int(st, 1, l.nasi);
    sqlite3_bind_int(st, 2, static_cast<int>(1 + (i - 1) % 4));
    sqlite3_bind_int(st, 3, l.date);
    sqlite3_bind_int64(st, 4, l.code);
    sqlite3_bind_text(st, 5, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 6, l.debe);
    sqlite3_bind_int64(st, 7, l.haber);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  // The indexes are built after the bulk load, and ANALYZE gives the planner statistics. porcuenta
  // holds every column the balance query reads, so an index-only scan is possible. mayor gives
  // account, date and entry order for the ledger.
  Check(sqlite3_exec(db,
                     "CREATE INDEX porcuenta ON apuntes(codcta, nasi, fecha, debe, haber);"
                     "CREATE INDEX mayor ON apuntes(codcta, fecha, nasi); ANALYZE",
                     nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

void Prepare() {
  WriteCompany();
  WriteSqlite();
}

// --- Trial balances ---------------------------------------------------------

struct Figures {
  // All values are in thousandths. The defaulted == compares all three.
  int64_t brought_forward = 0, debit = 0, credit = 0;  // thousandths
  bool operator==(const Figures&) const = default;
};

struct Balance {
  const char* name;
  int level;
  QDate first, last;
};
const Balance kYearLevel8{"level 8, year", 8, QDate(2024, 1, 1), QDate(2024, 12, 31)};
const Balance kQuarterLevel3{"level 3, quarter", 3, QDate(2024, 4, 1), QDate(2024, 6, 30)};

// Same encoding as Line::date, so integer comparison orders dates: 2024-04-01 gives 20240401.
int DateNumber(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

std::map<int64_t, Figures> SqliteBalance(sqlite3* db, const Balance& b, bool use_index) {
  int64_t divisor = 1;
  // divisor = 10^(8 - level). Level 8 gives 1, so each account is its own group. Level 3 gives
  // 100000, so 57200001 falls in group 572.
  for (int i = b.level; i < 8; ++i) divisor *= 10;
  char sql[800];
  // Brought forward is every line before the first date, plus every line of entry 1. Debit and
  // credit are the non-opening lines inside the period. Entry 999998 is left out entirely, and
  // lines after the last date count only if they belong to entry 1. ?1 and ?2 are reused by
  // number.
  std::snprintf(sql, sizeof sql,
                "SELECT codcta / %lld AS g,"
                " SUM(CASE WHEN fecha < ?1 OR nasi = 1 THEN debe - haber ELSE 0 END),"
                " SUM(CASE WHEN nasi <> 1 AND fecha BETWEEN ?1 AND ?2 THEN debe ELSE 0 END),"
                " SUM(CASE WHEN nasi <> 1 AND fecha BETWEEN ?1 AND ?2 THEN haber ELSE 0 END)"
                " FROM %s WHERE nasi <> 999998 AND (fecha <= ?2 OR nasi = 1) GROUP BY g",
                static_cast<long long>(divisor), use_index ? "apuntes INDEXED BY porcuenta" : "apuntes NOT INDEXED");
  sqlite3_stmt* st;
  Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
  sqlite3_bind_int(st, 1, DateNumber(b.first));
  sqlite3_bind_int(st, 2, DateNumber(b.last));
  std::map<int64_t, Figures> out;
  // Groups without any matching line never appear in the map.
  while (sqlite3_step(st) == SQLITE_ROW)
    out[sqlite3_column_int64(st, 0)] = {sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                                        sqlite3_column_int64(st, 3)};
  sqlite3_finalize(st);
  return out;
}

statements::TrialBalance OurBalance(core::Workspace& ws, const Balance& b) {
  statements::TrialBalanceRequest r;
  r.folder = CompanyQ();
  r.first = b.first;
  r.last = b.last;
  r.level = b.level;
  r.include = statements::IncludeAccounts::kAll;
  statements::TrialBalance t = statements::BuildTrialBalance(ws, r);
  Must(t.ok, "trial balance");
  return t;
}

// Runs once per balance, keyed by name in a static map. Both SQLite forms are checked against the
// rows BuildTrialBalance returns. A code missing from SQLite is expected to be all zeros.
void CompareBalance(const Balance& b) {
  static std::map<std::string, bool> done;
  if (done[b.name]) return;
  done[b.name] = true;
  core::Workspace ws;
  const statements::TrialBalance ours = OurBalance(ws, b);
  sqlite3* db;
  Check(sqlite3_open(DbPath().c_str(), &db), db);
  for (bool use_index : {false, true}) {
    const std::map<int64_t, Figures> theirs = SqliteBalance(db, b, use_index);
    for (const journal::PeriodTotalsRow& row : ours.rows) {
      auto it = theirs.find(row.code);
      const Figures expected = it == theirs.end() ? Figures{} : it->second;
      // Millionths divided by 1000 give thousandths exactly, because every amount is a whole
      // number of cents.
      const Figures got{row.brought_forward.millionths() / 1000, row.debit.millionths() / 1000,
                        row.credit.millionths() / 1000};
      Must(got == expected, "trial balance and SQLite agree");
    }
  }
  sqlite3_close(db);
}

// Building the files and comparing the figures happen before the state loop, so neither is timed.
// One Workspace is reused across iterations.
void Ours(benchmark::State& state, const Balance& b) {
  Prepare();
  CompareBalance(b);
  core::Workspace ws;
  for (auto _ : state) benchmark::DoNotOptimize(OurBalance(ws, b).rows.size());
  // Items are journal lines, so the rate reads as lines scanned per second.
  state.SetItemsProcessed(state.iterations() * Rows());
}
void Theirs(benchmark::State& state, const Balance& b, bool use_index) {
  Prepare();
  CompareBalance(b);
  sqlite3* db;
  // The connection is opened once, outside the timed loop. Only the query runs per iteration.
  Check(sqlite3_open(DbPath().c_str(), &db), db);
  for (auto _ : state) benchmark::DoNotOptimize(SqliteBalance(db, b, use_index).size());
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * Rows());
}
void BM_TrialBalance8Year(benchmark::State& s) { Ours(s, kYearLevel8); }
void BM_Sqlite8Year_Table(benchmark::State& s) { Theirs(s, kYearLevel8, false); }
void BM_Sqlite8Year_Index(benchmark::State& s) { Theirs(s, kYearLevel8, true); }
void BM_TrialBalance3Quarter(benchmark::State& s) { Ours(s, kQuarterLevel3); }
void BM_Sqlite3Quarter_Table(benchmark::State& s) { Theirs(s, kQuarterLevel3, false); }
void BM_Sqlite3Quarter_Index(benchmark::State& s) { Theirs(s, kQuarterLevel3, true); }

// --- The busiest account's ledger -----------------------------------------------

std::vector<statements::LedgerRow> OurLedger(core::Workspace& ws) {
  statements::LedgerQuery q;
  q.company_folder = CompanyQ();
  q.company_number = QStringLiteral("1");
  q.code = kBusiest;
  q.first = QDate(2024, 1, 1);
  q.last = QDate(2024, 12, 31);
  q.session_year = 2024;
  return statements::ComputeSubaccountLedger(ws, q);
}

struct SqlRow {
  int64_t nasi, fecha, debe, haber, balance;
  std::string text;
};

// The window SUM gives the running balance in ledger order. rowid breaks ties between lines with
// the same date and entry. Entry 1 lines are left out, as they feed the opening row on our side.
std::vector<SqlRow> SqliteLedger(sqlite3* db) {
  static const char* const kSql =
      "SELECT nasi, fecha, nomapu, debe, haber,"
      " SUM(debe - haber) OVER (ORDER BY fecha, nasi, rowid ROWS UNBOUNDED PRECEDING)"
      " FROM apuntes INDEXED BY mayor WHERE codcta = ?1 AND fecha BETWEEN ?2 AND ?3 AND nasi <> 1"
      " ORDER BY fecha, nasi, rowid";
  sqlite3_stmt* st;
  Check(sqlite3_prepare_v2(db, kSql, -1, &st, nullptr), db);
  sqlite3_bind_int64(st, 1, kBusiest);
  sqlite3_bind_int(st, 2, 20240101);
  sqlite3_bind_int(st, 3, 20241231);
  std::vector<SqlRow> out;
  while (sqlite3_step(st) == SQLITE_ROW)
    out.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 3),
                   sqlite3_column_int64(st, 4), sqlite3_column_int64(st, 5),
                   reinterpret_cast<const char*>(sqlite3_column_text(st, 2))});
  sqlite3_finalize(st);
  return out;
}

void CompareLedger() {
  static bool done = false;
  if (done) return;
  done = true;
  core::Workspace ws;
  const auto ours = OurLedger(ws);
  sqlite3* db;
  Check(sqlite3_open(DbPath().c_str(), &db), db);
  const auto theirs = SqliteLedger(db);
  sqlite3_close(db);
  // The ledger starts with the opening row; the busiest account has no
  // opening-entry line in this data unless one falls on it.
  Must(ours.size() == theirs.size() + 1, "same number of ledger rows");
  // The opening balance in thousandths. Every later row of ours must equal it plus SQLite's
  // running sum.
  const int64_t opening = ours[0].balance.millionths() / 1000;
  for (size_t i = 0; i < theirs.size(); ++i) {
    const statements::LedgerRow& r = ours[i + 1];
    Must(r.entry == theirs[i].nasi, "same entry");
    Must(r.debit.millionths() / 1000 == theirs[i].debe && r.credit.millionths() / 1000 == theirs[i].haber,
         "same amounts");
    // Example: an opening of 100000 and a SQLite running sum of 2500 must give 102500 in our row.
    Must(r.balance.millionths() / 1000 == opening + theirs[i].balance, "same running balance");
  }
}

// No items are set, so this reports time per ledger only.
void BM_Ledger(benchmark::State& state) {
  Prepare();
  CompareLedger();
  core::Workspace ws;
  for (auto _ : state) benchmark::DoNotOptimize(OurLedger(ws).size());
}
void BM_SqliteLedger(benchmark::State& state) {
  Prepare();
  CompareLedger();
  sqlite3* db;
  Check(sqlite3_open(DbPath().c_str(), &db), db);
  for (auto _ : state) benchmark::DoNotOptimize(SqliteLedger(db).size());
  sqlite3_close(db);
}

// --- The ledger book to PDF ---------------------------------------------------------

void BM_LedgerBookPdf(benchmark::State& state) {
  Prepare();
  core::Workspace ws;
  const QString out = QString::fromStdString((Program() / "pdf").string());
  QDir().mkpath(out);
  int pages = 0;
  for (auto _ : state) {
    reports::TPDFPRINT p;
    p.output_folder = out;
    p.init();
    p.setunits(QStringLiteral("MM"), 5);
    p.selprinter(false, false, false, 9);
    statements::LedgerBookPrinter book(p, {QStringLiteral("TOLMO"), QStringLiteral("Empresa de pruebas"), QDate(2025, 1, 10)},
                                       {QStringLiteral("0"), QStringLiteral("99999999"), QDate(2024, 1, 1),
                                        QDate(2024, 12, 31), 1});
    book.Begin();
    statements::LedgerBookRequest r;
    r.folder = CompanyQ();
    r.first = QDate(2024, 1, 1);
    r.last = QDate(2024, 12, 31);
    const auto outcome = statements::ForEachLedgerBookAccount(ws, r, [&](const statements::BookAccount& a) {
      book.Account(a);
      return true;
    });
    // Aborts unless the walk over accounts ended with kDone.
    Must(outcome == statements::LedgerBookOutcome::kDone, "ledger book");
    book.Finish();
    p.release();
    // The page count of the last iteration. With Iterations(1) that is the only one.
    pages = book.pages();
  }
  state.counters["pages"] = pages;
  // kIsRate divides the total pages by the elapsed time, which gives pages per second.
  state.counters["pages_per_s"] = benchmark::Counter(pages * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

// Each timed query runs for at least 2 seconds of iterations. The ledger runs for 1 second, and
// the PDF book only once.
BENCHMARK(BM_TrialBalance8Year)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Sqlite8Year_Table)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Sqlite8Year_Index)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TrialBalance3Quarter)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Sqlite3Quarter_Table)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Sqlite3Quarter_Index)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Ledger)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_SqliteLedger)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_LedgerBookPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Keyed by the full benchmark name. Without repetitions each name receives one run, which
      // gives both its real time and its CPU time.
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      cpu_times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, cpu_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // When both are present the faster time counts. When one is 0 the other is used: 120 and 0 give
  // 120.
  auto faster = [](double a, double b) { return a > 0 && b > 0 ? std::min(a, b) : std::max(a, b); };
  std::printf("\nRows: %lld journal lines, %d accounts\n", static_cast<long long>(Rows()), kAccounts);
  // Real time, then CPU time: on a busy machine the files' opening and
  // syncing wait for the disk, and the CPU ratio shows the computation alone.
  for (const auto* times : {&reporter.times, &reporter.cpu_times}) {
    // Matches the first name that starts with prefix, so a suffix after the function name still
    // matches. The map is sorted, and '/' sorts before 'B', so "BM_Ledger/..." is found before
    // "BM_LedgerBookPdf".
    auto time = [&](const std::string& prefix) {
      for (auto& [name, t] : *times)
        if (name.rfind(prefix, 0) == 0) return t;
      return 0.0;
    };
    // A ratio is printed only when both times exist. Above the goal means ours is that many times
    // faster than SQLite.
    auto line = [&](const char* what, double ours, double sqlite, const char* goal) {
      if (ours > 0 && sqlite > 0)
        std::printf("%-34s %s SQLite / ours %6.2f   (goal >= %s)\n", what,
                    times == &reporter.times ? "real" : "CPU ", sqlite / ours, goal);
    };
    line("Trial balance, level 8, year:", time("BM_TrialBalance8Year"),
         faster(time("BM_Sqlite8Year_Table"), time("BM_Sqlite8Year_Index")), "3");
    line("Trial balance, level 3, quarter:", time("BM_TrialBalance3Quarter"),
         faster(time("BM_Sqlite3Quarter_Table"), time("BM_Sqlite3Quarter_Index")), "3");
    line("Ledger of the busiest account:", time("BM_Ledger"), time("BM_SqliteLedger"), "2");
  }
  rusage usage{};
  // On Linux ru_maxrss is in kilobytes, hence the division by 1024. It is the peak of the whole
  // process, so it also covers the other benchmarks and the Data() vector.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("Peak resident memory of the run: %.0f MB (goal for the ledger book < 300)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  // Removes the DBF company, the SQLite file and the PDFs together.
  std::filesystem::remove_all(Program());
  return 0;
}
