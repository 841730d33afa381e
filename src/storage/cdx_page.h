// The page layout of CDX bags: the header offsets, the decoded form of a
// node (Page), the per-tag state, the cache of decoded pages and the key
// comparisons every search makes. Internal to the index code (cdx*.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "storage/cdx.h"

namespace tolmo::storage::cdx_detail {

// Where the fields of a 1024-byte header (the file's and each tag's) are.
inline constexpr int kHeaderRoot = 0;        // root page
inline constexpr int kHeaderFreeList = 4;    // head of the free page list (file header)
inline constexpr int kHeaderCounter = 8;     // change counter (file header)
inline constexpr int kHeaderKeyLength = 12;  // 2 bytes
inline constexpr int kHeaderOptions = 14;
inline constexpr int kHeaderSignature = 15;
inline constexpr int kHeaderTotalLength = 16;  // 2 bytes: 1024
inline constexpr int kHeaderPageLength = 18;   // 2 bytes: 512
inline constexpr int kHeaderDescending = 502;  // 2 bytes
inline constexpr int kHeaderForPos = 504;      // FOR expression: place in the pool
inline constexpr int kHeaderForLength = 506;
inline constexpr int kHeaderKeyPos = 508;      // key expression: place in the pool
inline constexpr int kHeaderKeyExprLength = 510;
inline constexpr int kHeaderPool = 512;        // the expression pool, 512 bytes



inline constexpr uint32_t kNone = 0xFFFFFFFF;
inline constexpr int kHeaderSize = 1024;
inline constexpr int kLeafHeader = 24;
inline constexpr int kLeafRoom = kCdxPageSize - kLeafHeader;  // entries and keys
inline constexpr int kInteriorHeader = 12;
inline constexpr int kMaxDepth = 64;
// Leaves a whole-tag scan reads under one lock of the bag.
inline constexpr int kScanLeavesPerLock = 64;
// Decoded pages kept before the cache is written out and emptied.
inline constexpr size_t kCacheLimitPages = 1u << 16;

// Tag directory: tag names padded to 10 bytes.
inline constexpr int kTagNameLength = 10;
inline constexpr uint8_t kDirectoryOptions = 0xE0;
inline constexpr uint8_t kTagOptions = 0x60;  // compact compound tag
inline constexpr uint8_t kOptionUnique = 0x01;
inline constexpr uint8_t kOptionFor = 0x08;
inline constexpr uint8_t kSignature = 0x01;
// Set in the reserved bytes of the file header while pages are rewritten in
// place and cleared once all are written: a bag found with it was left half
// written (a process killed, a disk that failed) and must be rebuilt. New
// pages at the end of the file go out before it is set, so a full disk is
// met while the bag is still whole.
// (Bytes 20-23 hold the other programs' signature; 24-27 are zero in their files.)
inline constexpr int kUpdateMarkOffset = 24;
inline constexpr char kUpdateMark[4] = {'U', 'P', 'D', '!'};

inline int BitWidth(uint64_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Bytes per leaf entry for a key length and a largest record number: the
// fewest whole bytes (3 at least) holding the record number beside the
// duplicate and trailing counts.
inline int EntryBytes(int key_length, uint32_t max_recno) {
  int b = BitWidth(static_cast<uint64_t>(key_length));
  int need = std::max(1, BitWidth(max_recno)) + 2 * b;
  return std::max(3, (need + 7) / 8);
}

inline std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A node of a tag's B-tree, decoded. Keys are kept whole, in comparison
// form; keys, record numbers and child pointers share one allocation, which
// for a page read from the file (Page::Make) follows the page itself, so a
// search reaches the keys without another jump in memory.
struct Page {
  uint32_t offset = 0;
  int tag = 0;  // owner: tag index, or -1 for the directory
  int kl = 0;
  bool leaf = true;
  bool dirty = false;
  uint32_t left = kNone, right = kNone;
  uint32_t data_bytes = 0;  // leaf: key bytes once compressed
  uint32_t max_recno = 0;   // leaf

  Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  // Moves are for pages of their own memory (the builder's nodes); one with
  // its entries after it gets a copy of them.
  Page(Page&& o)
      : offset(o.offset),
        tag(o.tag),
        kl(o.kl),
        leaf(o.leaf),
        dirty(o.dirty),
        left(o.left),
        right(o.right),
        data_bytes(o.data_bytes),
        max_recno(o.max_recno),
        count_(o.count_),
        cap_(o.cap_) {
    if (o.heap_) {
      heap_ = std::move(o.heap_);
      mem_ = heap_.get();
    } else if (o.mem_) {
      heap_.reset(new uint8_t[Bytes(cap_, kl)]);
      std::memcpy(heap_.get(), o.mem_, Bytes(cap_, kl));
      mem_ = heap_.get();
    }
    o.mem_ = nullptr;
    o.count_ = o.cap_ = 0;
  }
  Page& operator=(Page&&) = delete;

  // A page with room after it for `cap` entries of `key_length` bytes.
  static std::unique_ptr<Page> Make(size_t cap, int key_length) {
    const size_t spare = Bytes(cap, key_length);
    void* raw = ::operator new(sizeof(Page) + spare);
    Page* p = new (raw) Page();
    p->spare_ = static_cast<uint8_t*>(raw) + sizeof(Page);
    p->spare_bytes_ = spare;
    return std::unique_ptr<Page>(p);
  }
  static void operator delete(void* p) { ::operator delete(p); }

  size_t n() const { return count_; }
  const uint8_t* key(size_t i) const { return mem_ + i * kl; }
  uint8_t* key(size_t i) { return mem_ + i * kl; }
  uint32_t& rec(size_t i) { return recs()[i]; }
  uint32_t rec(size_t i) const { return recs()[i]; }
  const uint32_t* rec_data() const { return recs(); }
  uint32_t& child(size_t i) { return recs()[cap_ + i]; }
  uint32_t child(size_t i) const { return recs()[cap_ + i]; }

  // Makes room for `want` entries, keeping the present ones.
  void Reserve(size_t want) {
    if (want <= cap_) return;
    size_t cap = std::max(want, cap_ + cap_ / 2 + 4);
    if (!mem_ && Bytes(cap, kl) <= spare_bytes_) {
      mem_ = spare_;
      cap_ = cap;
      return;
    }
    std::unique_ptr<uint8_t[]> mem(new uint8_t[Bytes(cap, kl)]);
    if (count_) {
      std::memcpy(mem.get(), mem_, count_ * kl);
      auto* r = reinterpret_cast<uint32_t*>(mem.get() + Area(cap, kl));
      std::memcpy(r, recs(), count_ * sizeof(uint32_t));
      std::memcpy(r + cap, recs() + cap_, count_ * sizeof(uint32_t));
    }
    heap_ = std::move(mem);
    mem_ = heap_.get();
    cap_ = cap;
  }
  // Sets the number of entries; new ones are to be filled by the caller.
  void Resize(size_t n, size_t spare = 0) {
    Reserve(n + spare);
    count_ = n;
  }
  void Insert(size_t i, const uint8_t* k, uint32_t r, uint32_t c = 0) {
    Reserve(count_ + 1);
    std::memmove(key(i + 1), key(i), (count_ - i) * kl);
    std::memmove(&rec(i + 1), &rec(i), (count_ - i) * sizeof(uint32_t));
    std::memmove(&child(i + 1), &child(i), (count_ - i) * sizeof(uint32_t));
    std::memcpy(key(i), k, kl);
    rec(i) = r;
    child(i) = c;
    ++count_;
  }
  void Erase(size_t i) {
    std::memmove(key(i), key(i + 1), (count_ - i - 1) * kl);
    std::memmove(&rec(i), &rec(i + 1), (count_ - i - 1) * sizeof(uint32_t));
    std::memmove(&child(i), &child(i + 1), (count_ - i - 1) * sizeof(uint32_t));
    --count_;
  }
  // Keeps the first m entries.
  void Truncate(size_t m) { count_ = std::min(count_, m); }
  // Takes entries [from, end) of `src` as this page's entries.
  void TakeTail(const Page& src, size_t from) {
    const size_t k = src.count_ - from;
    Resize(k);
    std::memcpy(key(0), src.key(from), k * kl);
    std::memcpy(&rec(0), &src.recs()[from], k * sizeof(uint32_t));
    std::memcpy(&child(0), &src.recs()[src.cap_ + from], k * sizeof(uint32_t));
  }

 private:
  static size_t Area(size_t cap, int kl) { return (cap * static_cast<size_t>(kl) + 3) & ~size_t{3}; }
  static size_t Bytes(size_t cap, int kl) { return Area(cap, kl) + 2 * cap * sizeof(uint32_t); }
  uint32_t* recs() const { return reinterpret_cast<uint32_t*>(mem_ + Area(cap_, kl)); }

  uint8_t* mem_ = nullptr;  // the entries: in heap_, or in the room after the page
  size_t count_ = 0, cap_ = 0;
  std::unique_ptr<uint8_t[]> heap_;
  uint8_t* spare_ = nullptr;  // room after a page made by Make
  size_t spare_bytes_ = 0;
};

struct TagState {
  CdxTagInfo info;
  int index = 0;  // -1 for the directory
  KeyType type = KeyType::kCharacter;
  bool collated = true;
  uint8_t fill = ' ';
  uint32_t root = 0;
  bool root_known = false;
  bool root_dirty = false;
};

struct Loc {
  Page* page = nullptr;
  long index = 0;
};

// Decoded pages by file position (offset / 512): one array access per
// lookup, which every step of every search makes.
class PageTable {
 public:
  Page* Get(uint32_t off) const {
    size_t i = off / kCdxPageSize;
    return i < slots_.size() ? slots_[i].get() : nullptr;
  }
  Page* Put(uint32_t off, std::unique_ptr<Page> page) {
    size_t i = off / kCdxPageSize;
    if (i >= slots_.size()) slots_.resize(std::max(i + 1, slots_.size() + slots_.size() / 2));
    if (!slots_[i]) ++count_;
    slots_[i] = std::move(page);
    return slots_[i].get();
  }
  void Erase(uint32_t off) {
    size_t i = off / kCdxPageSize;
    if (i < slots_.size() && slots_[i]) {
      slots_[i].reset();
      --count_;
    }
  }
  void Clear() {
    slots_.clear();
    count_ = 0;
  }
  size_t size() const { return count_; }
  // Calls fn(page) for every page; fn returns true to drop the page.
  template <typename Fn>
  void Sweep(Fn fn) {
    for (auto& slot : slots_)
      if (slot && fn(slot.get())) {
        slot.reset();
        --count_;
      }
  }

 private:
  std::vector<std::unique_ptr<Page>> slots_;
  size_t count_ = 0;
};

// Exclusive use: the bag's bytes read in runs of pages, so that a search
// reaching a page not decoded yet finds it among its neighbours instead of
// reading the file again. Only what the file held when read is kept: every
// write of the bag drops the runs it touches (Impl::WriteAt), and the whole
// store goes with the decoded pages. Bounded; the oldest run goes first.
class PageRuns {
 public:
  static constexpr size_t kRunBytes = 32 * 1024;
  static constexpr size_t kMaxRuns = 512;  // 16 MB

  // The 512 bytes at `off` when a run holding them whole was read.
  const uint8_t* Find(uint64_t off) const {
    const size_t r = static_cast<size_t>(off / kRunBytes);
    if (r >= runs_.size() || !runs_[r].bytes) return nullptr;
    const size_t at = static_cast<size_t>(off % kRunBytes);
    return at + kCdxPageSize <= runs_[r].valid ? runs_[r].bytes.get() + at : nullptr;
  }
  // Stores the run holding `off`; `fill` reads up to kRunBytes at the run's
  // start into the buffer and returns how many bytes it read (< 0: error).
  template <typename Fill>
  const uint8_t* Read(uint64_t off, Fill fill) {
    const size_t r = static_cast<size_t>(off / kRunBytes);
    if (r >= runs_.size()) runs_.resize(r + 1);
    Run& run = runs_[r];
    if (!run.bytes) {
      if (order_.size() >= kMaxRuns) {
        const size_t old = order_.front();
        order_.erase(order_.begin());
        runs_[old] = Run();
      }
      run.bytes.reset(new uint8_t[kRunBytes]);
      order_.push_back(r);
    }
    const long got = fill(run.bytes.get(), static_cast<uint64_t>(r) * kRunBytes);
    run.valid = got > 0 ? static_cast<size_t>(got) : 0;
    return Find(off);
  }
  // Forgets what overlaps [off, off + len).
  void Drop(uint64_t off, uint64_t len) {
    if (len == 0 || runs_.empty()) return;
    const size_t last = std::min(runs_.size() - 1, static_cast<size_t>((off + len - 1) / kRunBytes));
    for (size_t r = static_cast<size_t>(off / kRunBytes); r <= last; ++r) runs_[r].valid = 0;
  }
  void Clear() {
    runs_.clear();
    order_.clear();
  }

 private:
  struct Run {
    std::unique_ptr<uint8_t[]> bytes;
    size_t valid = 0;  // bytes read from the file's run start
  };
  std::vector<Run> runs_;      // by off / kRunBytes
  std::vector<size_t> order_;  // runs holding memory, oldest first
};

inline uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// Length of the common prefix of two keys, eight bytes at a time.
inline int CommonPrefix(const uint8_t* a, const uint8_t* b, int kl) {
  int i = 0;
  for (; i + 8 <= kl; i += 8) {
    uint64_t x = LoadBe64(a + i) ^ LoadBe64(b + i);
    if (x) return i + __builtin_clzll(x) / 8;
  }
  while (i < kl && a[i] == b[i]) ++i;
  return i;
}

// memcmp of keys, with the first eight bytes (which settle most
// comparisons: a number, an account code) compared as one word.
inline int CompareKeys(const uint8_t* a, const uint8_t* b, int kl) {
  if (kl >= 8) {
    uint64_t x = LoadBe64(a), y = LoadBe64(b);
    if (x != y) return x < y ? -1 : 1;
    return kl == 8 ? 0 : std::memcmp(a + 8, b + 8, static_cast<size_t>(kl - 8));
  }
  return std::memcmp(a, b, static_cast<size_t>(kl));
}

inline int TrailingFill(const uint8_t* k, int kl, uint8_t fill) {
  int t = 0;
  while (t < kl && k[kl - 1 - t] == fill) ++t;
  return t;
}

// Duplicate count of a leaf key after its predecessor `prev` (null for a
// page's first key): the whole common prefix, which may reach into the
// previous key's padding, as the xBase runtimes write it.
inline int DupCount(const uint8_t* prev, const uint8_t* cur, int kl, int trail) {
  if (!prev) return 0;
  return std::min(CommonPrefix(prev, cur, kl), kl - trail);
}

// Key bytes an entry takes in a leaf.
inline int StoredBytes(const uint8_t* prev, const uint8_t* cur, int kl, uint8_t fill) {
  int trail = TrailingFill(cur, kl, fill);
  return kl - DupCount(prev, cur, kl, trail) - trail;
}

inline int CompareEntry(const uint8_t* ka, uint32_t ra, const uint8_t* kb, uint32_t rb, int kl) {
  int c = CompareKeys(ka, kb, kl);
  if (c) return c;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}


}  // namespace tolmo::storage::cdx_detail
