#include "storage/record_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/cdx_page.h"

namespace tolmo::storage {
namespace {

// Whatever is written, erased, evicted or cleared, a kept record is the
// record's latest bytes, never older ones, and the limit holds.
TEST(RecordCache, GivesBackOnlyTheLatestBytesWithinItsLimit) {
  constexpr size_t kRl = 8, kLimitRecords = 16;
  RecordCache cache(kRl * kLimitRecords);
  std::map<uint32_t, std::string> file;  // each record's latest bytes
  std::mt19937 rng(7);
  auto bytes = [&](uint32_t n, int version) {
    std::string b = std::to_string(n) + ":" + std::to_string(version);
    b.resize(kRl, '.');
    return b;
  };
  for (int op = 0; op < 50000; ++op) {
    const uint32_t n = 1 + rng() % 64 * 1024;
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2:
      case 3: {  // read at random: kept
        if (!file.count(n)) file[n] = bytes(n, 0);
        cache.Put(n, file[n].data(), kRl);
        const char* got = cache.Find(n, kRl);
        ASSERT_NE(got, nullptr) << n;
        EXPECT_EQ(std::string(got, kRl), file[n]);
        break;
      }
      case 4:
      case 5: {  // the table writes the record
        file[n] = bytes(n, op);
        cache.Patch(n, file[n].data(), kRl);
        break;
      }
      case 6:  // an append taken back
        cache.Erase(n);
        file.erase(n);
        ASSERT_EQ(cache.Find(n, kRl), nullptr);
        break;
      case 7:
        if (op % 1000 == 7) cache.Clear();
        break;
      default:
        break;
    }
    ASSERT_LE(cache.size(), kLimitRecords);
    for (uint32_t m = 1; m <= 64 * 1024; m += 1024) {
      const char* got = cache.Find(m, kRl);
      if (!got) continue;
      ASSERT_TRUE(file.count(m)) << m;
      ASSERT_EQ(std::string(got, kRl), file[m]) << "record " << m << " after op " << op;
    }
  }
}

// When full, a record read since the hand passed stays and one not read goes.
TEST(RecordCache, KeepsWhatIsReadAgainWhenFull) {
  RecordCache cache(4 * 4);
  for (uint32_t n = 1; n <= 5; ++n) cache.Put(n, "abcd", 4);
  EXPECT_EQ(cache.Find(1, 4), nullptr);  // all read once: the first goes
  ASSERT_NE(cache.Find(2, 4), nullptr);
  cache.Put(6, "efgh", 4);
  EXPECT_NE(cache.Find(2, 4), nullptr);
  EXPECT_EQ(cache.Find(3, 4), nullptr);
  EXPECT_NE(cache.Find(4, 4), nullptr);
  EXPECT_EQ(std::string(cache.Find(6, 4), 4), "efgh");
}

// Runs of index pages read at once give back what the file held, and
// forget what a write touched.
TEST(PageRuns, GiveTheFileBytesAndForgetWhatIsWritten) {
  using cdx_detail::PageRuns;
  std::string file(3 * PageRuns::kRunBytes - 700, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 + i / 512);
  int reads = 0;
  auto fill = [&](uint8_t* to, uint64_t at) -> long {
    ++reads;
    const size_t n = std::min<size_t>(PageRuns::kRunBytes, file.size() - at);
    std::memcpy(to, file.data() + at, n);
    return static_cast<long>(n);
  };
  auto page_is = [&](const uint8_t* got, uint64_t off) {
    return got && std::memcmp(got, file.data() + off, kCdxPageSize) == 0;
  };
  PageRuns runs;
  const uint64_t a = 3 * kCdxPageSize, b = PageRuns::kRunBytes + 5 * kCdxPageSize;
  EXPECT_EQ(runs.Find(a), nullptr);
  EXPECT_TRUE(page_is(runs.Read(a, fill), a));
  EXPECT_TRUE(page_is(runs.Find(a + 20 * kCdxPageSize), a + 20 * kCdxPageSize));  // came with it
  EXPECT_TRUE(page_is(runs.Read(b, fill), b));
  EXPECT_EQ(reads, 2);
  runs.Drop(a + 2 * kCdxPageSize + 8, 4);  // a write inside the first run
  EXPECT_EQ(runs.Find(a), nullptr);
  EXPECT_TRUE(page_is(runs.Find(b), b));
  // The last run is short: a page past the end of the file is not there.
  const uint64_t last = 2 * PageRuns::kRunBytes;
  EXPECT_TRUE(page_is(runs.Read(last, fill), last));
  EXPECT_EQ(runs.Find(file.size() - 100), nullptr);
  runs.Clear();
  EXPECT_EQ(runs.Find(b), nullptr);
}

}  // namespace
}  // namespace tolmo::storage
