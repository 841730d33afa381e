// Posting entries beside SQLite on the same rows.
//
// A company folder whose APUNTES already holds N lines (TOLMO_BENCH_ROWS,
// 1,000,000 by default) and whose CUENTAS has 5,000 accounts. Each run posts
// N / 100 entries of 4 lines (10,000 by default) on accounts of the chart:
//
//   Posting: PostNewEntry of the posting service, each entry whole across a
//            crash and on disk when it returns, balances moved on CUENTAS;
//   SQLite:  the same tables with their indexes (entry number; account, date
//            and entry), default settings (rollback journal, full sync), one
//            transaction per entry: the last number, the 4 lines, the 4
//            balance updates.
//
// The figure that counts is SQLite time / posting time (goal >= 1).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/regeneration.h"
#include "core/workspace.h"
#include "journal/posting.h"
#include "storage/cursor.h"
#include "storage/dbf.h"

using namespace tolmo;
using storage::DbfTable;
using storage::Decimal;

namespace {

// The set-up must not fail half-way: a refused write stops the benchmark.
void OrAbort(const tolmo::storage::Status& s) {
  // The message of the refused Status goes to stderr first, so the failing write can be told apart
  // from the set-up failures that Must reports.
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    std::abort();
  }
}


// Size of the chart of accounts. AccountCode turns each index from 0 to 4999 into a code, and both
// the DBF and the SQLite side use the same codes.
constexpr int kAccounts = 5000;
// Used twice: to group the prefilled APUNTES rows into entries of 4 lines, and as the size of
// every posted entry. It is also printed in the summary.
constexpr int kLinesPerEntry = 4;

// The variable is read on every call. A missing, non-numeric, zero or negative value falls back to
// 1,000,000: "abc" gives atoll 0 and so 1,000,000, while "250" gives 250.
int64_t Rows() {
  const char* e = std::getenv("TOLMO_BENCH_ROWS");
  const int64_t n = e ? std::atoll(e) : 1000000;
  return n > 0 ? n : 1000000;
}
// This is the count of entries to post, floored at 1. 1,000,000 rows give 10,000 entries, and 50
// rows give 0, which is raised to 1.
int64_t Entries() { return std::max<int64_t>(1, Rows() / 100); }

// Codes step by 1000: k = 0 gives 40000001 and k = 4999 gives 44999001. Every k gives a distinct
// eight-digit code.
int64_t AccountCode(int k) { return 40000000 + static_cast<int64_t>(k) * 1000 + 1; }

void Must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
  }
}

// The static lambda runs once. mkdtemp rewrites the XXXXXX inside the string's own buffer, which
// is why t.data() is passed. Every later call returns that same directory, and main removes it at
// the end.
std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "tolmo-posting-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return std::filesystem::path(t);
  }();
  return dir;
}
QString Company() { return QString::fromStdString((Folder() / "TOLMO001").string()); }

// The entries to post: 4 lines each, two debits and two credits.
struct Line {
  // Account code, one of the AccountCode values.
  int64_t code;
  // Whole cents. A credit is held as a negative number.
  int64_t cents;  // debit when positive
};
// The same seed always gives the same entries, and both benchmarks pass 11 so they post identical
// lines. Each entry debits a and b and credits -a and -b, so it sums to zero. The four accounts
// are drawn independently, so one account can appear twice in an entry.
std::vector<std::vector<Line>> Entries(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::vector<Line>> out(static_cast<size_t>(Entries()));
  for (auto& e : out) {
    // Both amounts are at least 1 cent, so no line is zero and the sign alone decides debit or
    // credit.
    const int64_t a = 1 + static_cast<int64_t>(rng() % 1000000), b = 1 + static_cast<int64_t>(rng() % 1000000);
    e = {{AccountCode(static_cast<int>(rng() % kAccounts)), a},
         {AccountCode(static_cast<int>(rng() % kAccounts)), b},
         {AccountCode(static_cast<int>(rng() % kAccounts)), -a},
         {AccountCode(static_cast<int>(rng() % kAccounts)), -b}};
  }
  return out;
}

// The company with its tables and indexes, APUNTES filled with N lines.
void WriteCompany() {
  // The earlier iteration's postings are wiped, so every timed run starts from the same N rows.
  std::filesystem::remove_all(Folder() / "TOLMO001");
  QDir().mkpath(Company());
  core::Workspace ws;
  core::RegenerationContext c;
  c.workspace = &ws;
  c.program_folder = QString::fromStdString(Folder().string());
  c.company_folder = Company();
  // Must aborts with the table name when the call returns false.
  for (const char* t : {"CUENTAS", "APUNTES", "CIERRE"}) Must(core::W_REGFICCONTA(t, c), t);
  // Closes what the workspace holds before the files are reopened in exclusive mode below.
  ws.CLOSETABLES();
  const std::string folder = Company().toStdString();
  {
    std::unique_ptr<storage::Cursor> t;
    // Accounts are appended through a Cursor with CUENTAS.CDX attached. APUNTES, by contrast, is
    // filled through the bare table and reindexed once afterwards.
    Must(storage::Cursor::Open(folder + "/CUENTAS.DBF", storage::OpenMode::kExclusive, &t).ok(), "CUENTAS");
    Must(t->AttachIndex(folder + "/CUENTAS.CDX").ok(), "CUENTAS.CDX");
    DbfTable& d = t->table();
    for (int k = 0; k < kAccounts; ++k) {
      Must(t->Append().ok(), "account");
      OrAbort(d.SetNumber(d.FieldIndex("CODCTA"), Decimal::FromInt(AccountCode(k))));
      OrAbort(d.SetBytes(d.FieldIndex("NOMCTA"), "Cuenta " + std::to_string(k)));
    }
    Must(t->Close().ok(), "CUENTAS");
  }
  {
    std::unique_ptr<DbfTable> t;
    Must(DbfTable::Open(folder + "/APUNTES.DBF", storage::OpenMode::kExclusive, &t).ok(), "APUNTES");
    // Field positions are looked up once, outside the loop over N rows.
    const int nasi = t->FieldIndex("NASI"), apu = t->FieldIndex("APU"), fecha = t->FieldIndex("FECHA"),
              codcta = t->FieldIndex("CODCTA"), nomapu = t->FieldIndex("NOMAPU"), debe = t->FieldIndex("DEBE"),
              haber = t->FieldIndex("HABER"), nemp = t->FieldIndex("NEMP");
    // Seed 3 and the draw order (day, account, cents) match WriteSqlite, so both stores hold the
    // same dates, accounts and amounts.
    std::mt19937_64 rng(3);
    for (int64_t i = 0; i < Rows(); ++i) {
      OrAbort(t->Append());
      // Rows 0 to 3 form entry 2, rows 4 to 7 entry 3, and so on. With 1,000,000 rows the last
      // entry is 250001, and number 1 is never used.
      OrAbort(t->SetNumber(nasi, Decimal::FromInt(2 + i / kLinesPerEntry)));
      OrAbort(t->SetNumber(apu, Decimal::FromInt(1 + i % kLinesPerEntry)));
      // Months rise with i: i = 0 gives month 1, and i = Rows - 1 gives 1 + (12 * Rows - 12) /
      // Rows = 12. Days only reach 28, so every date is valid.
      OrAbort(t->SetDate(fecha, {2024, 1 + static_cast<int>(i * 12 / Rows()), 1 + static_cast<int>(rng() % 28)}));
      OrAbort(t->SetNumber(codcta, Decimal::FromInt(AccountCode(static_cast<int>(rng() % kAccounts)))));
      OrAbort(t->SetBytes(nomapu, "Factura n. " + std::to_string(i % 100000)));
      const int64_t cents = static_cast<int64_t>(rng() % 1000000);
      // Odd rows are debits and even rows credits. 12345 cents times 10000 gives 123,450,000
      // millionths, which is 123.45.
      OrAbort(t->SetNumber(i % 2 ? debe : haber, Decimal::FromMillionths(cents * 10000)));
      OrAbort(t->SetNumber(nemp, Decimal::FromInt(1)));
    }
    Must(t->Close().ok(), "APUNTES");
    std::unique_ptr<storage::Cursor> c2;
    // The table is reopened as a Cursor so that APUNTES.CDX can be built once over all N rows by
    // Reindex.
    Must(storage::Cursor::Open(folder + "/APUNTES.DBF", storage::OpenMode::kExclusive, &c2).ok(), "APUNTES");
    Must(c2->AttachIndex(folder + "/APUNTES.CDX").ok(), "APUNTES.CDX");
    Must(c2->Reindex().ok(), "APUNTES reindex");
    Must(c2->Close().ok(), "APUNTES");
  }
}

// SQLITE_ROW and SQLITE_DONE are normal results of sqlite3_step. Anything other than these and
// SQLITE_OK aborts with SQLite's message.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

std::string DbPath() { return (Folder() / "conta.sqlite").string(); }

void WriteSqlite() {
  // The file is deleted so each iteration starts from the prefilled state with every saldo at 0.
  std::filesystem::remove(DbPath());
  sqlite3* db;
  Check(sqlite3_open(DbPath().c_str(), &db), db);
  Check(sqlite3_exec(db,
                     "CREATE TABLE cuentas(codcta INTEGER PRIMARY KEY, nomcta TEXT, saldo INTEGER);"
                     "CREATE TABLE apuntes(nasi INTEGER, apu INTEGER, fecha INTEGER, codcta INTEGER,"
                     " nomapu TEXT, debe INTEGER, haber INTEGER, nemp INTEGER);"
                     "CREATE INDEX orden1 ON apuntes(nasi);"
                     "CREATE INDEX orden2 ON apuntes(codcta, fecha, nasi);",
                     nullptr, nullptr, nullptr),
        db);
  // One transaction around the whole load, so rows are not synced one by one.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st;
  Check(sqlite3_prepare_v2(db, "INSERT INTO cuentas VALUES(?,?,0)", -1, &st, nullptr), db);
  for (int k = 0; k < kAccounts; ++k) {
    const std::string name = "Cuenta " + std::to_string(k);
    sqlite3_bind_int64(st, 1, AccountCode(k));
    // SQLITE_TRANSIENT makes SQLite copy the text, because name is destroyed at the end of the
    // loop body.
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_prepare_v2(db, "INSERT INTO apuntes VALUES(?,?,?,?,?,?,?,1)", -1, &st, nullptr), db);
  std::mt19937_64 rng(3);
  for (int64_t i = 0; i < Rows(); ++i) {
    const std::string text = "Factura n. " + std::to_string(i % 100000);
    sqlite3_bind_int64(st, 1, 2 + i / kLinesPerEntry);
    sqlite3_bind_int64(st, 2, 1 + i % kLinesPerEntry);
    // The date is stored as the integer yyyymmdd: month 3, day 15 gives 20240315. It uses the same
    // draws as the DBF rows.
    sqlite3_bind_int64(st, 3, 20240000 + (1 + i * 12 / Rows()) * 100 + 1 + static_cast<int64_t>(rng() % 28));
    sqlite3_bind_int64(st, 4, AccountCode(static_cast<int>(rng() % kAccounts)));
    sqlite3_bind_text(st, 5, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    const int64_t cents = static_cast<int64_t>(rng() % 1000000);
    // Amounts are kept as whole cents here, where the DBF side uses Decimal.
    sqlite3_bind_int64(st, 6, i % 2 ? cents : 0);
    sqlite3_bind_int64(st, 7, i % 2 ? 0 : cents);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

void BM_PostingService(benchmark::State& state) {
  const auto entries = Entries(11);
  for (auto _ : state) {
    // Rebuilding the company is left out of the measured time. Only the posting loop is timed.
    state.PauseTiming();
    WriteCompany();
    core::Workspace ws;
    ws.SetCompanyFolder(Company());
    journal::JournalTarget target;
    state.ResumeTiming();
    for (const auto& e : entries) {
      journal::Entry entry;
      entry.date = QDate(2024, 6, 1);
      entry.company = 1;
      for (const Line& l : e)
        entry.lines.push_back({l.code, QStringLiteral("Factura"),
                               l.cents > 0 ? Decimal::FromMillionths(l.cents * 10000) : Decimal(),
                               l.cents < 0 ? Decimal::FromMillionths(-l.cents * 10000) : Decimal()});
      const journal::PostingResult r = journal::PostNewEntry(ws, target, journal::NumberingVariant::kDocument, entry);
      // Aborts unless the entry was posted and every balance on CUENTAS was moved.
      Must(r.ok() && r.balances_missed.empty(), "posting");
    }
  }
  // Items are entries, so the report shows entries posted per second.
  state.SetItemsProcessed(state.iterations() * Entries());
}

void BM_Sqlite_TransactionPerEntry(benchmark::State& state) {
  const auto entries = Entries(11);
  for (auto _ : state) {
    state.PauseTiming();
    // Rebuilding the database and preparing the statements are left out of the measured time.
    WriteSqlite();
    sqlite3* db;
    Check(sqlite3_open(DbPath().c_str(), &db), db);
    sqlite3_stmt *last, *insert, *move;
    Check(sqlite3_prepare_v2(db, "SELECT MAX(nasi) FROM apuntes", -1, &last, nullptr), db);
    Check(sqlite3_prepare_v2(db, "INSERT INTO apuntes VALUES(?,?,20240601,?,'Factura',?,?,1)", -1, &insert, nullptr),
          db);
    Check(sqlite3_prepare_v2(db, "UPDATE cuentas SET saldo = saldo + ? WHERE codcta = ?", -1, &move, nullptr), db);
    state.ResumeTiming();
    for (const auto& e : entries) {
      // IMMEDIATE takes the write lock before MAX(nasi) is read, so the number, the 4 inserts and
      // the 4 updates form one write transaction.
      Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
      Check(sqlite3_step(last), db);
      // The next free number. With 1,000,000 prefilled rows the first posted entry gets 250002.
      const int64_t number = sqlite3_column_int64(last, 0) + 1;
      sqlite3_reset(last);
      int apu = 0;
      for (const Line& l : e) {
        sqlite3_bind_int64(insert, 1, number);
        sqlite3_bind_int(insert, 2, ++apu);
        sqlite3_bind_int64(insert, 3, l.code);
        sqlite3_bind_int64(insert, 4, l.cents > 0 ? l.cents : 0);
        sqlite3_bind_int64(insert, 5, l.cents < 0 ? -l.cents : 0);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
      }
      for (const Line& l : e) {
        // The signed cents move the balance: a debit adds to saldo and a credit subtracts from it.
        sqlite3_bind_int64(move, 1, l.cents);
        sqlite3_bind_int64(move, 2, l.code);
        Check(sqlite3_step(move), db);
        sqlite3_reset(move);
      }
      // One commit per entry, so each entry pays its own journal write and sync.
      Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sqlite3_finalize(last);
    sqlite3_finalize(insert);
    sqlite3_finalize(move);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * Entries());
}

// Each repetition rebuilds and posts once. The reporter keeps the faster of the two repetitions.
BENCHMARK(BM_PostingService)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_Sqlite_TransactionPerEntry)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Aggregate rows such as mean or median are skipped, so only real repetitions compete.
      if (r.run_type != Run::RT_Iteration) continue;
      // Keyed by function name so both repetitions share one slot. operator[] inserts 0, which is
      // treated as not yet set.
      double& best = times[r.run_name.function_name];
      const double t = r.GetAdjustedRealTime();
      if (best == 0 || t < best) best = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["BM_PostingService"];
  const double sqlite = reporter.times["BM_Sqlite_TransactionPerEntry"];
  // If a filter left either benchmark out, its time stays 0 and no ratio is printed.
  if (ours > 0 && sqlite > 0) {
    std::printf("\nJournal: %lld lines before; %lld entries of %d lines posted\n", static_cast<long long>(Rows()),
                static_cast<long long>(Entries()), kLinesPerEntry);
    // Both benchmarks use milliseconds, so the ratio has no unit. Above 1 means posting beat
    // SQLite.
    std::printf("Posting: SQLite time / posting time %6.2f   (goal >= 1)\n", sqlite / ours);
  }
  std::filesystem::remove_all(Folder());
  return 0;
}
