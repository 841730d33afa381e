#include "storage/record_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace tolmo::storage {

namespace {

constexpr size_t kLargePagesFrom = size_t{4} << 20;

size_t Home(uint32_t n, size_t mask) {
  return static_cast<size_t>((static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

RecordCache::~RecordCache() { Clear(); }

void RecordCache::Clear() {
  if (base_) ::munmap(base_, limit_);
  base_ = nullptr;
  size_ = 0;
  table_ = {};
  entries_ = 0;
  recno_ = {};
  used_ = {};
  hand_ = 0;
}

// Index in table_ of record n, or of the empty entry where it would go.
size_t RecordCache::Probe(uint32_t n) const {
  const size_t mask = table_.size() - 1;
  size_t i = Home(n, mask);
  while (table_[i].recno != 0 && table_[i].recno != n) i = (i + 1) & mask;
  return i;
}

const char* RecordCache::Find(uint32_t n, size_t rl) {
  if (table_.empty()) return nullptr;
  const Entry& e = table_[Probe(n)];
  if (e.recno == 0) return nullptr;
  used_[e.slot] = 1;
  return base_ + static_cast<size_t>(e.slot) * rl;
}

void RecordCache::Insert(uint32_t n, uint32_t slot) {
  if ((entries_ + 1) * 2 > table_.size()) {
    std::vector<Entry> old = std::move(table_);
    table_.assign(std::max<size_t>(8, old.size() * 2), Entry());
    for (const Entry& e : old)
      if (e.recno != 0) table_[Probe(e.recno)] = e;
  }
  table_[Probe(n)] = {n, slot};
  ++entries_;
}

// Removes record n's entry, moving back the entries probed past it so that
// every entry stays reachable from its home.
bool RecordCache::Remove(uint32_t n, uint32_t* slot) {
  if (table_.empty()) return false;
  const size_t mask = table_.size() - 1;
  size_t i = Probe(n);
  if (table_[i].recno == 0) return false;
  *slot = table_[i].slot;
  --entries_;
  for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
    if (table_[j].recno == 0) break;
    const size_t home = Home(table_[j].recno, mask);
    // Entry j may fill the hole at i when its home is not in (i, j].
    if (((j - home) & mask) >= ((j - i) & mask)) {
      table_[i] = table_[j];
      i = j;
    }
  }
  table_[i] = Entry();
  return true;
}

bool RecordCache::Append(const char* bytes, size_t rl) {
  if (size_ + rl > limit_) return false;
  if (!base_) {
    void* p = ::mmap(nullptr, limit_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    base_ = static_cast<char*>(p);
  }
#ifdef MADV_HUGEPAGE
  // Large pages only once the records kept are many: a small table keeps
  // its few records in small pages.
  if (size_ < kLargePagesFrom && size_ + rl >= kLargePagesFrom) ::madvise(base_, limit_, MADV_HUGEPAGE);
#endif
  std::memcpy(base_ + size_, bytes, rl);
  size_ += rl;
  return true;
}

void RecordCache::Put(uint32_t n, const char* bytes, size_t rl) {
  if (n == 0 || rl == 0) return;
  if (const char* have = Find(n, rl)) {
    if (have != bytes) std::memcpy(const_cast<char*>(have), bytes, rl);
    return;
  }
  size_t slot;
  if (Append(bytes, rl)) {
    slot = recno_.size();
    recno_.push_back(n);
    used_.push_back(1);
  } else {
    if (recno_.empty()) return;
    while (used_[hand_]) {
      used_[hand_] = 0;
      hand_ = (hand_ + 1) % recno_.size();
    }
    slot = hand_;
    hand_ = (hand_ + 1) % recno_.size();
    uint32_t gone;
    if (recno_[slot] != 0) Remove(recno_[slot], &gone);
    recno_[slot] = n;
    used_[slot] = 1;
    std::memcpy(base_ + slot * rl, bytes, rl);
  }
  Insert(n, static_cast<uint32_t>(slot));
}

void RecordCache::Patch(uint32_t n, const char* bytes, size_t rl) {
  if (table_.empty()) return;
  const Entry& e = table_[Probe(n)];
  if (e.recno == 0) return;
  char* to = base_ + static_cast<size_t>(e.slot) * rl;
  if (to != bytes) std::memcpy(to, bytes, rl);
}

void RecordCache::Erase(uint32_t n) {
  uint32_t slot;
  if (!Remove(n, &slot)) return;
  recno_[slot] = 0;  // free for the hand to take
  used_[slot] = 0;
}

}  // namespace tolmo::storage
