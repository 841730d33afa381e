// What is on disk after the worst moments: a reader beside a writer, a process
// killed half-way through a rebuild or an index update, a disk that fills up,
// a header that counts fewer records than the file holds. Real child
// processes, killed or limited as the program would be.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "storage/cursor.h"
#include "storage/fault_point.h"
#include "support/test_support.h"

namespace tolmo::storage {
namespace {

using test::TempFolder;

// A child process running `body`; its exit status is body's result.
pid_t SpawnChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
    }
    ::_exit(rc);
  }
  return pid;
}

// Exit status, or 100 + the signal that ended the child.
int WaitChild(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Kills the process at the n-th time it passes fault point `g_kill_point`.
const char* g_kill_point = nullptr;
int g_kill_after = 0;
void KillAtPoint(const char* point) {
  if (g_kill_point && std::strcmp(point, g_kill_point) == 0 && --g_kill_after == 0) ::raise(SIGKILL);
}

const std::vector<FieldSpec> kIntegrityJournal = {{"NASI", 'N', 6, 0}, {"CODCTA", 'N', 8, 0}, {"TXT", 'C', 30, 0}};
const std::vector<TagDefinition> kJournalTags = {{"ORDEN1", "NASI"}, {"ORDEN2", "STR(CODCTA,8)+STR(NASI,6)"}};

// A journal-like table of `n` records with both tags.
void MakeJournal(const std::string& dbf, int n) {
  ASSERT_TRUE(DbfTable::Create(dbf, kIntegrityJournal).ok());
  std::unique_ptr<Cursor> c;
  ASSERT_TRUE(Cursor::Open(dbf, OpenMode::kExclusive, &c).ok());
  DbfTable& t = c->table();
  for (int i = 1; i <= n; ++i) {
    ASSERT_TRUE(t.Append().ok());
    ASSERT_TRUE(t.SetNumber(0, Decimal::FromInt(i)).ok());
    ASSERT_TRUE(t.SetNumber(1, Decimal::FromInt(43000000 + i % 37)).ok());
    ASSERT_TRUE(t.SetBytes(2, "line " + std::to_string(i)).ok());
  }
  std::string cdx = dbf.substr(0, dbf.size() - 3) + "CDX";
  ASSERT_TRUE(c->CreateIndex(cdx, kJournalTags).ok());
  ASSERT_TRUE(c->Close().ok());
}

// 200 letters, different for each n.
std::string RandomText(int n) {
  std::mt19937 rng(static_cast<unsigned>(n));
  std::string s(200, ' ');
  for (char& ch : s) ch = static_cast<char>('A' + rng() % 26);
  return s;
}

// Opens table and bag (shared) and lists what VerifyIndex finds.
std::vector<std::string> IndexProblems(const std::string& dbf, int* tags = nullptr) {
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(dbf, OpenMode::kShared, &c);
  if (s.ok()) s = c->AttachIndex(dbf.substr(0, dbf.size() - 3) + "CDX");
  std::vector<std::string> problems;
  if (s.ok()) s = c->VerifyIndex(&problems);
  if (!s.ok()) problems.push_back(s.message());
  if (tags) *tags = c ? c->tag_count() : 0;
  return problems;
}

// A program reading the last key of ORDEN1 without a lock (as the companion
// programs do to number their entries) must never find a key whose record is
// still blank: the record's bytes are written before its keys.
TEST(StorageIntegrity, AReaderInIndexOrderNeverSeesAKeyBeforeItsRecord) {
  TempFolder dir;
  const std::string dbf = dir.file("APUNTES.DBF");
  MakeJournal(dbf, 10);
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  pid_t writer = SpawnChild([&] {
    ::close(done[0]);
    std::unique_ptr<Cursor> c;
    if (!Cursor::Open(dbf, OpenMode::kShared, &c).ok()) return 10;
    if (!c->AttachIndex(dir.file("APUNTES.CDX")).ok()) return 11;
    DbfTable& t = c->table();
    for (int i = 11; i <= 400; ++i) {
      if (!c->Append().ok()) return 12;
      if (!t.SetNumber(0, Decimal::FromInt(i)).ok() || !t.SetNumber(1, Decimal::FromInt(43000001)).ok())
        return 13;
      if (!t.Commit().ok() || !t.Unlock().ok()) return 14;
    }
    return c->Close().ok() ? 0 : 15;
  });
  ::close(done[1]);
  ::fcntl(done[0], F_SETFL, O_NONBLOCK);
  pid_t reader = SpawnChild([&] {
    std::unique_ptr<DbfTable> t;
    std::unique_ptr<CdxFile> bag;
    if (!DbfTable::Open(dbf, OpenMode::kReadOnly, &t).ok()) return 20;
    if (!CdxFile::Open(dir.file("APUNTES.CDX"), OpenMode::kReadOnly, &bag).ok()) return 21;
    bag->SetKeyType(0, KeyType::kNumeric);
    int blank = 0, reads = 0;
    std::string rec;
    char b;
    while (::read(done[0], &b, 1) != 0) {  // until the writer ends
      CdxPosition pos;
      if (!bag->Last(0, &pos).ok()) return 22;
      if (!pos.on_entry() || !t->ReadRecord(pos.recno, &rec).ok()) return 23;
      ++reads;
      if (rec.substr(1, 6).find_first_not_of(' ') == std::string::npos) ++blank;
    }
    std::fprintf(stderr, "reader: %d reads, %d keys of blank records\n", reads, blank);
    return blank == 0 ? 0 : 1;
  });
  ::close(done[0]);
  EXPECT_EQ(WaitChild(writer), 0);
  EXPECT_EQ(WaitChild(reader), 0);
  EXPECT_TRUE(IndexProblems(dbf).empty());
}

// Killed at any point of a rebuild, the table keeps one whole bag: the old
// one until the new one is complete and renamed over it.
TEST(StorageIntegrity, AKillDuringAReindexLeavesOneWholeBag) {
  TempFolder dir;
  const std::string dbf = dir.file("APUNTES.DBF");
  MakeJournal(dbf, 3000);
  const struct {
    const char* point;
    int nth;
  } kPoints[] = {{"cdx-created", 1}, {"cdx-tag-added", 1}, {"cdx-tag-added", 2},
                 {"cdx-before-install", 1}, {"cdx-installed", 1}};
  for (const auto& k : kPoints) {
    SCOPED_TRACE(std::string(k.point) + " #" + std::to_string(k.nth));
    pid_t child = SpawnChild([&] {
      g_kill_point = k.point;
      g_kill_after = k.nth;
      SetFaultPointHandler(KillAtPoint);
      std::unique_ptr<Cursor> c;
      if (!Cursor::Open(dbf, OpenMode::kExclusive, &c).ok()) return 10;
      if (!c->AttachIndex(dir.file("APUNTES.CDX")).ok()) return 11;
      return c->Reindex().ok() ? 0 : 12;
    });
    ASSERT_EQ(WaitChild(child), 100 + SIGKILL);
    int tags = 0;
    std::vector<std::string> problems = IndexProblems(dbf, &tags);
    EXPECT_EQ(tags, 2);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
  // The next rebuild clears what the killed ones left beside the bag.
  {
    std::unique_ptr<Cursor> c;
    ASSERT_TRUE(Cursor::Open(dbf, OpenMode::kExclusive, &c).ok());
    ASSERT_TRUE(c->AttachIndex(dir.file("APUNTES.CDX")).ok());
    ASSERT_TRUE(c->Reindex().ok());
    ASSERT_TRUE(c->Close().ok());
  }
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().filename() == "APUNTES.DBF" || e.path().filename() == "APUNTES.CDX") << e.path();
}

// A process killed while it rewrites index pages in place leaves the bag
// marked half written: every process refuses it, naming the rebuild, until
// it is rebuilt.
TEST(StorageIntegrity, AKillInsideAnIndexUpdateMarksTheBagForEveryProcess) {
  TempFolder dir;
  const std::string dbf = dir.file("APUNTES.DBF");
  MakeJournal(dbf, 500);
  pid_t child = SpawnChild([&] {
    g_kill_point = "cdx-marked";
    g_kill_after = 1;
    SetFaultPointHandler(KillAtPoint);
    std::unique_ptr<Cursor> c;
    if (!Cursor::Open(dbf, OpenMode::kShared, &c).ok()) return 10;
    if (!c->AttachIndex(dir.file("APUNTES.CDX")).ok()) return 11;
    if (!c->Append().ok() || !c->table().SetNumber(0, Decimal::FromInt(501)).ok()) return 12;
    (void)c->Commit();
    return 13;
  });
  ASSERT_EQ(WaitChild(child), 100 + SIGKILL);
  std::unique_ptr<Cursor> c;
  ASSERT_TRUE(Cursor::Open(dbf, OpenMode::kShared, &c).ok());
  Status s = c->AttachIndex(dir.file("APUNTES.CDX"));
  EXPECT_EQ(s.kind(), ErrorKind::kCorrupt);
  EXPECT_NE(s.message().find("half written"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("rebuild"), std::string::npos) << s.message();
  ASSERT_TRUE(c->Close().ok());
  // The record written before its keys is there; rebuilt, all agree again.
  ASSERT_TRUE(Cursor::Open(dbf, OpenMode::kExclusive, &c).ok());
  EXPECT_EQ(c->table().RecordCount(), 501u);
  ASSERT_TRUE(c->CreateIndex(dir.file("APUNTES.CDX"), kJournalTags).ok());
  ASSERT_TRUE(c->Close().ok());
  EXPECT_TRUE(IndexProblems(dbf).empty());
}

// A table with long keys in two tags, so that its bag is larger than the
// table and meets a file-size limit first; returns the bag's size.
off_t MakeLongKeyTable(const std::string& dbf, const std::string& cdx) {
  const std::vector<FieldSpec> fields = {{"ID", 'N', 6, 0}, {"TXT", 'C', 200, 0}};
  EXPECT_TRUE(DbfTable::Create(dbf, fields).ok());
  std::unique_ptr<Cursor> c;
  EXPECT_TRUE(Cursor::Open(dbf, OpenMode::kExclusive, &c).ok());
  for (int i = 1; i <= 300; ++i) {
    EXPECT_TRUE(c->Append().ok());
    EXPECT_TRUE(c->table().SetNumber(0, Decimal::FromInt(i)).ok());
    EXPECT_TRUE(c->table().SetBytes(1, RandomText(i)).ok());
  }
  EXPECT_TRUE(c->CreateIndex(cdx, {{"BYTXT", "TXT"}, {"BYUPPER", "UPPER(TXT)+STR(ID,6)"}}).ok());
  EXPECT_TRUE(c->Close().ok());
  struct stat st;
  EXPECT_EQ(::stat(cdx.c_str(), &st), 0);
  const off_t limit = st.st_size;
  EXPECT_EQ(::stat(dbf.c_str(), &st), 0);
  EXPECT_LT(st.st_size + 50 * 207, limit);
  return limit;
}

// Child: under a file-size limit of `limit` bytes, appends records with long
// keys until a write fails; sends the failure's message through `report`.
int AppendUntilFull(const std::string& dbf, const std::string& cdx, OpenMode mode, off_t limit,
                    int report) {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 10;
  std::unique_ptr<Cursor> c;
  if (!Cursor::Open(dbf, mode, &c).ok()) return 11;
  if (!c->AttachIndex(cdx).ok()) return 12;
  for (int i = 301; i <= 350; ++i) {
    if (!c->Append().ok()) return 13;
    if (!c->table().SetNumber(0, Decimal::FromInt(i)).ok() || !c->table().SetBytes(1, RandomText(i)).ok())
      return 14;
    Status s = c->Commit();
    if (!s.ok()) {
      const std::string m = s.message() + "\n";
      if (::write(report, m.data(), m.size()) < 0) return 15;
      return 0;
    }
  }
  return 16;  // the limit was never met
}

std::string ReadReport(int fd) {
  char buf[1024] = {};
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A full disk (here a file-size limit) met while keys are added in shared
// use: the write fails and says so, the bag is as it was, the table takes
// back the record whose keys could not be stored, and once there is room
// again writing goes on.
TEST(StorageIntegrity, AFullDiskDuringAnIndexUpdateLeavesTheBagAsItWas) {
  TempFolder dir;
  const std::string dbf = dir.file("T.DBF"), cdx = dir.file("T.CDX");
  const off_t limit = MakeLongKeyTable(dbf, cdx);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t child = SpawnChild([&] { return AppendUntilFull(dbf, cdx, OpenMode::kShared, limit, report[1]); });
  ::close(report[1]);
  EXPECT_EQ(WaitChild(child), 0);
  const std::string message = ReadReport(report[0]);
  EXPECT_NE(message.find(cdx), std::string::npos) << message;
  struct stat st;
  ASSERT_EQ(::stat(cdx.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, limit);
  std::vector<std::string> problems = IndexProblems(dbf);
  EXPECT_TRUE(problems.empty()) << problems.front();
  // With room again, the next write goes through.
  std::unique_ptr<Cursor> c;
  ASSERT_TRUE(Cursor::Open(dbf, OpenMode::kShared, &c).ok());
  ASSERT_TRUE(c->AttachIndex(cdx).ok());
  ASSERT_TRUE(c->Append().ok());
  ASSERT_TRUE(c->table().SetNumber(0, Decimal::FromInt(999)).ok());
  ASSERT_TRUE(c->table().Commit().ok());
  ASSERT_TRUE(c->Close().ok());
  problems = IndexProblems(dbf);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// The same in exclusive use, where index pages are written at the commit:
// the keys of records already in the table cannot be taken back, so the bag
// is marked half written for every process until it is rebuilt.
TEST(StorageIntegrity, AFullDiskInExclusiveUseMarksTheBagForRebuilding) {
  TempFolder dir;
  const std::string dbf = dir.file("T.DBF"), cdx = dir.file("T.CDX");
  const off_t limit = MakeLongKeyTable(dbf, cdx);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t child = SpawnChild([&] { return AppendUntilFull(dbf, cdx, OpenMode::kExclusive, limit, report[1]); });
  ::close(report[1]);
  EXPECT_EQ(WaitChild(child), 0);
  const std::string message = ReadReport(report[0]);
  EXPECT_NE(message.find(cdx), std::string::npos) << message;
  std::unique_ptr<Cursor> c;
  ASSERT_TRUE(Cursor::Open(dbf, OpenMode::kShared, &c).ok());
  Status s = c->AttachIndex(cdx);
  EXPECT_NE(s.message().find("half written"), std::string::npos) << s.message();
  ASSERT_TRUE(c->Close().ok());
  ASSERT_TRUE(Cursor::Open(dbf, OpenMode::kExclusive, &c).ok());
  ASSERT_TRUE(c->CreateIndex(cdx, {{"BYTXT", "TXT"}, {"BYUPPER", "UPPER(TXT)+STR(ID,6)"}}).ok());
  ASSERT_TRUE(c->Close().ok());
  std::vector<std::string> problems = IndexProblems(dbf);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// Records past the count of the header (an append cut short, or damage) are
// never overwritten: appends refuse, naming the repair, until the records are
// taken in. A blank record there (an append killed before its data) holds
// nothing and is reused.
TEST(StorageIntegrity, AppendsRefuseToOverwriteRecordsPastTheCount) {
  TempFolder dir;
  const std::string dbf = dir.file("T.DBF");
  MakeJournal(dbf, 5);
  auto set_count = [&](uint32_t n) {
    int fd = ::open(dbf.c_str(), O_RDWR);
    uint8_t b[4] = {static_cast<uint8_t>(n), 0, 0, 0};
    ASSERT_EQ(::pwrite(fd, b, 4, 4), 4);
    ::close(fd);
  };
  set_count(3);
  for (OpenMode mode : {OpenMode::kShared, OpenMode::kExclusive}) {
    std::unique_ptr<DbfTable> t;
    ASSERT_TRUE(DbfTable::Open(dbf, mode, &t).ok());
    DbfTable::Tail tail;
    ASSERT_TRUE(t->ReadTail(&tail).ok());
    EXPECT_EQ(tail.records, 2u);
    EXPECT_EQ(tail.non_blank, 2u);
    Status s = t->Append();
    EXPECT_EQ(s.kind(), ErrorKind::kCorrupt);
    EXPECT_NE(s.message().find("repair"), std::string::npos) << s.message();
    EXPECT_EQ(t->RecordCount(), 3u);
  }
  {
    std::unique_ptr<DbfTable> t;
    ASSERT_TRUE(DbfTable::Open(dbf, OpenMode::kExclusive, &t).ok());
    ASSERT_TRUE(t->AdoptTail(2).ok());
    EXPECT_EQ(t->RecordCount(), 5u);
    ASSERT_TRUE(t->GoTo(5).ok());
    EXPECT_EQ(t->Text(2), "line 5");
  }
  // A blank record past the count is room, not data.
  {
    std::unique_ptr<DbfTable> t;
    ASSERT_TRUE(DbfTable::Open(dbf, OpenMode::kShared, &t).ok());
    ASSERT_TRUE(t->Append().ok());
    ASSERT_TRUE(t->Commit().ok());
  }
  set_count(5);
  std::unique_ptr<DbfTable> t;
  ASSERT_TRUE(DbfTable::Open(dbf, OpenMode::kShared, &t).ok());
  DbfTable::Tail tail;
  ASSERT_TRUE(t->ReadTail(&tail).ok());
  EXPECT_EQ(tail.records, 1u);
  EXPECT_EQ(tail.non_blank, 0u);
  ASSERT_TRUE(t->Append().ok());
  EXPECT_EQ(t->RecordCount(), 6u);
}

// Whatever is given as a table or an index that is not a file is refused
// before it is opened (a FIFO would block the open), and the message says
// what is wrong with which file.
TEST(StorageIntegrity, WhatIsNotARegularFileIsRefusedBeforeOpening) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo(dir.file("PIPE.DBF").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(dir.file("PIPE.CDX").c_str(), 0666), 0);
  std::filesystem::create_directory(dir.file("DIR.DBF"));
  std::unique_ptr<DbfTable> t;
  std::unique_ptr<CdxFile> bag;
  Status s = DbfTable::Open(dir.file("PIPE.DBF"), OpenMode::kShared, &t);
  EXPECT_NE(s.message().find("FIFO"), std::string::npos) << s.message();
  s = CdxFile::Open(dir.file("PIPE.CDX"), OpenMode::kShared, &bag);
  EXPECT_NE(s.message().find("FIFO"), std::string::npos) << s.message();
  s = DbfTable::Open(dir.file("DIR.DBF"), OpenMode::kReadOnly, &t);
  EXPECT_NE(s.message().find("is a folder"), std::string::npos) << s.message();
  // A missing folder is a missing folder.
  for (const std::string& missing : {dir.file("NOWHERE/T.DBF"), dir.file("NOWHERE/T.CDX")}) {
    s = missing.back() == 'F' ? DbfTable::Open(missing, OpenMode::kShared, &t)
                              : CdxFile::Open(missing, OpenMode::kShared, &bag);
    EXPECT_EQ(s.kind(), ErrorKind::kPathNotFound);
    EXPECT_NE(s.message().find("No such file or directory"), std::string::npos) << s.message();
    EXPECT_EQ(s.message().find("Not a directory"), std::string::npos) << s.message();
  }
  // Empty files are named empty, by both kinds of file.
  for (const char* name : {"EMPTY.DBF", "EMPTY.CDX"}) {
    std::FILE* f = std::fopen(dir.file(name).c_str(), "w");
    std::fclose(f);
  }
  s = DbfTable::Open(dir.file("EMPTY.DBF"), OpenMode::kShared, &t);
  EXPECT_EQ(s.kind(), ErrorKind::kCorrupt);
  EXPECT_NE(s.message().find("is damaged: the file is empty"), std::string::npos) << s.message();
  for (OpenMode mode : {OpenMode::kShared, OpenMode::kExclusive, OpenMode::kReadOnly}) {
    s = CdxFile::Open(dir.file("EMPTY.CDX"), mode, &bag);
    EXPECT_EQ(s.kind(), ErrorKind::kCorrupt);
    EXPECT_NE(s.message().find("is damaged: the file is empty"), std::string::npos) << s.message();
  }
}

}  // namespace
}  // namespace tolmo::storage
