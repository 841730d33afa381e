// The DBF engine beside SQLite on the same journal lines.
//
//   appends:   N journal lines appended through the engine (exclusive use, as a
//              rebuild or a work table) vs. inserts in one SQLite transaction
//              with a prepared statement;
//   full pass: DEBE and HABER summed per CODCTA through the engine's read
//              interface vs. SQLite's GROUP BY over the same table, and a floor:
//              a plain loop over the file's bytes doing the same sums.
//
// TOLMO_BENCH_ROWS sets N (1,000,000 by default). The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/dbf.h"

using namespace tolmo::storage;

namespace {

// The set-up must not fail half-way: a refused write stops the benchmark.
void OrAbort(const tolmo::storage::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    std::abort();
  }
}


struct Line {
  int nasi, apu, codcta;
  DbfDate fecha;
  std::string nomapu;
  int64_t debe_m, haber_m;  // millionths
};

int64_t Rows() {
  const char* e = std::getenv("TOLMO_BENCH_ROWS");
  return e ? std::atoll(e) : 1000000;
}

const std::vector<Line>& Data() {
  static std::vector<Line> lines = [] {
    std::vector<Line> v;
    const int64_t n = Rows();
    v.reserve(static_cast<size_t>(n));
    std::mt19937_64 rng(42);
    for (int64_t i = 0; i < n; ++i) {
      Line l;
      l.nasi = static_cast<int>(i / 4 + 1);
      l.apu = static_cast<int>(i % 4 + 1);
      l.codcta = 40000000 + static_cast<int>(rng() % 5000) * 1000 + 1;
      l.fecha = {2024, static_cast<int>(1 + (i * 12) / n), static_cast<int>(1 + rng() % 28)};
      l.nomapu = "Factura n. " + std::to_string(i % 100000);
      int64_t amount = static_cast<int64_t>(rng() % 10000000) * 1000;  // up to 10,000.000
      if (i % 2) { l.debe_m = amount; l.haber_m = 0; } else { l.debe_m = 0; l.haber_m = amount; }
      v.push_back(std::move(l));
    }
    return v;
  }();
  return lines;
}

const std::vector<FieldSpec> kApuntes = {
    {"NASI", 'N', 6, 0},   {"APU", 'N', 3, 0},    {"FECHA", 'D', 8, 0},  {"CODCTA", 'N', 8, 0},
    {"NOMAPU", 'C', 40, 0}, {"DEBE", 'N', 14, 3}, {"HABER", 'N', 14, 3}, {"SALDO", 'N', 14, 3},
    {"NEMP", 'N', 3, 0},   {"ASIENTO", 'C', 10, 0}, {"BANDERA", 'C', 15, 0}};

std::filesystem::path Folder() {
  static std::filesystem::path dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "tolmo-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return std::filesystem::path(t);
  }();
  return dir;
}

void AppendAll(const std::string& path) {
  std::filesystem::remove(path);
  if (!DbfTable::Create(path, kApuntes).ok()) std::abort();
  std::unique_ptr<DbfTable> t;
  if (!DbfTable::Open(path, OpenMode::kExclusive, &t).ok()) std::abort();
  for (const Line& l : Data()) {
    OrAbort(t->Append());
    OrAbort(t->SetNumber(0, Decimal::FromInt(l.nasi)));
    OrAbort(t->SetNumber(1, Decimal::FromInt(l.apu)));
    OrAbort(t->SetDate(2, l.fecha));
    OrAbort(t->SetNumber(3, Decimal::FromInt(l.codcta)));
    OrAbort(t->SetBytes(4, l.nomapu));
    OrAbort(t->SetNumber(5, Decimal::FromMillionths(l.debe_m)));
    OrAbort(t->SetNumber(6, Decimal::FromMillionths(l.haber_m)));
    OrAbort(t->SetNumber(7, Decimal()));
    OrAbort(t->SetNumber(8, Decimal::FromInt(1)));
  }
  if (!t->Commit().ok()) std::abort();
}

std::string DbfPath() { return (Folder() / "APUNTES.DBF").string(); }
std::string DbPath() { return (Folder() / "apuntes.sqlite").string(); }

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

void InsertAll(const std::string& path) {
  std::filesystem::remove(path);
  sqlite3* db;
  Check(sqlite3_open(path.c_str(), &db), db);
  Check(sqlite3_exec(db,
                     "CREATE TABLE apuntes(nasi INTEGER, apu INTEGER, fecha TEXT, codcta INTEGER,"
                     " nomapu TEXT, debe INTEGER, haber INTEGER, saldo INTEGER, nemp INTEGER,"
                     " asiento TEXT, bandera TEXT)",
                     nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st;
  Check(sqlite3_prepare_v2(db, "INSERT INTO apuntes VALUES(?,?,?,?,?,?,?,0,1,'','')", -1, &st, nullptr), db);
  for (const Line& l : Data()) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", l.fecha.year, l.fecha.month, l.fecha.day);
    sqlite3_bind_int(st, 1, l.nasi);
    sqlite3_bind_int(st, 2, l.apu);
    sqlite3_bind_text(st, 3, date, 8, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, l.codcta);
    sqlite3_bind_text(st, 5, l.nomapu.data(), static_cast<int>(l.nomapu.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 6, l.debe_m / 1000);  // amounts as exact thousandths
    sqlite3_bind_int64(st, 7, l.haber_m / 1000);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

void BM_Append_Dbf(benchmark::State& state) {
  Data();
  for (auto _ : state) AppendAll(DbfPath());
  state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_Append_Sqlite(benchmark::State& state) {
  Data();
  for (auto _ : state) InsertAll(DbPath());
  state.SetItemsProcessed(state.iterations() * Rows());
}

struct Sums { int64_t debe = 0, haber = 0; };

void BM_FullPass_Dbf(benchmark::State& state) {
  if (!std::filesystem::exists(DbfPath())) AppendAll(DbfPath());
  for (auto _ : state) {
    std::unique_ptr<DbfTable> t;
    if (!DbfTable::Open(DbfPath(), OpenMode::kShared, &t).ok()) std::abort();
    std::unordered_map<int64_t, Sums> sums;
    const int cod = t->FieldIndex("CODCTA"), debe = t->FieldIndex("DEBE"), haber = t->FieldIndex("HABER");
    const uint32_t n = t->RecordCount();
    for (uint32_t r = 1; r <= n; ++r) {
      OrAbort(t->GoTo(r));
      if (t->deleted()) continue;
      Sums& s = sums[t->Number(cod)->IntegerPart()];
      s.debe += t->Number(debe)->millionths();
      s.haber += t->Number(haber)->millionths();
    }
    benchmark::DoNotOptimize(sums.size());
  }
  state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_FullPass_Sqlite(benchmark::State& state) {
  if (!std::filesystem::exists(DbPath())) InsertAll(DbPath());
  sqlite3* db;
  Check(sqlite3_open(DbPath().c_str(), &db), db);
  for (auto _ : state) {
    sqlite3_stmt* st;
    Check(sqlite3_prepare_v2(db, "SELECT codcta, SUM(debe), SUM(haber) FROM apuntes GROUP BY codcta",
                             -1, &st, nullptr), db);
    int64_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++rows;
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * Rows());
}

// The floor: the same sums straight from the file's bytes, no engine at all.
int64_t Digits(const char* p, int width, int decimals_to_skip_point) {
  int64_t v = 0;
  bool neg = false;
  for (int i = 0; i < width; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    else if (c == '-') neg = true;
  }
  (void)decimals_to_skip_point;
  return neg ? -v : v;
}

void BM_FullPass_Floor(benchmark::State& state) {
  if (!std::filesystem::exists(DbfPath())) AppendAll(DbfPath());
  for (auto _ : state) {
    FILE* f = std::fopen(DbfPath().c_str(), "rb");
    unsigned char h[32];
    if (std::fread(h, 1, 32, f) != 32) std::abort();
    const uint32_t n = h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<uint32_t>(h[7]) << 24);
    const int hl = h[8] | (h[9] << 8), rl = h[10] | (h[11] << 8);
    std::fseek(f, hl, SEEK_SET);
    std::vector<char> buf(static_cast<size_t>(rl) * 8192);
    std::unordered_map<int64_t, Sums> sums;
    uint32_t done = 0;
    while (done < n) {
      size_t want = std::min<size_t>(8192, n - done);
      size_t got = std::fread(buf.data(), static_cast<size_t>(rl), want, f);
      if (got == 0) break;
      for (size_t i = 0; i < got; ++i) {
        const char* r = buf.data() + i * static_cast<size_t>(rl);
        if (r[0] == '*') continue;
        Sums& s = sums[Digits(r + 1 + 6 + 3 + 8, 8, 0)];
        s.debe += Digits(r + 1 + 6 + 3 + 8 + 8 + 40, 14, 3);
        s.haber += Digits(r + 1 + 6 + 3 + 8 + 8 + 40 + 14, 14, 3);
      }
      done += static_cast<uint32_t>(got);
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sums.size());
  }
  state.SetItemsProcessed(state.iterations() * Rows());
}

BENCHMARK(BM_Append_Dbf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullPass_Dbf)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FullPass_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FullPass_Floor)->Unit(benchmark::kMillisecond)->MinTime(2);

// Keeps each benchmark's time per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.times;
  auto find = [&](const std::string& prefix) {
    for (auto& [name, time] : t)
      if (name.rfind(prefix, 0) == 0) return time;
    return 0.0;
  };
  auto ratio = [&](const char* label, const char* num, const char* den, const char* goal) {
    double a = find(num), b = find(den);
    if (a > 0 && b > 0) std::printf("%-44s %6.2f   (goal %s)\n", label, a / b, goal);
  };
  std::puts("\nRatios:");
  ratio("appends: SQLite time / engine time", "BM_Append_Sqlite", "BM_Append_Dbf", ">= 1");
  ratio("full pass: SQLite time / engine time", "BM_FullPass_Sqlite", "BM_FullPass_Dbf", ">= 5");
  ratio("full pass: engine time / raw-bytes floor", "BM_FullPass_Dbf", "BM_FullPass_Floor", "<= 3");
  std::filesystem::remove_all(Folder());
  return 0;
}
