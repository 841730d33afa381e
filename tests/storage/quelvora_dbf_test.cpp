// quelvora-dbf run as a separate program: what check finds in damaged tables
// and indexes, and what repair makes of them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "storage/cursor.h"
#include "support/test_support.h"

namespace tolmo::storage {
namespace {

using test::TempFolder;

std::string ToolPath() { return std::string(TOLMO_TEST_HELPER_DIR) + "/../tools/quelvora-dbf"; }

struct ToolRun {
  int status = -1;
  std::string out;  // standard output and error together
};

// Runs the tool with `args` (never longer than a few seconds).
ToolRun Tool(const std::string& args) {
  ToolRun r;
  std::string cmd = "timeout 60 " + ToolPath() + " " + args + " 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class QuelvoraDbf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(ToolPath())) GTEST_SKIP() << "quelvora-dbf has not been built";
  }

  // APUNTES with `n` records and the tags given.
  void MakeTable(int n, const std::vector<TagDefinition>& tags) {
    ASSERT_TRUE(DbfTable::Create(dbf_, {{"NASI", 'N', 6, 0}, {"CODCTA", 'N', 8, 0}}).ok());
    std::unique_ptr<Cursor> c;
    ASSERT_TRUE(Cursor::Open(dbf_, OpenMode::kExclusive, &c).ok());
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->table().SetNumber(0, Decimal::FromInt(i)).ok());
      ASSERT_TRUE(c->table().SetNumber(1, Decimal::FromInt(57000000 + i % 13)).ok());
    }
    ASSERT_TRUE(c->CreateIndex(cdx_, tags).ok());
    ASSERT_TRUE(c->Close().ok());
  }

  void Poke(const std::string& file, off_t offset, const void* bytes, size_t n) {
    int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes, n, offset), static_cast<ssize_t>(n));
    ::close(fd);
  }

  TempFolder dir_;
  const std::string dbf_ = dir_.file("APUNTES.DBF");
  const std::string cdx_ = dir_.file("APUNTES.CDX");
  const std::vector<TagDefinition> tags_ = {{"ORDEN1", "NASI"}, {"ORDEN2", "STR(CODCTA,8)+STR(NASI,6)"}};
};

TEST_F(QuelvoraDbf, HelpIsAskedForNotAMistake) {
  for (const char* args : {"--help", "-h", "check --help", "repair --help", "dump FILE -h"}) {
    ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_NE(r.out.find("usage: quelvora-dbf"), std::string::npos) << args;
    EXPECT_NE(r.out.find("repair FILE"), std::string::npos) << args;
  }
  EXPECT_EQ(Tool("").status, 2);
  EXPECT_EQ(Tool("frobnicate FILE").status, 2);
}

// Records past the count of the header: check fails, repair keeps them.
TEST_F(QuelvoraDbf, RecordsPastTheCountFailTheCheckAndRepairKeepsThem) {
  MakeTable(20, tags_);
  const uint8_t count[4] = {18, 0, 0, 0};
  Poke(dbf_, 4, count, 4);
  ToolRun r = Tool("check " + dbf_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("2 whole record(s) after the last one the header counts"), std::string::npos) << r.out;
  r = Tool("repair " + dbf_);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("kept 2 record(s), now 20 records"), std::string::npos) << r.out;
  r = Tool("check " + dbf_);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("2 tag(s) in step"), std::string::npos) << r.out;
}

// A bag short of its tags is no sound bag; reindex cannot rebuild tags it
// does not know, repair can when it is told them.
TEST_F(QuelvoraDbf, ABagShortOfItsTagsFailsTheCheckUntilRepaired) {
  MakeTable(30, {});  // a bag with no tags, the table marked as having one
  ToolRun r = Tool("check " + dbf_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("holds no tags"), std::string::npos) << r.out;
  r = Tool("reindex " + dbf_);
  EXPECT_EQ(r.status, 1) << r.out;
  r = Tool("repair " + dbf_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("--tag NAME=EXPRESSION"), std::string::npos) << r.out;
  r = Tool("repair " + dbf_ + " --tag ORDEN1=NASI");
  EXPECT_EQ(r.status, 0) << r.out;
  r = Tool("check " + dbf_ + " --tags ORDEN1,ORDEN2");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("lacks the tag ORDEN2"), std::string::npos) << r.out;
  r = Tool("repair " + dbf_ + " --tag ORDEN1=NASI --tag 'ORDEN2=STR(CODCTA,8)+STR(NASI,6)'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("rebuilt (it lacks the tag ORDEN2) with 2 tag(s): ORDEN1 ORDEN2"), std::string::npos)
      << r.out;
  r = Tool("check " + dbf_ + " --tags ORDEN1,ORDEN2");
  EXPECT_EQ(r.status, 0) << r.out;
  // A missing bag of a table marked as having one.
  std::filesystem::remove(cdx_);
  r = Tool("check " + dbf_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("is missing"), std::string::npos) << r.out;
}

// A bag left half written is rebuilt with the tags it still lists.
TEST_F(QuelvoraDbf, RepairRebuildsABagLeftHalfWritten) {
  MakeTable(50, tags_);
  Poke(cdx_, 24, "UPD!", 4);
  ToolRun r = Tool("check " + dbf_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("half written"), std::string::npos) << r.out;
  r = Tool("repair " + dbf_);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("with 2 tag(s): ORDEN1 ORDEN2"), std::string::npos) << r.out;
  EXPECT_EQ(Tool("check " + dbf_).status, 0);
  r = Tool("repair " + dbf_);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("is sound"), std::string::npos) << r.out;
}

// Child pointers that loop back to the root: the check ends, with a bounded
// list of problems.
TEST_F(QuelvoraDbf, CheckOfATreeThatLoopsEnds) {
  MakeTable(3000, {{"ORDEN1", "NASI"}});
  uint32_t header = 0;
  {
    std::unique_ptr<CdxFile> bag;
    ASSERT_TRUE(CdxFile::Open(cdx_, OpenMode::kReadOnly, &bag).ok());
    header = bag->tag(0).header_offset;
  }
  int fd = ::open(cdx_.c_str(), O_RDONLY);
  uint8_t b[4];
  ASSERT_EQ(::pread(fd, b, 4, header), 4);
  ::close(fd);
  const uint32_t root = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  // Every child pointer of the root (8-byte keys) points at the root.
  const uint8_t self[4] = {static_cast<uint8_t>(root >> 24), static_cast<uint8_t>(root >> 16),
                           static_cast<uint8_t>(root >> 8), static_cast<uint8_t>(root)};
  for (int i = 0; i < 3; ++i) Poke(cdx_, root + 12 + i * 16 + 12, self, 4);
  ToolRun r = Tool("check " + dbf_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("reached twice"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_LT(r.out.size(), 40000u);
}

// dump --tag gives the lines of the plain dump in the order of the tag,
// deleted records shown only when asked for.
TEST_F(QuelvoraDbf, DumpByTagGivesTheRecordsInTheTagsOrder) {
  MakeTable(40, tags_);
  {
    std::unique_ptr<Cursor> c;
    ASSERT_TRUE(Cursor::Open(dbf_, OpenMode::kExclusive, &c).ok());
    ASSERT_TRUE(c->GoTo(7).ok());
    ASSERT_TRUE(c->table().Delete().ok());
    ASSERT_TRUE(c->Close().ok());
  }
  auto lines = [](const std::string& out) {
    std::vector<std::string> v;
    for (size_t at = 0; at < out.size();) {
      size_t nl = out.find('\n', at);
      v.push_back(out.substr(at, nl - at));
      at = nl == std::string::npos ? out.size() : nl + 1;
    }
    return v;
  };
  for (const char* deleted : {"", " --deleted"}) {
    SCOPED_TRACE(deleted);
    ToolRun plain = Tool("dump " + dbf_ + " --deleted");
    ToolRun ordered = Tool("dump " + dbf_ + deleted + " --tag ORDEN2");
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(ordered.status, 0) << ordered.out;
    const std::vector<std::string> by_record = lines(plain.out);  // header, then records 1..40
    // STR(CODCTA,8)+STR(NASI,6): by CODCTA's remainder of 13, then NASI.
    std::vector<std::string> want;
    want.push_back(*deleted ? by_record[0] : by_record[0].substr(std::string("DELETED,").size()));
    for (int rest = 0; rest < 13; ++rest)
      for (int r = 1; r <= 40; ++r) {
        if (r % 13 != rest || (r == 7 && !*deleted)) continue;
        const std::string& line = by_record[static_cast<size_t>(r)];
        want.push_back(*deleted ? line : line.substr(line.find(',') + 1));
      }
    EXPECT_EQ(lines(ordered.out), want);
  }
}

}  // namespace
}  // namespace tolmo::storage
