// Sorting index entries in bounded memory: whatever the key length and
// however many runs go to the temporary file, the entries come back in the
// order of key bytes, then record number.
#include "storage/key_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace tolmo::storage {
namespace {

using tolmo::test::TempFolder;

std::vector<std::pair<std::string, uint32_t>> Drained(KeySorter& sorter, int kl) {
  std::vector<std::pair<std::string, uint32_t>> out;
  Status s = sorter.Drain([&](const uint8_t* key, uint32_t recno) {
    out.emplace_back(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(kl)), recno);
    return Status::Ok();
  });
  EXPECT_TRUE(s.ok()) << s.message();
  return out;
}

TEST(KeySorter, SortsByKeyThenRecordNumberInMemoryAndThroughRuns) {
  struct Case {
    int key_length;
    size_t count;
    size_t memory_limit;  // a small one forces runs and their merge
    bool runs;
  };
  const Case cases[] = {
      {8, 0, KeySorter::kDefaultMemoryLimit, false},
      {8, 5000, KeySorter::kDefaultMemoryLimit, false},
      {8, 20000, 1, true},      // 1024 entries per run
      {22, 20000, 1, true},     // key and record number across words
      {4, 3000, 1, true},       // one word per entry
      {240, 3000, 1, true},     // the longest keys, sorted indirectly
      {61, 2500, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_length);
    TempFolder dir;
    KeySorter sorter(c.key_length, dir.path().string(), 0, c.memory_limit);
    std::mt19937 rng(c.key_length);
    std::vector<std::pair<std::string, uint32_t>> want;
    for (size_t i = 0; i < c.count; ++i) {
      // Few distinct keys, bytes above 0x7F, so ties and signed bytes show.
      std::string key(static_cast<size_t>(c.key_length), ' ');
      key[0] = static_cast<char>(0x30 + rng() % 3);
      key[static_cast<size_t>(c.key_length) - 1] = static_cast<char>(0x7E + rng() % 4);
      const uint32_t recno = static_cast<uint32_t>(rng() % 70000) + 1;
      want.emplace_back(key, recno);
      ASSERT_TRUE(sorter.Add(reinterpret_cast<const uint8_t*>(key.data()), recno).ok());
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorter.count(), c.count);
    EXPECT_EQ(sorter.runs() > 0, c.runs);
    EXPECT_EQ(Drained(sorter, c.key_length), want);
    // Run files are never left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(KeySorter, AFailureOfTheConsumerStopsTheMerge) {
  TempFolder dir;
  KeySorter sorter(8, dir.path().string(), 0, 1);
  for (uint32_t i = 0; i < 5000; ++i)
    ASSERT_TRUE(sorter.Add(reinterpret_cast<const uint8_t*>("ABCDEFGH"), 5000 - i).ok());
  int seen = 0;
  Status s = sorter.Drain([&](const uint8_t*, uint32_t recno) {
    EXPECT_EQ(recno, static_cast<uint32_t>(seen + 1));
    return ++seen == 10 ? Status::Error(ErrorKind::kIoError, "disk full") : Status::Ok();
  });
  EXPECT_EQ(s.kind(), ErrorKind::kIoError);
  EXPECT_EQ(seen, 10);
}

}  // namespace
}  // namespace tolmo::storage
