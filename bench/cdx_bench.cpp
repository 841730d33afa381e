// Compound indexes beside SQLite on the same journal lines (APUNTES).
//
//   build:   tag ORDEN2 (STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)) built from the
//            table vs. CREATE INDEX on (codcta, fecha, nasi); the build's peak
//            memory is measured in a process of its own;
//   seeks:   random seeks on ORDEN1 and ORDEN2, each reading its record, in
//            shared use (index lock and change check on every seek) vs. SQLite
//            look-ups each in its own transaction, and in exclusive use vs.
//            look-ups inside one transaction;
//   walk:    every record number in ORDEN2 order, exclusive and shared (one
//            lock and change check per page), vs. SQLite's ordered SELECT of
//            the row ids;
//   appends: new lines appended with both tags kept up to date vs. inserts into
//            the table with both indexes, each as one batch;
//   reindex: both tags rebuilt from the table (as quelvora-dbf reindex does)
//            vs. SQLite's two CREATE INDEX; its peak memory is measured in a
//            process of its own and must stay bounded whatever the table size;
//   dump:    every record read and formatted as a CSV line in ORDEN2 order
//            (quelvora-dbf dump --tag) vs. in record order (a plain dump).
//
// TOLMO_BENCH_ROWS sets the table size (1,000,000 by default); seeks and
// appends are 100,000 or the table size when smaller. The ratios are printed
// at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/cdx.h"
#include "storage/cursor.h"
#include "storage/dbf.h"

using namespace tolmo::storage;
namespace fs = std::filesystem;

namespace {

struct Line {
  int nasi, apu, codcta;
  DbfDate fecha;
  int64_t debe_m, haber_m;  // millionths
};

int64_t Rows() {
  const char* e = std::getenv("TOLMO_BENCH_ROWS");
  return e ? std::max<int64_t>(100, std::atoll(e)) : 1000000;
}

int64_t Ops() { return std::min<int64_t>(100000, Rows()); }

// Journal lines: four per entry, ~5,000 accounts, dates through one year.
Line MakeLine(int64_t i, int64_t n, std::mt19937_64& rng) {
  Line l;
  l.nasi = static_cast<int>(i / 4 + 1);
  l.apu = static_cast<int>(i % 4 + 1);
  l.codcta = 40000000 + static_cast<int>(rng() % 5000) * 1000 + 1;
  l.fecha = {2024, static_cast<int>(1 + (i * 12) / n), static_cast<int>(1 + rng() % 28)};
  int64_t amount = static_cast<int64_t>(rng() % 10000000) * 1000;
  l.debe_m = i % 2 ? amount : 0;
  l.haber_m = i % 2 ? 0 : amount;
  return l;
}

const std::vector<Line>& Data() {
  static std::vector<Line> lines = [] {
    const int64_t n = Rows();
    std::vector<Line> v;
    v.reserve(static_cast<size_t>(n));
    std::mt19937_64 rng(42);
    for (int64_t i = 0; i < n; ++i) v.push_back(MakeLine(i, n, rng));
    return v;
  }();
  return lines;
}

// Lines appended by the append benchmark: entries after the last one.
const std::vector<Line>& NewLines() {
  static std::vector<Line> lines = [] {
    std::vector<Line> v;
    std::mt19937_64 rng(7);
    const int64_t n = Ops();
    for (int64_t i = 0; i < n; ++i) {
      Line l = MakeLine(i, n, rng);
      l.nasi += static_cast<int>(Rows() / 4 + 1);
      v.push_back(l);
    }
    return v;
  }();
  return lines;
}

const std::vector<FieldSpec> kApuntes = {
    {"NASI", 'N', 6, 0},    {"APU", 'N', 3, 0},     {"FECHA", 'D', 8, 0},  {"CODCTA", 'N', 8, 0},
    {"NOMAPU", 'C', 40, 0}, {"DEBE", 'N', 14, 3},   {"HABER", 'N', 14, 3}, {"SALDO", 'N', 14, 3},
    {"NEMP", 'N', 3, 0},    {"ASIENTO", 'C', 10, 0}, {"BANDERA", 'C', 15, 0}};
const TagDefinition kOrden1{"ORDEN1", "NASI"};
const TagDefinition kOrden2{"ORDEN2", "STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)"};

void Die(const char* what, const Status& s) {
  std::fprintf(stderr, "%s: %s\n", what, s.message().c_str());
  std::abort();
}

void Must(const Status& s, const char* what) {
  if (!s.ok()) Die(what, s);
}

fs::path Folder() {
  static fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "tolmo-cdx-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return fs::path(t);
  }();
  return dir;
}

std::string DbfPath() { return (Folder() / "APUNTES.DBF").string(); }
std::string CdxPath() { return (Folder() / "APUNTES.CDX").string(); }
std::string BuildCdxPath() { return (Folder() / "ORDEN2.CDX").string(); }
std::string DbPath() { return (Folder() / "apuntes.sqlite").string(); }

void Assign(DbfTable& t, const Line& l) {
  Must(t.SetNumber(0, Decimal::FromInt(l.nasi)), "NASI");
  Must(t.SetNumber(1, Decimal::FromInt(l.apu)), "APU");
  Must(t.SetDate(2, l.fecha), "FECHA");
  Must(t.SetNumber(3, Decimal::FromInt(l.codcta)), "CODCTA");
  Must(t.SetBytes(4, "Factura n. " + std::to_string(l.nasi)), "NOMAPU");
  Must(t.SetNumber(5, Decimal::FromMillionths(l.debe_m)), "DEBE");
  Must(t.SetNumber(6, Decimal::FromMillionths(l.haber_m)), "HABER");
  Must(t.SetNumber(8, Decimal::FromInt(1)), "NEMP");
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

sqlite3* OpenDb() {
  sqlite3* db;
  Check(sqlite3_open(DbPath().c_str(), &db), db);
  // A page cache as large as the one the index engine keeps.
  Check(sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr), db);
  return db;
}

void Exec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st;
  Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
  return st;
}

void BindLine(sqlite3_stmt* st, const Line& l) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", l.fecha.year, l.fecha.month, l.fecha.day);
  std::string nom = "Factura n. " + std::to_string(l.nasi);
  sqlite3_bind_int(st, 1, l.nasi);
  sqlite3_bind_int(st, 2, l.apu);
  sqlite3_bind_text(st, 3, date, 8, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 4, l.codcta);
  sqlite3_bind_text(st, 5, nom.data(), static_cast<int>(nom.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 6, l.debe_m / 1000);
  sqlite3_bind_int64(st, 7, l.haber_m / 1000);
}

const char* kInsert = "INSERT INTO apuntes VALUES(?,?,?,?,?,?,?,0,1,'','')";

// The same table in both engines, without indexes.
void MakeTables() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!DbfTable::Create(DbfPath(), kApuntes, true).ok()) std::abort();
  {
    std::unique_ptr<DbfTable> t;
    Status s = DbfTable::Open(DbfPath(), OpenMode::kExclusive, &t);
    if (!s.ok()) Die("open", s);
    for (const Line& l : Data()) {
      Must(t->Append(), "append");
      Assign(*t, l);
    }
    if (!(s = t->Commit()).ok()) Die("commit", s);
  }
  sqlite3* db = OpenDb();
  Exec(db,
       "CREATE TABLE apuntes(nasi INTEGER, apu INTEGER, fecha TEXT, codcta INTEGER,"
       " nomapu TEXT, debe INTEGER, haber INTEGER, saldo INTEGER, nemp INTEGER,"
       " asiento TEXT, bandera TEXT)");
  Exec(db, "BEGIN");
  sqlite3_stmt* st = Prepare(db, kInsert);
  for (const Line& l : Data()) {
    BindLine(st, l);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Both tags and both indexes, for the seek, walk and append benchmarks.
void MakeIndexes() {
  static bool done = false;
  if (done) return;
  done = true;
  MakeTables();
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(DbfPath(), OpenMode::kExclusive, &c);
  if (s.ok()) s = c->CreateIndex(CdxPath(), {kOrden1, kOrden2});
  if (s.ok()) s = c->Close();
  if (!s.ok()) Die("index", s);
  sqlite3* db = OpenDb();
  Exec(db, "CREATE INDEX IF NOT EXISTS i1 ON apuntes(nasi)");
  Exec(db, "CREATE INDEX IF NOT EXISTS i2 ON apuntes(codcta, fecha, nasi)");
  sqlite3_close(db);
}

void BuildOrden2() {
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(DbfPath(), OpenMode::kExclusive, &c);
  if (s.ok()) s = c->CreateIndex(BuildCdxPath(), {kOrden2});
  if (s.ok()) s = c->Close();
  if (!s.ok()) Die("build", s);
}

// ---------------------------------------------------------------------------

void BM_Build_Cdx(benchmark::State& state) {
  MakeTables();
  for (auto _ : state) BuildOrden2();
  state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_Build_Sqlite(benchmark::State& state) {
  MakeTables();
  sqlite3* db = OpenDb();
  for (auto _ : state) {
    Exec(db, "CREATE INDEX ib ON apuntes(codcta, fecha, nasi)");
    state.PauseTiming();
    Exec(db, "DROP INDEX ib");
    state.ResumeTiming();
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * Rows());
}

// Keys of random existing lines, the same for both engines.
struct Probe {
  int nasi;
  std::string orden2;  // STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)
  const Line* line;
};

const std::vector<Probe>& Probes() {
  static std::vector<Probe> probes = [] {
    std::vector<Probe> v;
    std::mt19937_64 rng(99);
    for (int64_t i = 0; i < Ops(); ++i) {
      const Line& l = Data()[rng() % Data().size()];
      char buf[32];
      std::snprintf(buf, sizeof buf, "%8d%04d%02d%02d%6d", l.codcta, l.fecha.year, l.fecha.month,
                    l.fecha.day, l.nasi);
      v.push_back({l.nasi, buf, &l});
    }
    return v;
  }();
  return probes;
}

void SeekCdx(benchmark::State& state, OpenMode mode, int order) {
  MakeIndexes();
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(DbfPath(), mode, &c);
  if (s.ok()) s = c->AttachIndex(CdxPath());
  if (s.ok()) s = c->SetOrder(order);
  if (!s.ok()) Die("seek open", s);
  std::vector<std::string> keys;
  for (const Probe& p : Probes()) keys.push_back(order == 1 ? NumericKey(p.nasi) : p.orden2);
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& k : keys) {
      Must(c->Seek(k), "seek");
      found += c->found();
      benchmark::DoNotOptimize(c->table().record().data());
    }
  }
  if (found != static_cast<int64_t>(keys.size() * state.iterations())) std::abort();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void SeekSqlite(benchmark::State& state, bool one_transaction, int order) {
  MakeIndexes();
  sqlite3* db = OpenDb();
  sqlite3_stmt* st = Prepare(db, order == 1 ? "SELECT * FROM apuntes WHERE nasi=? LIMIT 1"
                                            : "SELECT * FROM apuntes WHERE codcta=? AND fecha=? "
                                              "AND nasi=? LIMIT 1");
  int64_t found = 0;
  for (auto _ : state) {
    if (one_transaction) Exec(db, "BEGIN");
    for (const Probe& p : Probes()) {
      if (order == 1) {
        sqlite3_bind_int(st, 1, p.nasi);
      } else {
        sqlite3_bind_int(st, 1, p.line->codcta);
        sqlite3_bind_text(st, 2, p.orden2.data() + 8, 8, SQLITE_STATIC);
        sqlite3_bind_int(st, 3, p.nasi);
      }
      if (sqlite3_step(st) == SQLITE_ROW) {
        ++found;
        benchmark::DoNotOptimize(sqlite3_column_int(st, 3));
      }
      sqlite3_reset(st);
    }
    if (one_transaction) Exec(db, "COMMIT");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (found != static_cast<int64_t>(Probes().size() * state.iterations())) std::abort();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Probes().size()));
}

void BM_Seek1_Cdx_Shared(benchmark::State& s) { SeekCdx(s, OpenMode::kShared, 1); }
void BM_Seek1_Sqlite_EachTxn(benchmark::State& s) { SeekSqlite(s, false, 1); }
void BM_Seek2_Cdx_Shared(benchmark::State& s) { SeekCdx(s, OpenMode::kShared, 2); }
void BM_Seek2_Sqlite_EachTxn(benchmark::State& s) { SeekSqlite(s, false, 2); }
void BM_Seek1_Cdx_Exclusive(benchmark::State& s) { SeekCdx(s, OpenMode::kExclusive, 1); }
void BM_Seek1_Sqlite_OneTxn(benchmark::State& s) { SeekSqlite(s, true, 1); }
void BM_Seek2_Cdx_Exclusive(benchmark::State& s) { SeekCdx(s, OpenMode::kExclusive, 2); }
void BM_Seek2_Sqlite_OneTxn(benchmark::State& s) { SeekSqlite(s, true, 2); }

void WalkCdx(benchmark::State& state, OpenMode mode) {
  MakeIndexes();
  std::unique_ptr<CdxFile> bag;
  Status s = CdxFile::Open(CdxPath(), mode, &bag);
  if (!s.ok()) Die("walk open", s);
  const int tag = bag->FindTag("ORDEN2");
  for (auto _ : state) {
    uint64_t sum = 0, n = 0;
    s = bag->Scan(tag, [&](std::string_view, uint32_t recno) {
      sum += recno;
      ++n;
      return true;
    });
    if (!s.ok() || n != static_cast<uint64_t>(Rows())) Die("walk", s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_Walk_Cdx_Exclusive(benchmark::State& s) { WalkCdx(s, OpenMode::kExclusive); }
void BM_Walk_Cdx_Shared(benchmark::State& s) { WalkCdx(s, OpenMode::kShared); }

void BM_Walk_Sqlite(benchmark::State& state) {
  MakeIndexes();
  sqlite3* db = OpenDb();
  sqlite3_stmt* st = Prepare(db, "SELECT rowid FROM apuntes ORDER BY codcta, fecha, nasi");
  for (auto _ : state) {
    uint64_t sum = 0, n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += static_cast<uint64_t>(sqlite3_column_int64(st, 0));
      ++n;
    }
    sqlite3_reset(st);
    if (n != static_cast<uint64_t>(Rows())) std::abort();
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * Rows());
}

// Appends go to copies, so every iteration starts from the same files.
void BM_Append_Cdx(benchmark::State& state) {
  MakeIndexes();
  const std::string dbf = (Folder() / "COPIA.DBF").string(), cdx = (Folder() / "COPIA.CDX").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(DbfPath(), dbf, fs::copy_options::overwrite_existing);
    fs::copy_file(CdxPath(), cdx, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    std::unique_ptr<Cursor> c;
    Status s = Cursor::Open(dbf, OpenMode::kExclusive, &c);
    if (s.ok()) s = c->AttachIndex(cdx);
    if (!s.ok()) Die("append open", s);
    for (const Line& l : NewLines()) {
      Must(c->Append(), "append");
      Assign(c->table(), l);
    }
    if (!(s = c->Close()).ok()) Die("append close", s);
  }
  state.SetItemsProcessed(state.iterations() * Ops());
}

void BM_Append_Sqlite(benchmark::State& state) {
  MakeIndexes();
  const std::string copy = (Folder() / "copia.sqlite").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(DbPath(), copy, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    sqlite3* db;
    Check(sqlite3_open(copy.c_str(), &db), db);
    Exec(db, "PRAGMA cache_size=-65536");
    Exec(db, "BEGIN");
    sqlite3_stmt* st = Prepare(db, kInsert);
    for (const Line& l : NewLines()) {
      BindLine(st, l);
      Check(sqlite3_step(st), db);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec(db, "COMMIT");
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * Ops());
}

// Both tags of a copy of the table rebuilt, as quelvora-dbf reindex does.
std::string ReindexDbfPath() { return (Folder() / "REINDEX.DBF").string(); }

void Reindex(const std::string& dbf) {
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(dbf, OpenMode::kExclusive, &c);
  if (s.ok()) s = c->AttachIndex(dbf.substr(0, dbf.size() - 3) + "CDX");
  if (s.ok()) s = c->Reindex();
  if (s.ok()) s = c->Close();
  if (!s.ok()) Die("reindex", s);
}

void MakeReindexCopy() {
  static bool done = false;
  if (done) return;
  done = true;
  MakeIndexes();
  fs::copy_file(DbfPath(), ReindexDbfPath(), fs::copy_options::overwrite_existing);
  fs::copy_file(CdxPath(), (Folder() / "REINDEX.CDX"), fs::copy_options::overwrite_existing);
}

void BM_Reindex_Cdx(benchmark::State& state) {
  MakeReindexCopy();
  for (auto _ : state) Reindex(ReindexDbfPath());
  state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_Reindex_Sqlite(benchmark::State& state) {
  MakeTables();
  sqlite3* db = OpenDb();
  for (auto _ : state) {
    Exec(db, "CREATE INDEX ra ON apuntes(nasi)");
    Exec(db, "CREATE INDEX rb ON apuntes(codcta, fecha, nasi)");
    state.PauseTiming();
    Exec(db, "DROP INDEX ra");
    Exec(db, "DROP INDEX rb");
    state.ResumeTiming();
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * Rows());
}

// A record as the dump shows it: each field's value, comma-separated.
size_t FormatLine(const DbfTable& t, std::string* line) {
  line->clear();
  for (size_t i = 0; i < t.fields().size(); ++i) {
    const int f = static_cast<int>(i);
    if (i) line->push_back(',');
    switch (t.fields()[i].type) {
      case 'N': {
        auto v = t.Number(f);
        if (v) *line += v->ToString(t.fields()[i].decimals);
        break;
      }
      case 'D': {
        auto d = t.Date(f);
        if (d) *line += FormatDbfDate(*d);
        break;
      }
      default: *line += t.Text(f);
    }
  }
  return line->size();
}

void BM_Dump_Plain(benchmark::State& state) {
  MakeIndexes();
  std::unique_ptr<DbfTable> t;
  Status s = DbfTable::Open(DbfPath(), OpenMode::kReadOnly, &t);
  if (!s.ok()) Die("dump open", s);
  std::string line;
  for (auto _ : state) {
    uint64_t bytes = 0;
    const uint32_t n = t->RecordCount();
    for (uint32_t r = 1; r <= n; ++r) {
      if (!(s = t->GoTo(r)).ok()) Die("dump", s);
      if (!t->deleted()) bytes += FormatLine(*t, &line);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_Dump_Orden2(benchmark::State& state) {
  MakeIndexes();
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(DbfPath(), OpenMode::kReadOnly, &c);
  if (s.ok()) s = c->AttachIndex(CdxPath());
  if (s.ok()) s = c->SetOrder(2);
  if (!s.ok()) Die("dump open", s);
  std::string line;
  for (auto _ : state) {
    uint64_t bytes = 0, n = 0;
    s = c->ScanInOrder([&] {
      bytes += FormatLine(c->table(), &line);
      ++n;
      return true;
    });
    if (!s.ok() || n != static_cast<uint64_t>(Rows())) Die("dump", s);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * Rows());
}

BENCHMARK(BM_Build_Cdx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Build_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek1_Cdx_Shared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek1_Sqlite_EachTxn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek2_Cdx_Shared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek2_Sqlite_EachTxn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek1_Cdx_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek1_Sqlite_OneTxn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek2_Cdx_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek2_Sqlite_OneTxn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Walk_Cdx_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Walk_Cdx_Shared)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Walk_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Append_Cdx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reindex_Cdx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reindex_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Dump_Plain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Dump_Orden2)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each benchmark's times per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      cpu_times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, cpu_times;
};

// The peak resident memory of this process image (VmHWM; unlike the rusage
// figure it does not count the memory of the process it was forked from).
double PeakMegabytesOfSelf() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  double kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
  std::fclose(f);
  return kb / 1024.0;
}

// Peak memory of building ORDEN2 (or, with `reindex`, of rebuilding both
// tags), in a process of its own so nothing else this program holds is
// counted. Returns megabytes, or -1.
double BuildPeakMegabytes(const char* self, bool reindex = false) {
  MakeTables();
  if (reindex) MakeReindexCopy();
  std::string cmd = std::string("'") + self + "' " +
                    (reindex ? "--reindex '" + ReindexDbfPath() + "' -"
                             : "--build-orden2 '" + DbfPath() + "' '" + BuildCdxPath() + "'");
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  double mb = -1;
  if (std::fscanf(p, "%lf", &mb) != 1) mb = -1;
  if (::pclose(p) != 0) return -1;
  return mb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--build-orden2") == 0) {
    std::unique_ptr<Cursor> c;
    Status s = Cursor::Open(argv[2], OpenMode::kExclusive, &c);
    if (s.ok()) s = c->CreateIndex(argv[3], {kOrden2});
    if (s.ok()) s = c->Close();
    if (!s.ok()) return 1;
    std::printf("%.1f\n", PeakMegabytesOfSelf());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--reindex") == 0) {
    Reindex(argv[2]);
    std::printf("%.1f\n", PeakMegabytesOfSelf());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--make-apuntes") == 0) {
    // The benchmark's APUNTES with both tags, left in folder argv[2] for
    // timing the tools on it (quelvora-dbf reindex, dump).
    fs::path to(argv[2]);
    fs::create_directories(to);
    MakeIndexes();
    fs::copy_file(DbfPath(), to / "APUNTES.DBF", fs::copy_options::overwrite_existing);
    fs::copy_file(CdxPath(), to / "APUNTES.CDX", fs::copy_options::overwrite_existing);
    fs::remove_all(Folder());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto find_in = [&](const std::map<std::string, double>& t, const std::string& name) {
    for (auto& [n, time] : t)
      if (n.rfind(name, 0) == 0 && (n.size() == name.size() || n[name.size()] == '/')) return time;
    return 0.0;
  };
  auto find = [&](const std::string& name) { return find_in(reporter.times, name); };
  // Wall-clock ratio (the goal) and, beside it, the same ratio of CPU time,
  // which a machine busy with other work disturbs less.
  auto ratio = [&](const char* label, const char* num, const char* den, const char* goal) {
    double a = find(num), b = find(den);
    double ca = find_in(reporter.cpu_times, num), cb = find_in(reporter.cpu_times, den);
    if (a > 0 && b > 0 && cb > 0)
      std::printf("%-58s %7.2f   (goal %s; CPU time %.2f)\n", label, a / b, goal, ca / cb);
  };
  std::printf("\nRatios (%lld rows, %lld seeks/appends):\n", static_cast<long long>(Rows()),
              static_cast<long long>(Ops()));
  ratio("build ORDEN2: SQLite time / engine time", "BM_Build_Sqlite", "BM_Build_Cdx", ">= 2");
  ratio("seeks ORDEN1, shared: SQLite (own txn each) / engine", "BM_Seek1_Sqlite_EachTxn",
        "BM_Seek1_Cdx_Shared", ">= 2");
  ratio("seeks ORDEN2, shared: SQLite (own txn each) / engine", "BM_Seek2_Sqlite_EachTxn",
        "BM_Seek2_Cdx_Shared", ">= 2");
  ratio("seeks ORDEN1, exclusive: SQLite (one txn) / engine", "BM_Seek1_Sqlite_OneTxn",
        "BM_Seek1_Cdx_Exclusive", ">= 2");
  ratio("seeks ORDEN2, exclusive: SQLite (one txn) / engine", "BM_Seek2_Sqlite_OneTxn",
        "BM_Seek2_Cdx_Exclusive", ">= 2");
  ratio("walk ORDEN2, exclusive: SQLite / engine", "BM_Walk_Sqlite", "BM_Walk_Cdx_Exclusive", ">= 1");
  ratio("walk ORDEN2: engine shared / engine exclusive", "BM_Walk_Cdx_Shared", "BM_Walk_Cdx_Exclusive",
        "<= 3");
  ratio("appends, both tags: SQLite / engine", "BM_Append_Sqlite", "BM_Append_Cdx", ">= 1");
  ratio("reindex, both tags: SQLite (two CREATE INDEX) / engine", "BM_Reindex_Sqlite", "BM_Reindex_Cdx",
        ">= 2");
  ratio("dump in ORDEN2 order / plain dump", "BM_Dump_Orden2", "BM_Dump_Plain", "<= 2");
  if (find("BM_Reindex_Cdx") > 0)
    std::printf("%-58s %7.1f   (goal <= 64)\n", "reindex, both tags: peak memory, MB",
                BuildPeakMegabytes(argv[0], true));
  if (find("BM_Build_Cdx") > 0)
    std::printf("%-58s %7.1f   (goal <= 64)\n", "build ORDEN2: peak memory, MB", BuildPeakMegabytes(argv[0]));
  fs::remove_all(Folder());
  return 0;
}
