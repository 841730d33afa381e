// B-tree maintenance of a bag: random inserts and removals checked against a
// sorted model, page splits and merges down to an empty tag, the free list,
// reopening, and two handles of one bag seeing each other's changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <set>

#include "storage/cdx.h"
#include "storage/collation.h"
#include "support/test_support.h"

namespace tolmo::storage {
namespace {

using tolmo::test::TempFolder;
using Entry = std::pair<std::string, uint32_t>;  // comparison-form key, recno

std::string SortForm(const std::string& raw, KeyType type) {
  std::string k = raw;
  if (type == KeyType::kCharacter) BytesToWeights(reinterpret_cast<uint8_t*>(k.data()), k.size());
  return k;
}

// Keys with long shared prefixes, accented capitals, blanks and trailing
// padding, so leaves compress in every way.
std::string RandomTextKey(std::mt19937& rng, int kl) {
  static const char kChars[] = "AAAB\xC1\xC9\xD1NO Z_a1";
  std::string k;
  int len = std::uniform_int_distribution<int>(0, kl)(rng);
  for (int i = 0; i < len; ++i) k.push_back(kChars[rng() % (sizeof kChars - 1)]);
  k.resize(static_cast<size_t>(kl), ' ');
  return k;
}

std::string RandomKey(std::mt19937& rng, KeyType type, int kl) {
  if (type == KeyType::kCharacter) return RandomTextKey(rng, kl);
  return NumericKey(static_cast<double>(std::uniform_int_distribution<int>(-500, 500)(rng)) / 4);
}

std::vector<Entry> Scanned(CdxFile& bag, int tag) {
  std::vector<Entry> out;
  Status s = bag.Scan(tag, [&](std::string_view k, uint32_t r) {
    out.emplace_back(SortForm(std::string(k), bag.key_type(tag)), r);
    return true;
  });
  EXPECT_TRUE(s.ok()) << s.message();
  return out;
}

void ExpectMatchesModel(CdxFile& bag, int tag, const std::set<Entry>& model) {
  std::vector<std::string> problems;
  ASSERT_TRUE(bag.Verify(tag, &problems).ok());
  ASSERT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(Scanned(bag, tag), std::vector<Entry>(model.begin(), model.end()));
  // Backwards by single steps too.
  std::vector<Entry> back;
  CdxPosition pos;
  ASSERT_TRUE(bag.Last(tag, &pos).ok());
  while (pos.on_entry()) {
    back.emplace_back(pos.sort_key, pos.recno);
    ASSERT_TRUE(bag.Prev(tag, &pos).ok());
  }
  ASSERT_EQ(back, std::vector<Entry>(model.rbegin(), model.rend()));
}

struct Param {
  KeyType type;
  int key_length;
  OpenMode mode;
};

class CdxRandomUpdates : public ::testing::TestWithParam<Param> {};

TEST_P(CdxRandomUpdates, AgreeWithASortedModel) {
  const Param p = GetParam();
  // Shared use flushes the file after every update: fewer, slower steps.
  const bool shared = p.mode == OpenMode::kShared;
  const int ops = shared ? 100 : 2500;
  const uint32_t bulk = shared ? 600 : 3000;
  TempFolder dir;
  const std::string path = dir.file("T.CDX");
  std::unique_ptr<CdxFile> bag;
  ASSERT_TRUE(CdxFile::Create(path, p.mode, &bag).ok());
  // Start from a bulk-built tag, as regeneration leaves it.
  std::mt19937 rng(p.key_length * 7 + static_cast<int>(p.mode));
  std::set<Entry> model;
  std::string keys;
  std::vector<uint32_t> recnos;
  uint32_t next_recno = 1;
  for (; next_recno <= bulk; ++next_recno) {
    std::string k = RandomKey(rng, p.type, p.key_length);
    keys += k;
    recnos.push_back(next_recno);
    model.emplace(SortForm(k, p.type), next_recno);
  }
  ASSERT_TRUE(bag->AddTag({"T", "KEY", p.type, p.key_length}, keys, recnos, next_recno).ok());
  ASSERT_TRUE(bag->Install().ok());
  ExpectMatchesModel(*bag, 0, model);

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Inserts (record numbers grow past the bulk-build width), removals of
    // present and absent entries, key changes.
    for (int op = 0; op < ops; ++op) {
      int what = std::uniform_int_distribution<int>(0, 9)(rng);
      if (what < 5 || model.empty()) {
        std::string k = RandomKey(rng, p.type, p.key_length);
        uint32_t r = what == 0 ? 70000 + next_recno : next_recno;
        ++next_recno;
        bool changed;
        ASSERT_TRUE(bag->Insert(0, k, r, &changed).ok());
        EXPECT_TRUE(changed);
        model.emplace(SortForm(k, p.type), r);
      } else {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
        std::string raw = it->first;
        if (p.type == KeyType::kCharacter)
          WeightsToBytes(reinterpret_cast<uint8_t*>(raw.data()), raw.size());
        bool changed;
        ASSERT_TRUE(bag->Remove(0, raw, it->second + 1000000, &changed).ok());  // absent
        EXPECT_FALSE(changed);
        ASSERT_TRUE(bag->Remove(0, raw, it->second, &changed).ok());
        EXPECT_TRUE(changed);
        uint32_t r = it->second;
        model.erase(it);
        if (what >= 8) {  // an update: same record, new key
          std::string k = RandomKey(rng, p.type, p.key_length);
          ASSERT_TRUE(bag->Insert(0, k, r).ok());
          model.emplace(SortForm(k, p.type), r);
        }
      }
    }
    // Seeks agree with the model's lower bound (a prefix of the key for text).
    for (int i = 0; i < 200; ++i) {
      std::string k = RandomKey(rng, p.type, p.key_length);
      if (p.type == KeyType::kCharacter) k.resize(rng() % (p.key_length + 1));
      std::string probe = SortForm(k, p.type);
      auto lb = model.lower_bound({probe, 0});
      CdxPosition pos;
      bool found;
      ASSERT_TRUE(bag->Seek(0, k, false, &pos, &found).ok());
      if (lb == model.end()) {
        EXPECT_FALSE(pos.on_entry());
        EXPECT_FALSE(found);
      } else {
        EXPECT_EQ(Entry(pos.sort_key, pos.recno), *lb);
        EXPECT_EQ(found, lb->first.compare(0, probe.size(), probe) == 0);
      }
    }
    if (round == 2) {  // what was written is what a fresh open reads
      ASSERT_TRUE(bag->Close().ok());
      ASSERT_TRUE(CdxFile::Open(path, p.mode, &bag).ok());
      bag->SetKeyType(0, p.type);
    }
    ExpectMatchesModel(*bag, 0, model);
  }

  // Down to nothing and back: freed pages are reused, the file does not grow.
  // Removals go in groups of 100 (one lock and one flush per group).
  while (!model.empty()) {
    ASSERT_TRUE(bag->BeginUpdate().ok());
    for (int k = 0; k < 100 && !model.empty(); ++k) {
      std::string raw = model.begin()->first;
      if (p.type == KeyType::kCharacter) WeightsToBytes(reinterpret_cast<uint8_t*>(raw.data()), raw.size());
      ASSERT_TRUE(bag->Remove(0, raw, model.begin()->second).ok());
      model.erase(model.begin());
    }
    ASSERT_TRUE(bag->EndUpdate().ok());
  }
  ExpectMatchesModel(*bag, 0, model);
  ASSERT_TRUE(bag->Flush().ok());
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  for (uint32_t r = 1; r <= static_cast<uint32_t>(ops); ++r) {
    std::string k = RandomKey(rng, p.type, p.key_length);
    ASSERT_TRUE(bag->Insert(0, k, r).ok());
    model.emplace(SortForm(k, p.type), r);
  }
  ExpectMatchesModel(*bag, 0, model);
  ASSERT_TRUE(bag->Close().ok());
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_LE(after.st_size, before.st_size);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, CdxRandomUpdates,
    ::testing::Values(Param{KeyType::kCharacter, 12, OpenMode::kExclusive},
                      Param{KeyType::kCharacter, 40, OpenMode::kShared},
                      Param{KeyType::kNumeric, 8, OpenMode::kExclusive},
                      Param{KeyType::kNumeric, 8, OpenMode::kShared}),
    [](const auto& info) {
      return std::string(info.param.type == KeyType::kCharacter ? "Text" : "Number") +
             std::to_string(info.param.key_length) +
             (info.param.mode == OpenMode::kShared ? "Shared" : "Exclusive");
    });

// Two opens of one bag in shared use: each sees the other's changes through
// the change counter, whatever it had cached.
TEST(CdxShared, HandlesSeeEachOthersChanges) {
  TempFolder dir;
  const std::string path = dir.file("S.CDX");
  std::unique_ptr<CdxFile> a, b;
  ASSERT_TRUE(CdxFile::Create(path, OpenMode::kShared, &a).ok());
  std::string keys;
  std::vector<uint32_t> recnos;
  for (uint32_t r = 1; r <= 2000; ++r) {
    keys += NumericKey(r * 2);
    recnos.push_back(r);
  }
  ASSERT_TRUE(a->AddTag({"N", "NASI", KeyType::kNumeric, 8}, keys, recnos, 2000).ok());
  ASSERT_TRUE(a->Install().ok());
  ASSERT_TRUE(CdxFile::Open(path, OpenMode::kShared, &b).ok());
  b->SetKeyType(0, KeyType::kNumeric);
  CdxPosition pos;
  bool found;
  ASSERT_TRUE(b->Seek(0, NumericKey(1001), false, &pos, &found).ok());
  EXPECT_FALSE(found);  // b has these pages cached now
  ASSERT_TRUE(a->Insert(0, NumericKey(1001), 5000).ok());
  ASSERT_TRUE(b->Seek(0, NumericKey(1001), false, &pos, &found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(pos.recno, 5000u);
  // b's position survives a's change: stepping goes on from where it was.
  ASSERT_TRUE(a->Remove(0, NumericKey(1002), 501).ok());
  ASSERT_TRUE(b->Next(0, &pos).ok());
  EXPECT_EQ(pos.recno, 502u);
  ASSERT_TRUE(b->Prev(0, &pos).ok());
  EXPECT_EQ(pos.recno, 5000u);
  // And the other way round.
  ASSERT_TRUE(b->Insert(0, NumericKey(-1), 6000).ok());
  ASSERT_TRUE(a->First(0, &pos).ok());
  EXPECT_EQ(pos.recno, 6000u);
}

// A read-only open of a bag never writes and refuses updates.
TEST(CdxShared, ReadOnlyBagRefusesUpdates) {
  TempFolder dir;
  std::unique_ptr<CdxFile> bag;
  ASSERT_TRUE(CdxFile::Create(dir.file("R.CDX"), OpenMode::kExclusive, &bag).ok());
  ASSERT_TRUE(bag->AddTag({"N", "NASI", KeyType::kNumeric, 8}, "", {}, 0).ok());
  ASSERT_TRUE(bag->Install().ok());
  ASSERT_TRUE(bag->Close().ok());
  ASSERT_TRUE(CdxFile::Open(dir.file("r.cdx"), OpenMode::kReadOnly, &bag).ok());  // any case
  EXPECT_EQ(bag->Insert(0, NumericKey(1), 1).kind(), ErrorKind::kReadOnly);
  CdxPosition pos;
  ASSERT_TRUE(bag->First(0, &pos).ok());
  EXPECT_FALSE(pos.on_entry());
}

// Inserts into a freshly built tag split its full leaves, most of them with
// a right-hand neighbour not read yet: the tag reads the same forwards and
// backwards, reopened or not, in either kind of use.
TEST(CdxSplits, LeavesSplitNextToPagesNotReadKeepTheirLinks) {
  for (OpenMode mode : {OpenMode::kExclusive, OpenMode::kShared}) {
    TempFolder dir;
    const std::string path = dir.file("F.CDX");
    std::set<Entry> model;
    {
      std::unique_ptr<CdxFile> bag;
      ASSERT_TRUE(CdxFile::Create(path, mode, &bag).ok());
      std::string keys;
      std::vector<uint32_t> recnos;
      for (uint32_t r = 1; r <= 20000; ++r) {
        keys += NumericKey(r * 10);
        recnos.push_back(r);
        model.emplace(SortForm(NumericKey(r * 10), KeyType::kNumeric), r);
      }
      ASSERT_TRUE(bag->AddTag({"N", "NASI", KeyType::kNumeric, 8}, keys, recnos, 20000).ok());
      ASSERT_TRUE(bag->Install().ok());
      ASSERT_TRUE(bag->Close().ok());
    }
    std::unique_ptr<CdxFile> bag;
    ASSERT_TRUE(CdxFile::Open(path, mode, &bag).ok());
    bag->SetKeyType(0, KeyType::kNumeric);
    // Every 223rd key gets a neighbour, first leaf first.
    for (uint32_t r = 1; r <= 20000; r += 223) {
      ASSERT_TRUE(bag->Insert(0, NumericKey(r * 10 + 1), 20000 + r).ok());
      model.emplace(SortForm(NumericKey(r * 10 + 1), KeyType::kNumeric), 20000 + r);
    }
    ExpectMatchesModel(*bag, 0, model);
    ASSERT_TRUE(bag->Close().ok());
    ASSERT_TRUE(CdxFile::Open(path, OpenMode::kReadOnly, &bag).ok());
    bag->SetKeyType(0, KeyType::kNumeric);
    ExpectMatchesModel(*bag, 0, model);
  }
}

}  // namespace
}  // namespace tolmo::storage
