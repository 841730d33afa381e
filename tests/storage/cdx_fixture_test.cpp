// The reference bags written by another xBase program: our engine must walk
// every tag in their order, answer their seeks the same way, and build bags
// that give the same orders.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "storage/cdx.h"
#include "storage/cursor.h"
#include "support/test_support.h"

namespace tolmo::storage {
namespace {

using tolmo::test::TempFolder;
using tolmo::test::XbaseFixtures;

const char* const kTables[] = {"EMPRESA", "CUENTAS", "APUNTES", "FAC92"};

// NAME.expected.txt: "ORDEN1: r1 r2 ...", "DELETED: ...".
std::map<std::string, std::vector<uint32_t>> Expected(const std::string& table) {
  std::ifstream in(XbaseFixtures() / (table + ".expected.txt"));
  std::map<std::string, std::vector<uint32_t>> out;
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream rest(line.substr(colon + 1));
    auto& v = out[line.substr(0, colon)];
    for (uint32_t r; rest >> r;) v.push_back(r);
  }
  return out;
}

std::unique_ptr<Cursor> OpenFixture(const std::string& folder, const std::string& table,
                                    OpenMode mode) {
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(folder + "/" + table + ".DBF", mode, &c);
  EXPECT_TRUE(s.ok()) << s.message();
  if (!s.ok()) return nullptr;
  s = c->AttachIndex(folder + "/" + table + ".CDX");
  EXPECT_TRUE(s.ok()) << s.message();
  return c;
}

std::vector<uint32_t> WalkForward(Cursor& c) {
  std::vector<uint32_t> out;
  EXPECT_TRUE(c.GoTop().ok());
  while (!c.eof()) {
    out.push_back(c.recno());
    EXPECT_TRUE(c.Skip(1).ok());
  }
  return out;
}

std::vector<uint32_t> WalkBackward(Cursor& c) {
  std::vector<uint32_t> out;
  EXPECT_TRUE(c.GoBottom().ok());
  while (!c.eof() && !c.bof()) {
    out.push_back(c.recno());
    EXPECT_TRUE(c.Skip(-1).ok());
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<uint32_t> Visible(const std::vector<uint32_t>& order, const std::vector<uint32_t>& deleted) {
  std::vector<uint32_t> out;
  for (uint32_t r : order)
    if (std::find(deleted.begin(), deleted.end(), r) == deleted.end()) out.push_back(r);
  return out;
}

TEST(CdxFixture, TagDirectoryAndHeaders) {
  std::unique_ptr<CdxFile> bag;
  Status s = CdxFile::Open((XbaseFixtures() / "APUNTES.CDX").string(), OpenMode::kReadOnly, &bag);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(bag->tag_count(), 2);
  EXPECT_EQ(bag->tag(0).name, "ORDEN1");
  EXPECT_EQ(bag->tag(0).expression, "NASI");
  EXPECT_EQ(bag->tag(0).key_length, 8);
  EXPECT_EQ(bag->tag(1).name, "ORDEN2");
  EXPECT_EQ(bag->tag(1).expression, "STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)");
  EXPECT_EQ(bag->tag(1).key_length, 22);
  EXPECT_TRUE(bag->tag(1).for_expression.empty());
  EXPECT_EQ(bag->FindTag("orden2"), 1);
  EXPECT_EQ(bag->FindTag("ORDEN3"), -1);
}

// Every tag, read in place: raw scan, cursor walks both ways, deleted records
// shown and hidden.
TEST(CdxFixture, TagsWalkInTheReferenceOrder) {
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    auto expected = Expected(table);
    auto c = OpenFixture(XbaseFixtures().string(), table, OpenMode::kReadOnly);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->tag_count(), 2);
    EXPECT_EQ(c->order(), 1);  // the first tag becomes the controlling order
    for (int order = 1; order <= 2; ++order) {
      const std::string tag = "ORDEN" + std::to_string(order);
      SCOPED_TRACE(tag);
      const auto& want = expected.at(tag);
      std::vector<uint32_t> scanned;
      ASSERT_TRUE(c->index()->Scan(order - 1, [&](std::string_view, uint32_t r) {
        scanned.push_back(r);
        return true;
      }).ok());
      EXPECT_EQ(scanned, want);

      ASSERT_TRUE(c->SetOrder(order).ok());
      c->SetShowDeleted(true);
      EXPECT_EQ(WalkForward(*c), want);
      EXPECT_EQ(WalkBackward(*c), want);
      c->SetShowDeleted(false);
      auto visible = Visible(want, expected["DELETED"]);
      EXPECT_EQ(WalkForward(*c), visible);
      EXPECT_EQ(WalkBackward(*c), visible);
    }
    std::vector<std::string> problems;
    ASSERT_TRUE(c->VerifyIndex(&problems).ok());
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

// A SEEKS.txt key: "text" with \xNN escapes, or a decimal number.
std::string SeekKey(const std::string& type, const std::string& text) {
  if (type == "N") return NumericKey(std::stod(text));
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && text[i + 1] == 'x') {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> f;
  std::string cur;
  bool quoted = false;
  for (char ch : line) {
    if (ch == '"') quoted = !quoted;
    if (ch == '|' && !quoted) {
      f.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  f.push_back(cur);
  return f;
}

TEST(CdxFixture, SeeksLandWhereTheReferenceLands) {
  std::ifstream in(XbaseFixtures() / "SEEKS.txt");
  std::map<std::string, std::unique_ptr<Cursor>> open;
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto f = Split(line);
    ASSERT_EQ(f.size(), 9u) << line;
    SCOPED_TRACE(line);
    auto& c = open[f[0]];
    if (!c) c = OpenFixture(XbaseFixtures().string(), f[0], OpenMode::kReadOnly);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->SetOrder(f[1]).ok());
    const std::string key = SeekKey(f[2], f[3]);
    for (bool show_deleted : {true, false}) {
      c->SetShowDeleted(show_deleted);
      ASSERT_TRUE(c->Seek(key, f[4] == "Y", f[5] == "Y").ok());
      if (f[6] == "EOF") {
        EXPECT_TRUE(c->eof());
        EXPECT_FALSE(c->found());
        continue;
      }
      ASSERT_FALSE(c->eof());
      EXPECT_EQ(c->found(), f[6] == "FOUND");
      EXPECT_EQ(c->recno(), static_cast<uint32_t>(std::stoul(f[7])));
      EXPECT_EQ(c->CurrentKey(), SeekKey(f[2], f[8]));
    }
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

// A bag we build from the same table gives the same orders, also when read
// back by a fresh open.
TEST(CdxFixture, RebuiltBagsGiveTheSameOrders) {
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    TempFolder dir;
    tolmo::test::CopyFixture(table, dir.path());
    auto expected = Expected(table);
    std::vector<TagDefinition> defs;
    {
      std::unique_ptr<CdxFile> ref;
      ASSERT_TRUE(CdxFile::Open(dir.file(std::string(table) + ".CDX"), OpenMode::kReadOnly, &ref).ok());
      for (int i = 0; i < ref->tag_count(); ++i) defs.push_back({ref->tag(i).name, ref->tag(i).expression});
    }
    std::unique_ptr<Cursor> c;
    ASSERT_TRUE(Cursor::Open(dir.file(std::string(table) + ".DBF"), OpenMode::kExclusive, &c).ok());
    Status s = c->CreateIndex(dir.file(std::string(table) + ".NEW.CDX"), defs);
    ASSERT_TRUE(s.ok()) << s.message();
    c->SetShowDeleted(true);
    for (int order = 1; order <= 2; ++order) {
      ASSERT_TRUE(c->SetOrder(order).ok());
      EXPECT_EQ(WalkForward(*c), expected.at("ORDEN" + std::to_string(order)));
    }
    ASSERT_TRUE(c->Close().ok());

    // Read back by a fresh open, as another program would.
    auto again = OpenFixture(dir.path().string(), table, OpenMode::kReadOnly);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->AttachIndex(dir.file(std::string(table) + ".NEW.CDX")).ok());
    std::vector<std::string> problems;
    ASSERT_TRUE(again->VerifyIndex(&problems).ok());
    EXPECT_TRUE(problems.empty()) << problems.front();
    again->SetShowDeleted(true);
    ASSERT_TRUE(again->SetOrder(2).ok());
    EXPECT_EQ(WalkForward(*again), expected.at("ORDEN2"));
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le32At(const std::string& f, size_t at) {
  uint32_t v;
  std::memcpy(&v, f.data() + at, 4);
  return v;  // the files are little-endian, as is this machine
}

// Byte for byte, what we write is what the reference writer writes: tag
// directory and tag headers (but for the root pointers) and whole leaves.
TEST(CdxFixture, RebuiltBagMatchesTheReferenceBytes) {
  TempFolder dir;
  tolmo::test::CopyFixture("EMPRESA", dir.path());
  std::unique_ptr<Cursor> c;
  ASSERT_TRUE(Cursor::Open(dir.file("EMPRESA.DBF"), OpenMode::kExclusive, &c).ok());
  ASSERT_TRUE(c->Reindex().ok());
  ASSERT_TRUE(c->Close().ok());
  const std::string ours = ReadAll(dir.file("EMPRESA.CDX"));
  const std::string ref = ReadAll((XbaseFixtures() / "EMPRESA.CDX").string());
  std::unique_ptr<CdxFile> a, b;
  ASSERT_TRUE(CdxFile::Open(dir.file("EMPRESA.CDX"), OpenMode::kReadOnly, &a).ok());
  ASSERT_TRUE(CdxFile::Open((XbaseFixtures() / "EMPRESA.CDX").string(), OpenMode::kReadOnly, &b).ok());
  auto same = [&](size_t at_ours, size_t at_ref, size_t from, size_t to, const char* what) {
    EXPECT_EQ(ours.substr(at_ours + from, to - from), ref.substr(at_ref + from, to - from)) << what;
  };
  same(0, 0, 12, 16, "directory: key length, options, signature");
  same(0, 0, 500, 1024, "directory: expression pool");
  same(Le32At(ours, 0), Le32At(ref, 0), 0, 512, "directory leaf");
  ASSERT_EQ(a->tag_count(), b->tag_count());
  for (int i = 0; i < a->tag_count(); ++i) {
    SCOPED_TRACE(a->tag(i).name);
    const size_t ha = a->tag(i).header_offset, hb = b->tag(i).header_offset;
    same(ha, hb, 4, 16, "tag header: free list, counter, key length, options, signature");
    same(ha, hb, 500, 1024, "tag header: expressions");
    same(Le32At(ours, ha), Le32At(ref, hb), 0, 512, "leaf");
  }
}

// Keys per leaf, left to right, of the tag whose header is at `header`.
std::vector<int> LeafSizes(const std::string& f, size_t header) {
  const int kl = static_cast<uint8_t>(f[header + 12]) | (static_cast<uint8_t>(f[header + 13]) << 8);
  uint32_t page = Le32At(f, header);
  while (!(static_cast<uint8_t>(f[page]) & 2)) {  // down the first child
    const uint8_t* e = reinterpret_cast<const uint8_t*>(f.data()) + page + 12 + kl + 4;
    page = (uint32_t{e[0]} << 24) | (uint32_t{e[1]} << 16) | (uint32_t{e[2]} << 8) | e[3];
  }
  std::vector<int> sizes;
  for (; page != 0xFFFFFFFFu; page = Le32At(f, page + 8))
    sizes.push_back(static_cast<uint8_t>(f[page + 2]) | (static_cast<uint8_t>(f[page + 3]) << 8));
  return sizes;
}

// A rebuild packs the leaves as the reference writer does: the same number
// of keys in every leaf.
TEST(CdxFixture, RebuiltLeavesHoldAsManyKeysAsTheReference) {
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    TempFolder dir;
    tolmo::test::CopyFixture(table, dir.path());
    std::unique_ptr<Cursor> c;
    ASSERT_TRUE(Cursor::Open(dir.file(std::string(table) + ".DBF"), OpenMode::kExclusive, &c).ok());
    ASSERT_TRUE(c->AttachIndex(dir.file(std::string(table) + ".CDX")).ok());
    Status s = c->Reindex();
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_TRUE(c->Close().ok());
    const std::string ours = ReadAll(dir.file(std::string(table) + ".CDX"));
    const std::string ref = ReadAll((XbaseFixtures() / (std::string(table) + ".CDX")).string());
    std::unique_ptr<CdxFile> a, b;
    ASSERT_TRUE(CdxFile::Open(dir.file(std::string(table) + ".CDX"), OpenMode::kReadOnly, &a).ok());
    ASSERT_TRUE(CdxFile::Open((XbaseFixtures() / (std::string(table) + ".CDX")).string(),
                              OpenMode::kReadOnly, &b).ok());
    ASSERT_EQ(a->tag_count(), b->tag_count());
    for (int i = 0; i < a->tag_count(); ++i) {
      SCOPED_TRACE(a->tag(i).name);
      EXPECT_EQ(LeafSizes(ours, a->tag(i).header_offset), LeafSizes(ref, b->tag(i).header_offset));
    }
  }
}

// A pass over a whole table in an order visits what stepping through it
// visits, deleted records shown or not.
TEST(CdxFixture, ScanInOrderVisitsWhatSkippingVisits) {
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    auto c = OpenFixture(XbaseFixtures().string(), table, OpenMode::kReadOnly);
    ASSERT_TRUE(c);
    for (bool show_deleted : {true, false}) {
      c->SetShowDeleted(show_deleted);
      for (int order = 0; order <= c->tag_count(); ++order) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(c->SetOrder(order).ok());
        std::vector<uint32_t> scanned;
        ASSERT_TRUE(c->ScanInOrder([&] {
          scanned.push_back(c->recno());
          return true;
        }).ok());
        EXPECT_TRUE(c->eof());
        EXPECT_EQ(scanned, WalkForward(*c));
      }
    }
  }
}

}  // namespace
}  // namespace tolmo::storage
