// Records of a table open for exclusive use, kept once read at random (as
// seeks read them): nobody else writes the file, so what was read stays
// true until the table's own writes, which patch or drop what is kept.
//
// Records are found through an open-addressing table (one cache line per
// look-up in the common case) and live in one region reserved at its full
// size and filled as they are read, so that a record's bytes never move
// while it is kept; once they are many, large pages are asked for where
// the system offers them (fewer faults while filling, fewer misses of the
// address cache when reading at random). When the limit is reached a clock hand picks the
// record that goes: one not read since the hand last passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolmo::storage {

class RecordCache {
 public:
  static constexpr size_t kDefaultLimitBytes = size_t{32} << 20;

  explicit RecordCache(size_t limit_bytes = kDefaultLimitBytes) : limit_(limit_bytes) {}
  ~RecordCache();
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;

  // Record n's `rl` bytes, or nullptr when not kept. Valid until the next
  // Put or Clear.
  const char* Find(uint32_t n, size_t rl);
  // Keeps (or refreshes) record n's bytes.
  void Put(uint32_t n, const char* bytes, size_t rl);
  // Refreshes record n's bytes when kept.
  void Patch(uint32_t n, const char* bytes, size_t rl);
  // Forgets record n.
  void Erase(uint32_t n);
  // Forgets everything and gives the memory back.
  void Clear();
  // Whether p points into the kept bytes.
  bool Holds(const char* p) const { return base_ && p >= base_ && p < base_ + size_; }
  size_t size() const { return entries_; }

 private:
  struct Entry {
    uint32_t recno = 0;  // 0: empty
    uint32_t slot = 0;
  };
  size_t Probe(uint32_t n) const;
  void Insert(uint32_t n, uint32_t slot);
  bool Remove(uint32_t n, uint32_t* slot);
  bool Append(const char* bytes, size_t rl);

  size_t limit_;
  std::vector<Entry> table_;  // power-of-two size, at most half full
  size_t entries_ = 0;
  char* base_ = nullptr;  // limit_ bytes reserved, size_ of them filled
  size_t size_ = 0;
  std::vector<uint32_t> recno_;  // per slot (0: free)
  std::vector<uint8_t> used_;    // per slot: read since the hand passed
  size_t hand_ = 0;
};

}  // namespace tolmo::storage
