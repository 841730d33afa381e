// Several processes appending to one table and its bag at once, with a
// reader walking the tags meanwhile: every tag ends complete and in order.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "storage/cursor.h"
#include "support/test_support.h"

namespace tolmo::storage {
namespace {

using tolmo::test::TempFolder;

constexpr int kWriters = 4;
constexpr int kAppendsEach = 120;

// Children open their files, say so, and wait until all have: then they work
// at the same time.
int g_ready[2], g_go[2];

void ReadyAndWait() {
  char b = 1;
  if (::write(g_ready[1], &b, 1) != 1) ::_exit(30);
  while (::read(g_go[0], &b, 1) > 0) {
  }
}

// Child: appends its records one at a time, as the program does (append,
// assign, write under the record lock). Returns the exit status.
int Writer(const std::string& folder, int id) {
  std::unique_ptr<Cursor> c;
  Status o = Cursor::Open(folder + "/APUNTES.DBF", OpenMode::kShared, &c);
  if (!o.ok()) {
    std::fprintf(stderr, "writer %d: %s\n", id, o.message().c_str());
    return 10;
  }
  if (!c->AttachIndex(folder + "/APUNTES.CDX").ok()) return 11;
  ReadyAndWait();
  DbfTable& t = c->table();
  const int nasi = t.FieldIndex("NASI"), codcta = t.FieldIndex("CODCTA"), fecha = t.FieldIndex("FECHA");
  for (int i = 0; i < kAppendsEach; ++i) {
    Status s = c->Append();
    for (int attempt = 0; !s.ok() && s.kind() == ErrorKind::kLockViolation && attempt < 50; ++attempt) {
      ::usleep(2000);
      s = c->Append();
    }
    if (!s.ok()) return 12;
    if (!t.SetNumber(nasi, Decimal::FromInt(id * 1000 + i)).ok()) return 13;
    if (!t.SetNumber(codcta, Decimal::FromInt(43000000 + (i * 7 + id) % 50)).ok()) return 13;
    if (!t.SetDate(fecha, DbfDate{2024, 1 + i % 12, 1 + id}).ok()) return 13;
    if (!t.Unlock().ok()) return 14;
    if (!t.Commit().ok()) return 14;
  }
  return c->Close().ok() ? 0 : 15;
}

// Child: walks ORDEN2 over and over while the writers work, by pages and by
// single steps; every walk must be in key order.
int Reader(const std::string& folder) {
  std::unique_ptr<Cursor> c;
  if (!Cursor::Open(folder + "/APUNTES.DBF", OpenMode::kShared, &c).ok()) return 20;
  if (!c->AttachIndex(folder + "/APUNTES.CDX").ok()) return 21;
  if (!c->SetOrder(2).ok()) return 22;
  ReadyAndWait();
  for (int round = 0; round < 30; ++round) {
    std::pair<std::string, uint32_t> prev;
    bool ordered = true;
    Status s = c->index()->Scan(1, [&](std::string_view key, uint32_t recno) {
      std::pair<std::string, uint32_t> here(std::string(key), recno);
      ordered = ordered && prev < here;  // digits and blanks: byte order is key order
      prev = here;
      return true;
    });
    if (!s.ok()) return 23;
    if (!ordered) return 24;
    if (!c->GoTop().ok()) return 25;
    while (!c->eof())
      if (!c->Skip().ok()) return 26;
  }
  return 0;
}

TEST(CdxProcesses, ConcurrentAppendsLeaveEveryTagComplete) {
  TempFolder dir;
  const std::string folder = dir.path().string();
  {
    ASSERT_TRUE(DbfTable::Create(folder + "/APUNTES.DBF",
                                 {{"NASI", 'N', 6, 0}, {"FECHA", 'D', 8, 0}, {"CODCTA", 'N', 8, 0}})
                    .ok());
    std::unique_ptr<Cursor> c;
    ASSERT_TRUE(Cursor::Open(folder + "/APUNTES.DBF", OpenMode::kExclusive, &c).ok());
    ASSERT_TRUE(c->CreateIndex(folder + "/APUNTES.CDX",
                               {{"ORDEN1", "NASI"}, {"ORDEN2", "STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)"}})
                    .ok());
  }
  ASSERT_EQ(::pipe(g_ready), 0);
  ASSERT_EQ(::pipe(g_go), 0);
  std::vector<pid_t> children;
  for (int id = 0; id <= kWriters; ++id) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(g_go[1]);
      ::_exit(id == kWriters ? Reader(folder) : Writer(folder, id + 1));
    }
    children.push_back(pid);
  }
  ::close(g_go[0]);
  ::close(g_ready[1]);
  char b;
  for (size_t n = 0; n < children.size() && ::read(g_ready[0], &b, 1) == 1;) ++n;
  ::close(g_go[1]);  // go
  ::close(g_ready[0]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "child " << pid;
  }

  std::unique_ptr<Cursor> c;
  ASSERT_TRUE(Cursor::Open(folder + "/APUNTES.DBF", OpenMode::kShared, &c).ok());
  ASSERT_TRUE(c->AttachIndex(folder + "/APUNTES.CDX").ok());
  EXPECT_EQ(c->table().RecordCount(), static_cast<uint32_t>(kWriters * kAppendsEach));
  std::vector<std::string> problems;
  ASSERT_TRUE(c->VerifyIndex(&problems).ok());
  EXPECT_TRUE(problems.empty()) << problems.front();
  std::set<int64_t> seen;
  const int nasi = c->table().FieldIndex("NASI");
  ASSERT_TRUE(c->GoTop().ok());
  while (!c->eof()) {
    seen.insert(c->table().Number(nasi)->IntegerPart());
    ASSERT_TRUE(c->Skip().ok());
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kAppendsEach));
}

// A scan in shared use reads a run of leaves per lock: a change another
// copy commits while the scan is under way shows from the next run on, and
// no key it moved or added is missed or given in its old place there.
TEST(CdxProcesses, AScanSeesAnotherCopysCommitFromTheNextRunOfLeaves) {
  TempFolder dir;
  const std::string folder = dir.path().string();
  constexpr int kRecords = 30000;  // some 200 leaves of ORDEN1: several runs
  {
    ASSERT_TRUE(DbfTable::Create(folder + "/APUNTES.DBF", {{"NASI", 'N', 6, 0}}).ok());
    std::unique_ptr<Cursor> c;
    ASSERT_TRUE(Cursor::Open(folder + "/APUNTES.DBF", OpenMode::kExclusive, &c).ok());
    for (int i = 1; i <= kRecords; ++i) {
      ASSERT_TRUE(c->table().Append().ok());
      ASSERT_TRUE(c->table().SetNumber(0, Decimal::FromInt(i * 2)).ok());
    }
    ASSERT_TRUE(c->CreateIndex(folder + "/APUNTES.CDX", {{"ORDEN1", "NASI"}}).ok());
  }
  std::unique_ptr<CdxFile> bag;
  ASSERT_TRUE(CdxFile::Open(folder + "/APUNTES.CDX", OpenMode::kShared, &bag).ok());
  bag->SetKeyType(0, KeyType::kNumeric);
  std::vector<uint32_t> order;
  bool changed = false;
  Status s = bag->Scan(0, [&](std::string_view, uint32_t recno) {
    order.push_back(recno);
    if (!changed) {
      changed = true;
      // Another copy: the last record moves between the first two, record
      // 29000 goes last, and a new record comes at the end.
      pid_t pid = ::fork();
      if (pid == 0) {
        std::unique_ptr<Cursor> c;
        if (!Cursor::Open(folder + "/APUNTES.DBF", OpenMode::kShared, &c).ok()) ::_exit(10);
        if (!c->AttachIndex(folder + "/APUNTES.CDX").ok()) ::_exit(11);
        DbfTable& t = c->table();
        auto set = [&](uint32_t r, int v) {
          Status st = c->GoTo(r);
          if (st.ok()) st = t.LockRecord();
          if (st.ok()) st = t.SetNumber(0, Decimal::FromInt(v));
          if (st.ok()) st = t.Unlock();
          if (!st.ok()) std::fprintf(stderr, "%s\n", st.message().c_str());
          return st.ok();
        };
        if (!set(kRecords, 3) || !set(29000, 900000)) ::_exit(12);
        if (!c->Append().ok() || !t.SetNumber(0, Decimal::FromInt(999999)).ok() || !t.Unlock().ok())
          ::_exit(13);
        ::_exit(c->Close().ok() ? 0 : 14);
      }
      int status = 0;
      EXPECT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    return true;
  });
  ASSERT_TRUE(s.ok()) << s.message();
  // The first run was read before the change and ends long before the last
  // record, which moved into it meanwhile: not seen. From the second run on
  // the scan reads the tag as changed.
  std::vector<uint32_t> want;
  for (uint32_t r = 1; r < kRecords; ++r)
    if (r != 29000) want.push_back(r);
  want.push_back(29000);
  want.push_back(kRecords + 1);
  EXPECT_EQ(order, want);
}

}  // namespace
}  // namespace tolmo::storage
