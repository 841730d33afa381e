#include "storage/cdx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "storage/collation.h"
#include "storage/file_lock.h"
#include "storage/sync_scope.h"

namespace tolmo::storage {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr int kHeaderSize = 1024;
constexpr int kLeafHeader = 24;
constexpr int kLeafRoom = kCdxPageSize - kLeafHeader;  // entries and keys
constexpr int kInteriorHeader = 12;
constexpr int kMaxDepth = 64;
// A bulk build leaves this many bytes free in each leaf, so that the first
// inserts after a rebuild do not split nearly every leaf they touch.
constexpr int kBuildSlack = 48;
// Decoded pages kept before the cache is written out and emptied.
constexpr size_t kCacheLimitPages = 1u << 16;

// Tag directory: tag names padded to 10 bytes.
constexpr int kTagNameLength = 10;
constexpr uint8_t kDirectoryOptions = 0xE0;
constexpr uint8_t kTagOptions = 0x60;  // compact compound tag
constexpr uint8_t kOptionUnique = 0x01;
constexpr uint8_t kOptionFor = 0x08;
constexpr uint8_t kSignature = 0x01;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (24 - 8 * i)) & 0xFF;
}

int BitWidth(uint64_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

bool PreadAll(int fd, void* buf, size_t n, off_t off) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    off += r;
  }
  return true;
}

bool PwriteAll(int fd, const void* buf, size_t n, off_t off) {
  auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = ::pwrite(fd, p, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    off += r;
  }
  return true;
}

Status OsError(const std::string& what, const std::string& path, int err) {
  ErrorKind kind = ErrorKind::kIoError;
  switch (err) {
    case ENOENT: kind = ErrorKind::kFileNotFound; break;
    case ENOTDIR: kind = ErrorKind::kPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: kind = ErrorKind::kAccessDenied; break;
    default: break;
  }
  return Status::Error(kind, what + " " + path + ": " + std::strerror(err), err);
}

// Bytes per leaf entry for a key length and a largest record number: the
// fewest whole bytes (3 at least) holding the record number beside the
// duplicate and trailing counts.
int EntryBytes(int key_length, uint32_t max_recno) {
  int b = BitWidth(static_cast<uint64_t>(key_length));
  int need = std::max(1, BitWidth(max_recno)) + 2 * b;
  return std::max(3, (need + 7) / 8);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

int ProgressPercent(uint32_t recno, uint32_t total, int step, int steps) {
  if (total == 0 || steps <= 0) return 0;
  double v = (static_cast<double>(recno) / total * 100.0) / steps + (100.0 / steps) * (step - 1);
  return static_cast<int>(std::trunc(v));
}

// ---------------------------------------------------------------------------

namespace {

// A node of a tag's B-tree, decoded. Keys are kept whole, in comparison
// form; keys, record numbers and child pointers share one allocation.
struct Page {
  uint32_t offset = 0;
  int tag = 0;  // owner: tag index, or -1 for the directory
  int kl = 0;
  bool leaf = true;
  bool dirty = false;
  uint32_t left = kNone, right = kNone;
  uint32_t data_bytes = 0;  // leaf: key bytes once compressed
  uint32_t max_recno = 0;   // leaf

  size_t n() const { return count_; }
  const uint8_t* key(size_t i) const { return mem_.get() + i * kl; }
  uint8_t* key(size_t i) { return mem_.get() + i * kl; }
  uint32_t& rec(size_t i) { return recs()[i]; }
  uint32_t rec(size_t i) const { return recs()[i]; }
  const uint32_t* rec_data() const { return recs(); }
  uint32_t& child(size_t i) { return recs()[cap_ + i]; }
  uint32_t child(size_t i) const { return recs()[cap_ + i]; }

  // Makes room for `want` entries, keeping the present ones.
  void Reserve(size_t want) {
    if (want <= cap_) return;
    size_t cap = std::max(want, cap_ + cap_ / 2 + 4);
    std::unique_ptr<uint8_t[]> mem(new uint8_t[Area(cap) + 2 * cap * sizeof(uint32_t)]);
    if (count_) {
      std::memcpy(mem.get(), mem_.get(), count_ * kl);
      auto* r = reinterpret_cast<uint32_t*>(mem.get() + Area(cap));
      std::memcpy(r, recs(), count_ * sizeof(uint32_t));
      std::memcpy(r + cap, recs() + cap_, count_ * sizeof(uint32_t));
    }
    mem_ = std::move(mem);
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
  size_t Area(size_t cap) const { return (cap * static_cast<size_t>(kl) + 3) & ~size_t{3}; }
  uint32_t* recs() const { return reinterpret_cast<uint32_t*>(mem_.get() + Area(cap_)); }

  std::unique_ptr<uint8_t[]> mem_;
  size_t count_ = 0, cap_ = 0;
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

uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// Length of the common prefix of two keys, eight bytes at a time.
int CommonPrefix(const uint8_t* a, const uint8_t* b, int kl) {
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

int TrailingFill(const uint8_t* k, int kl, uint8_t fill) {
  int t = 0;
  while (t < kl && k[kl - 1 - t] == fill) ++t;
  return t;
}

// Duplicate count of a leaf key after its predecessor `prev` (null for a
// page's first key): the whole common prefix, which may reach into the
// previous key's padding, as the xBase runtimes write it.
int DupCount(const uint8_t* prev, const uint8_t* cur, int kl, int trail) {
  if (!prev) return 0;
  return std::min(CommonPrefix(prev, cur, kl), kl - trail);
}

// Key bytes an entry takes in a leaf.
int StoredBytes(const uint8_t* prev, const uint8_t* cur, int kl, uint8_t fill) {
  int trail = TrailingFill(cur, kl, fill);
  return kl - DupCount(prev, cur, kl, trail) - trail;
}

inline int CompareEntry(const uint8_t* ka, uint32_t ra, const uint8_t* kb, uint32_t rb, int kl) {
  int c = CompareKeys(ka, kb, kl);
  if (c) return c;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

}  // namespace

struct CdxFile::Impl {
  std::string path;
  int fd = -1;
  OpenMode mode = OpenMode::kShared;
  uint64_t file_size = 0;
  uint32_t free_head = 0;
  uint32_t counter = 0;
  bool header_values_known = false;
  bool file_header_dirty = false;

  TagState dir;
  std::vector<TagState> tags;
  PageTable cache;
  std::vector<uint32_t> dirty_pages;  // offsets of pages marked dirty since the last write
  std::vector<std::pair<uint32_t, uint32_t>> freed;  // (page, next free) to write
  uint64_t epoch = 1;

  std::vector<Loc> search_path, update_path;  // reused, to spare allocations
  std::string probe;

  int lock_depth = 0;
  bool write_locked = false;
  int update_depth = 0;
  bool update_changed = false;
  Status broken;  // set when an update failed half-way in exclusive use

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  bool shared() const { return mode != OpenMode::kExclusive; }
  TagState& T(int tag) { return tag < 0 ? dir : tags[static_cast<size_t>(tag)]; }
  const TagState& T(int tag) const { return tag < 0 ? dir : tags[static_cast<size_t>(tag)]; }
  int KL(int tag) const { return T(tag).info.key_length; }

  Status Corrupt(const std::string& what) const {
    return Status::Error(ErrorKind::kCorrupt, "The index file " + path + " is damaged: " + what);
  }
  Status IoError(const std::string& what) const {
    return OsError(what, path, errno ? errno : EIO);
  }

  // --- locks and change detection -------------------------------------------

  Status ReadHeaderValues(uint32_t* free, uint32_t* count) {
    uint8_t b[8];
    if (!PreadAll(fd, b, 8, 4)) return IoError("Cannot read the header of");
    *free = Le32(b);
    *count = Le32(b + 4);
    return Status::Ok();
  }

  void MarkDirty(Page* p) {
    if (!p->dirty) {
      p->dirty = true;
      dirty_pages.push_back(p->offset);
    }
  }

  void DropCache() {
    cache.Clear();
    dirty_pages.clear();
    freed.clear();
    dir.root_known = false;
    for (TagState& t : tags) t.root_known = false;
    ++epoch;
  }

  // Other processes' changes show in the free-list head and change counter.
  Status CheckChanges() {
    uint32_t f = 0, c = 0;
    Status s = ReadHeaderValues(&f, &c);
    if (!s.ok()) return s;
    // The file only grows through an update, which moves the counter; an
    // update of ours needs the size in any case.
    const bool changed = !header_values_known || f != free_head || c != counter;
    if (changed) {
      DropCache();
      free_head = f;
      counter = c;
      header_values_known = true;
    }
    if (changed || write_locked) {
      struct stat st;
      if (::fstat(fd, &st) != 0) return IoError("Cannot read the size of");
      file_size = static_cast<uint64_t>(st.st_size) & ~uint64_t{kCdxPageSize - 1};
    }
    return Status::Ok();
  }

  Status ReadLock() {
    if (!broken.ok()) return broken;
    if (!shared() || lock_depth > 0) {
      ++lock_depth;
      return Status::Ok();
    }
    if (!LockRangeShared(fd, kIndexLockOffset, 1, /*wait=*/true))
      return Status::Error(ErrorKind::kLockViolation, "Cannot lock the index file " + path, errno);
    lock_depth = 1;
    Status s = CheckChanges();
    if (!s.ok()) Unlock();
    return s;
  }

  Status WriteLock() {
    if (!broken.ok()) return broken;
    if (mode == OpenMode::kReadOnly)
      return Status::Error(ErrorKind::kReadOnly, "The index file " + path + " is open read-only");
    if (!shared()) {
      ++lock_depth;
      return Status::Ok();
    }
    if (lock_depth > 0) {
      if (!write_locked)
        return Status::Error(ErrorKind::kInvalidArgument,
                             "Index update inside a read of " + path);
      ++lock_depth;
      return Status::Ok();
    }
    if (!LockRange(fd, kIndexLockOffset, 1, /*wait=*/true))
      return Status::Error(ErrorKind::kLockViolation, "Cannot lock the index file " + path, errno);
    lock_depth = 1;
    write_locked = true;
    Status s = CheckChanges();
    if (!s.ok()) Unlock();
    return s;
  }

  void Unlock() {
    if (lock_depth == 0) return;
    if (--lock_depth > 0) return;
    if (shared()) UnlockRange(fd, kIndexLockOffset, 1);
    write_locked = false;
  }

  // Keeps memory bounded: between operations, writes what changed (exclusive
  // use) and forgets about half of the decoded pages, leaves first, since
  // the upper levels are what every search goes through.
  Status TrimCache() {
    if (cache.size() < kCacheLimitPages || lock_depth > 0) return Status::Ok();
    if (!shared()) {
      Status s = WriteDirty();
      if (!s.ok()) return s;
    }
    const size_t target = kCacheLimitPages / 2;
    for (int pass = 0; pass < 2 && cache.size() > target; ++pass)
      cache.Sweep([&](const Page* p) {
        return cache.size() > target && !p->dirty && (pass == 1 || p->leaf);
      });
    ++epoch;
    return Status::Ok();
  }

  // --- pages ------------------------------------------------------------------

  Status Root(TagState& t, uint32_t* root) {
    if (!t.root_known) {
      uint8_t b[4];
      if (!PreadAll(fd, b, 4, t.info.header_offset)) return IoError("Cannot read");
      t.root = Le32(b);
      t.root_known = true;
    }
    *root = t.root;
    return Status::Ok();
  }

  bool ValidPageOffset(uint32_t off) const {
    return off != kNone && off % kCdxPageSize == 0 && off >= kCdxPageSize &&
           static_cast<uint64_t>(off) + kCdxPageSize <= file_size;
  }

  Status LoadPage(int tag, uint32_t off, Page** out) {
    if (Page* hit = cache.Get(off)) {
      if (hit->tag != tag) return Corrupt("page " + std::to_string(off) + " belongs to two tags");
      *out = hit;
      return Status::Ok();
    }
    if (!ValidPageOffset(off))
      return Corrupt("page pointer " + std::to_string(off) + " outside the file");
    uint8_t buf[kCdxPageSize];
    if (!PreadAll(fd, buf, kCdxPageSize, off)) return IoError("Cannot read");
    auto page = std::make_unique<Page>();
    page->offset = off;
    page->tag = tag;
    Status s = Decode(T(tag), buf, page.get());
    if (!s.ok()) return s;
    *out = cache.Put(off, std::move(page));
    return Status::Ok();
  }

  Status Decode(const TagState& t, const uint8_t* buf, Page* p) {
    const int kl = t.info.key_length;
    auto bad = [&](const char* what) {
      return Corrupt(std::string(what) + " in page " + std::to_string(p->offset));
    };
    p->kl = kl;
    uint16_t attr = Le16(buf);
    size_t n = Le16(buf + 2);
    p->left = Le32(buf + 4);
    p->right = Le32(buf + 8);
    p->leaf = (attr & 2) != 0;
    if (attr > 3) return bad("bad node type");
    // Room for a few inserts before the vectors grow.
    p->Resize(n, 4);
    if (p->leaf) {
      uint32_t rmask = Le32(buf + 14);
      uint32_t dmask = buf[18], tmask = buf[19];
      int rbits = buf[20], dbits = buf[21], tbits = buf[22], nb = buf[23];
      if (nb < 1 || nb > 8 || rbits + dbits + tbits > nb * 8 || n * nb > kLeafRoom)
        return bad("bad leaf layout");
      const size_t entries_end = kLeafHeader + n * nb;
      size_t key_end = kCdxPageSize;
      uint32_t maxr = 0, data = 0;
      for (size_t i = 0; i < n; ++i) {
        uint64_t v = 0;
        const uint8_t* e = buf + kLeafHeader + i * nb;
        for (int k = nb - 1; k >= 0; --k) v = (v << 8) | e[k];
        uint32_t rec = static_cast<uint32_t>(v & rmask);
        int dup = static_cast<int>((v >> rbits) & dmask);
        int trail = static_cast<int>((v >> (rbits + dbits)) & tmask);
        if (i == 0) dup = 0;  // a page's first key is written whole
        if (dup + trail > kl) return bad("bad key counts");
        size_t len = static_cast<size_t>(kl - dup - trail);
        if (key_end < entries_end + len) return bad("keys overlap entries");
        key_end -= len;
        uint8_t* dst = p->key(i);
        if (dup) std::memcpy(dst, dst - kl, dup);  // the previous key, padding included
        std::memcpy(dst + dup, buf + key_end, len);
        if (t.collated) BytesToWeights(dst + dup, len);
        std::memset(dst + dup + len, t.fill, trail);
        p->rec(i) = rec;
        maxr = std::max(maxr, rec);
        // In order after the previous entry, and its size as this program
        // writes it, in one pass.
        int fill_tail = TrailingFill(dst, kl, t.fill);
        if (i > 0) {
          const uint8_t* prev = dst - kl;
          int common = CommonPrefix(prev, dst, kl);
          if (common == kl ? p->rec(i - 1) >= rec : prev[common] > dst[common])
            return bad("keys out of order");
          data += static_cast<uint32_t>(kl - std::min(common, kl - fill_tail) - fill_tail);
        } else {
          data += static_cast<uint32_t>(kl - fill_tail);
        }
      }
      p->max_recno = maxr;
      p->data_bytes = data;
    } else {
      if (n == 0 || n * (kl + 8) > kCdxPageSize - kInteriorHeader) return bad("bad node size");
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = buf + kInteriorHeader + i * (kl + 8);
        uint8_t* dst = p->key(i);
        std::memcpy(dst, e, kl);
        if (t.collated) BytesToWeights(dst, kl);
        p->rec(i) = Be32(e + kl);
        p->child(i) = Be32(e + kl + 4);
        if (i > 0 && CompareEntry(p->key(i - 1), p->rec(i - 1), dst, p->rec(i), kl) >= 0)
          return bad("keys out of order");
      }
    }
    return Status::Ok();
  }

  // Writes a page image; false when the keys do not fit (callers split first).
  bool Encode(const TagState& t, const Page& p, uint8_t* buf) const {
    std::memset(buf, 0, kCdxPageSize);
    const int kl = p.kl;
    const bool root = t.root == p.offset;
    PutLe16(buf, static_cast<uint16_t>((p.leaf ? 2 : 0) | (root ? 1 : 0)));
    PutLe16(buf + 2, static_cast<uint16_t>(p.n()));
    PutLe32(buf + 4, p.left);
    PutLe32(buf + 8, p.right);
    if (!p.leaf) {
      for (size_t i = 0; i < p.n(); ++i) {
        uint8_t* e = buf + kInteriorHeader + i * (kl + 8);
        std::memcpy(e, p.key(i), kl);
        if (t.collated) WeightsToBytes(e, kl);
        PutBe32(e + kl, p.rec(i));
        PutBe32(e + kl + 4, p.child(i));
      }
      return p.n() * (kl + 8) <= kCdxPageSize - kInteriorHeader;
    }
    int b = BitWidth(static_cast<uint64_t>(kl));
    int nb = EntryBytes(kl, p.max_recno);
    int rbits = nb * 8 - 2 * b;
    uint32_t rmask = rbits >= 32 ? 0xFFFFFFFFu : (1u << rbits) - 1;
    uint8_t cmask = static_cast<uint8_t>((1u << b) - 1);
    size_t key_end = kCdxPageSize;
    for (size_t i = 0; i < p.n(); ++i) {
      const uint8_t* cur = p.key(i);
      const uint8_t* prev = i ? p.key(i - 1) : nullptr;
      int trail = TrailingFill(cur, kl, t.fill);
      int dup = DupCount(prev, cur, kl, trail);
      size_t len = static_cast<size_t>(kl - dup - trail);
      if (key_end < kLeafHeader + p.n() * nb + len) return false;
      key_end -= len;
      std::memcpy(buf + key_end, cur + dup, len);
      if (t.collated) WeightsToBytes(buf + key_end, len);
      uint64_t v = p.rec(i) | (static_cast<uint64_t>(dup) << rbits) |
                   (static_cast<uint64_t>(trail) << (rbits + b));
      uint8_t* e = buf + kLeafHeader + i * nb;
      for (int k = 0; k < nb; ++k) e[k] = static_cast<uint8_t>(v >> (8 * k));
    }
    size_t used = kLeafHeader + p.n() * nb + (kCdxPageSize - key_end);
    PutLe16(buf + 12, static_cast<uint16_t>(kCdxPageSize - used));
    PutLe32(buf + 14, rmask);
    buf[18] = cmask;
    buf[19] = cmask;
    buf[20] = static_cast<uint8_t>(rbits);
    buf[21] = static_cast<uint8_t>(b);
    buf[22] = static_cast<uint8_t>(b);
    buf[23] = static_cast<uint8_t>(nb);
    return true;
  }

  bool Fits(const Page& p) const {
    if (!p.leaf) return p.n() * (p.kl + 8) <= kCdxPageSize - kInteriorHeader;
    return kLeafHeader + p.n() * EntryBytes(p.kl, p.max_recno) + p.data_bytes <= kCdxPageSize;
  }

  void RecountLeaf(const TagState& t, Page* p) {
    p->data_bytes = 0;
    p->max_recno = 0;
    for (size_t i = 0; i < p->n(); ++i) {
      p->data_bytes += StoredBytes(i ? p->key(i - 1) : nullptr, p->key(i), p->kl, t.fill);
      p->max_recno = std::max(p->max_recno, p->rec(i));
    }
  }

  Status WriteDirty() {
    uint8_t buf[kCdxPageSize];
    std::vector<Page*> dirty;
    for (uint32_t off : dirty_pages) {
      Page* p = cache.Get(off);
      if (p && p->dirty) dirty.push_back(p);
    }
    dirty_pages.clear();
    std::sort(dirty.begin(), dirty.end(),
              [](const Page* a, const Page* b) { return a->offset < b->offset; });
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    // Neighbouring pages go out in one write.
    constexpr size_t kRun = 64;
    std::vector<uint8_t> run(kRun * kCdxPageSize);
    for (size_t i = 0; i < dirty.size();) {
      size_t n = 0;
      const uint32_t first = dirty[i]->offset;
      while (i < dirty.size() && n < kRun &&
             dirty[i]->offset == first + n * static_cast<uint32_t>(kCdxPageSize)) {
        Page* p = dirty[i];
        if (!Encode(T(p->tag), *p, run.data() + n * kCdxPageSize))
          return Corrupt("page " + std::to_string(p->offset) + " overfull");
        ++n;
        ++i;
      }
      if (!PwriteAll(fd, run.data(), n * kCdxPageSize, first)) return IoError("Cannot write to");
      for (size_t k = i - n; k < i; ++k) dirty[k]->dirty = false;
    }
    for (auto [off, next] : freed) {
      std::memset(buf, 0, kCdxPageSize);
      PutLe32(buf, next);
      if (!PwriteAll(fd, buf, kCdxPageSize, off)) return IoError("Cannot write to");
    }
    freed.clear();
    for (TagState* t : AllTags()) {
      if (!t->root_dirty) continue;
      uint8_t b[4];
      PutLe32(b, t->root);
      if (!PwriteAll(fd, b, 4, t->info.header_offset)) return IoError("Cannot write to");
      t->root_dirty = false;
    }
    if (file_header_dirty) {
      uint8_t b[4];
      PutLe32(b, free_head);
      if (!PwriteAll(fd, b, 4, 4)) return IoError("Cannot write to");
      file_header_dirty = false;
    }
    return Status::Ok();
  }

  std::vector<TagState*> AllTags() {
    std::vector<TagState*> v{&dir};
    for (TagState& t : tags) v.push_back(&t);
    return v;
  }

  // A page for a new node: the head of the free list, or a new page at the
  // end of the file.
  uint32_t AllocatePage(Status* st) {
    if (free_head != 0 && free_head != kNone) {
      uint32_t off = free_head;
      if (!ValidPageOffset(off)) {
        *st = Corrupt("free page list points outside the file");
        return 0;
      }
      if (cache.Get(off)) {
        *st = Corrupt("free page " + std::to_string(off) + " is still in use");
        return 0;
      }
      uint32_t next = 0;
      // Pages freed since the last write are the most recent ones.
      auto it = std::find_if(freed.rbegin(), freed.rend(),
                             [&](const auto& f) { return f.first == off; });
      if (it != freed.rend()) {
        next = it->second;
        freed.erase(std::next(it).base());
      } else {
        // A free page as this program writes it: the next one's position,
        // then zeros. A page freed by another program in another layout
        // is still reused, but the list is not followed past it (its other
        // pages stay unused rather than risk taking a live one).
        uint8_t b[kCdxPageSize];
        if (!PreadAll(fd, b, kCdxPageSize, off)) {
          *st = IoError("Cannot read");
          return 0;
        }
        next = Le32(b);
        bool ours = std::all_of(b + 4, b + kCdxPageSize, [](uint8_t c) { return c == 0; });
        if (!ours || (next != 0 && next != kNone && !ValidPageOffset(next))) next = 0;
      }
      free_head = next;
      file_header_dirty = true;
      return off;
    }
    uint32_t off = static_cast<uint32_t>(file_size);
    file_size += kCdxPageSize;
    return off;
  }

  Page* NewPage(int tag, bool leaf, Status* st) {
    uint32_t off = AllocatePage(st);
    if (!st->ok()) return nullptr;
    auto page = std::make_unique<Page>();
    page->offset = off;
    page->tag = tag;
    page->kl = KL(tag);
    page->leaf = leaf;
    Page* p = cache.Put(off, std::move(page));
    MarkDirty(p);
    return p;
  }

  void FreePage(Page* p) {
    uint32_t off = p->offset;
    freed.emplace_back(off, free_head);
    free_head = off;
    file_header_dirty = true;
    cache.Erase(off);
  }

  // --- searching --------------------------------------------------------------

  // Path from the root to the leaf where (key, recno) is or would go; each
  // step records the entry followed.
  Status Descend(int tag, const uint8_t* key, uint32_t recno, std::vector<Loc>* path) {
    path->clear();
    TagState& t = T(tag);
    const int kl = t.info.key_length;
    uint32_t off = 0;
    Status s = Root(t, &off);
    if (!s.ok()) return s;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      Page* p;
      s = LoadPage(tag, off, &p);
      if (!s.ok()) return s;
      size_t lo = 0, hi = p->n();
      while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (CompareEntry(p->key(mid), p->rec(mid), key, recno, kl) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (p->leaf) {
        path->push_back({p, static_cast<long>(lo)});
        return Status::Ok();
      }
      if (lo == p->n()) lo = p->n() - 1;
      path->push_back({p, static_cast<long>(lo)});
      off = p->child(lo);
    }
    return Corrupt("tree deeper than " + std::to_string(kMaxDepth) + " levels");
  }

  // Loads a sibling leaf and checks that it continues the order.
  Status Sibling(int tag, const Page* from, bool forward, const uint8_t* edge_key,
                 uint32_t edge_recno, Page** out) {
    uint32_t off = forward ? from->right : from->left;
    Page* q;
    Status s = LoadPage(tag, off, &q);
    if (!s.ok()) return s;
    if (!q->leaf || q == from) return Corrupt("bad sibling link in page " + std::to_string(from->offset));
    if (edge_key && q->n() > 0) {
      size_t i = forward ? 0 : q->n() - 1;
      int c = CompareEntry(q->key(i), q->rec(i), edge_key, edge_recno, q->kl);
      if (forward ? c <= 0 : c >= 0)
        return Corrupt("keys out of order between pages " + std::to_string(from->offset) +
                       " and " + std::to_string(off));
    }
    *out = q;
    return Status::Ok();
  }

  // Moves `loc` forward onto an entry, across empty pages; *end when there is
  // none. The last entry seen (if any) bounds what may follow.
  Status Forward(int tag, Loc* loc, bool* end) {
    *end = false;
    const uint8_t* edge = nullptr;
    uint32_t edge_recno = 0;
    if (loc->index > 0 && loc->index <= static_cast<long>(loc->page->n())) {
      edge = loc->page->key(loc->index - 1);
      edge_recno = loc->page->rec(loc->index - 1);
    }
    uint64_t steps = 0;
    while (loc->index >= static_cast<long>(loc->page->n())) {
      if (loc->page->right == kNone) {
        *end = true;
        return Status::Ok();
      }
      if (++steps > file_size / kCdxPageSize) return Corrupt("sibling links form a loop");
      Page* q;
      Status s = Sibling(tag, loc->page, true, edge, edge_recno, &q);
      if (!s.ok()) return s;
      if (loc->page->n() > 0) {
        edge = loc->page->key(loc->page->n() - 1);
        edge_recno = loc->page->rec(loc->page->n() - 1);
      }
      loc->page = q;
      loc->index = 0;
    }
    return Status::Ok();
  }

  Status Backward(int tag, Loc* loc, bool* start) {
    *start = false;
    const uint8_t* edge = nullptr;
    uint32_t edge_recno = 0;
    if (loc->index + 1 >= 0 && loc->index + 1 < static_cast<long>(loc->page->n())) {
      edge = loc->page->key(loc->index + 1);
      edge_recno = loc->page->rec(loc->index + 1);
    }
    uint64_t steps = 0;
    while (loc->index < 0) {
      if (loc->page->left == kNone) {
        *start = true;
        return Status::Ok();
      }
      if (++steps > file_size / kCdxPageSize) return Corrupt("sibling links form a loop");
      Page* q;
      Status s = Sibling(tag, loc->page, false, edge, edge_recno, &q);
      if (!s.ok()) return s;
      if (loc->page->n() > 0) {
        edge = loc->page->key(0);
        edge_recno = loc->page->rec(0);
      }
      loc->page = q;
      loc->index = static_cast<long>(q->n()) - 1;
    }
    return Status::Ok();
  }

  Status LowerBound(int tag, const uint8_t* key, uint32_t recno, Loc* loc) {
    std::vector<Loc>& path = search_path;
    Status s = Descend(tag, key, recno, &path);
    if (!s.ok()) return s;
    *loc = path.back();
    return Status::Ok();
  }

  void SetPos(const Loc& loc, CdxPosition* pos) const {
    const Page* p = loc.page;
    pos->recno = p->rec(static_cast<size_t>(loc.index));
    pos->sort_key.assign(reinterpret_cast<const char*>(p->key(static_cast<size_t>(loc.index))),
                         p->kl);
    pos->page = p->offset;
    pos->index = static_cast<uint32_t>(loc.index);
    pos->epoch = epoch;
    if (pos->recno == 0) pos->recno = kNone;  // keep "on an entry" for a bad record number 0
  }

  static void ClearPos(CdxPosition* pos) {
    pos->recno = 0;
    pos->sort_key.clear();
    pos->epoch = 0;
  }

  static uint32_t PosRecno(const CdxPosition& pos) { return pos.recno == kNone ? 0 : pos.recno; }

  // Where `pos` is: the entry itself (*exact) or the place after it when it
  // has gone meanwhile.
  Status Relocate(int tag, const CdxPosition& pos, Loc* loc, bool* exact) {
    const int kl = KL(tag);
    if (pos.epoch == epoch) {
      Page* p = cache.Get(pos.page);
      if (p && p->tag == tag && pos.index < p->n()) {
        if (p->leaf && p->rec(pos.index) == PosRecno(pos) &&
            std::memcmp(p->key(pos.index), pos.sort_key.data(), kl) == 0) {
          *loc = {p, static_cast<long>(pos.index)};
          *exact = true;
          return Status::Ok();
        }
      }
    }
    if (static_cast<int>(pos.sort_key.size()) != kl)
      return Status::Error(ErrorKind::kInvalidArgument, "Position of another tag in " + path);
    Status s = LowerBound(tag, reinterpret_cast<const uint8_t*>(pos.sort_key.data()),
                          PosRecno(pos), loc);
    if (!s.ok()) return s;
    const Page* p = loc->page;
    *exact = loc->index < static_cast<long>(p->n()) &&
             p->rec(static_cast<size_t>(loc->index)) == PosRecno(pos) &&
             std::memcmp(p->key(static_cast<size_t>(loc->index)), pos.sort_key.data(), kl) == 0;
    return Status::Ok();
  }

  // One entry forward or back under the read lock; off the entries on failure.
  Status Step(int tag, CdxPosition* pos, bool forward) {
    if (!pos->on_entry()) return Status::Ok();
    Status s = TrimCache();
    if (s.ok()) s = ReadLock();
    if (!s.ok()) return s;
    s = forward ? StepNext(tag, pos) : StepPrev(tag, pos);
    Unlock();
    if (!s.ok()) ClearPos(pos);
    return s;
  }

  Status StepNext(int tag, CdxPosition* pos) {
    Loc loc;
    bool exact, end;
    Status s = Relocate(tag, *pos, &loc, &exact);
    if (!s.ok()) return s;
    if (exact) ++loc.index;
    s = Forward(tag, &loc, &end);
    if (!s.ok()) return s;
    if (end)
      ClearPos(pos);
    else
      SetPos(loc, pos);
    return Status::Ok();
  }

  Status StepPrev(int tag, CdxPosition* pos) {
    Loc loc;
    bool exact, start;
    Status s = Relocate(tag, *pos, &loc, &exact);
    if (!s.ok()) return s;
    --loc.index;
    s = Backward(tag, &loc, &start);
    if (!s.ok()) return s;
    if (start)
      ClearPos(pos);
    else
      SetPos(loc, pos);
    return Status::Ok();
  }

  void SetProbe(int tag, std::string_view raw) {
    probe.assign(raw);
    if (T(tag).collated) BytesToWeights(reinterpret_cast<uint8_t*>(probe.data()), probe.size());
  }

  std::string SortForm(int tag, std::string_view raw) const {
    std::string k(raw);
    if (T(tag).collated) BytesToWeights(reinterpret_cast<uint8_t*>(k.data()), k.size());
    return k;
  }

  // --- updating ----------------------------------------------------------------

  void InsertLeafEntry(const TagState& t, Page* p, size_t i, const uint8_t* key, uint32_t recno) {
    const int kl = p->kl;
    const uint8_t* prev = i ? p->key(i - 1) : nullptr;
    const uint8_t* next = i < p->n() ? p->key(i) : nullptr;
    int64_t delta = StoredBytes(prev, key, kl, t.fill);
    if (next) delta += StoredBytes(key, next, kl, t.fill) - StoredBytes(prev, next, kl, t.fill);
    p->Insert(i, key, recno);
    p->data_bytes = static_cast<uint32_t>(static_cast<int64_t>(p->data_bytes) + delta);
    p->max_recno = std::max(p->max_recno, recno);
    MarkDirty(p);
  }

  void EraseLeafEntry(const TagState& t, Page* p, size_t i) {
    const int kl = p->kl;
    const uint8_t* prev = i ? p->key(i - 1) : nullptr;
    const uint8_t* next = i + 1 < p->n() ? p->key(i + 1) : nullptr;
    int64_t delta = -StoredBytes(prev, p->key(i), kl, t.fill);
    if (next) delta += StoredBytes(prev, next, kl, t.fill) - StoredBytes(p->key(i), next, kl, t.fill);
    uint32_t rec = p->rec(i);
    p->Erase(i);
    p->data_bytes = static_cast<uint32_t>(static_cast<int64_t>(p->data_bytes) + delta);
    if (rec == p->max_recno) {
      p->max_recno = 0;
      for (size_t k = 0; k < p->n(); ++k) p->max_recno = std::max(p->max_recno, p->rec(k));
    }
    MarkDirty(p);
  }

  void SetInteriorEntry(Page* p, size_t i, const Page* child) {
    size_t last = child->n() - 1;
    std::memcpy(p->key(i), child->key(last), p->kl);
    p->rec(i) = child->rec(last);
    p->child(i) = child->offset;
    MarkDirty(p);
  }

  void InsertInteriorEntry(Page* p, size_t i, const Page* child) {
    size_t last = child->n() - 1;
    p->Insert(i, child->key(last), child->rec(last), child->offset);
    MarkDirty(p);
  }

  // Splits a node that no longer fits; the upper part goes to a new right
  // sibling. A node that grew at the end of its level keeps all but the new
  // entry, so that tags filled in key order stay dense.
  Status Split(int tag, Page* p, size_t inserted, Page** out) {
    const TagState& t = T(tag);
    const size_t n = p->n();
    size_t m = (p->right == kNone && inserted == n - 1) ? n - 1 : n / 2;
    if (m == 0) m = 1;
    Status s;
    Page* q = NewPage(tag, p->leaf, &s);
    if (!s.ok()) return s;
    q->TakeTail(*p, m);
    p->Truncate(m);
    if (p->leaf) {
      RecountLeaf(t, p);
      RecountLeaf(t, q);
    }
    q->left = p->offset;
    q->right = p->right;
    if (p->right != kNone) {
      Page* r;
      s = LoadPage(tag, p->right, &r);
      if (!s.ok()) return s;
      r->left = q->offset;
      MarkDirty(r);
    }
    p->right = q->offset;
    MarkDirty(p);
    if (!Fits(*p) || !Fits(*q)) return Corrupt("a page cannot hold its keys after a split");
    *out = q;
    return Status::Ok();
  }

  // `child` (path[level + 1]) changed its last key and/or split off
  // `new_right`: brings the node at path[level] and those above in step.
  Status FixParent(int tag, std::vector<Loc>& path, int level, Page* child, Page* new_right) {
    if (level < 0) {
      if (!new_right) return Status::Ok();
      Status s;
      Page* root = NewPage(tag, /*leaf=*/false, &s);
      if (!s.ok()) return s;
      InsertInteriorEntry(root, 0, child);
      InsertInteriorEntry(root, 1, new_right);
      TagState& t = T(tag);
      t.root = root->offset;
      t.root_dirty = true;
      return Status::Ok();
    }
    Page* parent = path[static_cast<size_t>(level)].page;
    size_t idx = static_cast<size_t>(path[static_cast<size_t>(level)].index);
    bool was_last = idx + 1 == parent->n();
    SetInteriorEntry(parent, idx, child);
    if (new_right) InsertInteriorEntry(parent, idx + 1, new_right);
    if (!Fits(*parent)) {
      Page* q;
      Status s = Split(tag, parent, new_right ? idx + 1 : idx, &q);
      if (!s.ok()) return s;
      return FixParent(tag, path, level - 1, parent, q);
    }
    if (was_last) return FixParent(tag, path, level - 1, parent, nullptr);
    return Status::Ok();
  }

  // The node at path[level + 1] became empty: unlinks it and drops its entry.
  Status RemoveChild(int tag, std::vector<Loc>& path, int level) {
    Page* child = path[static_cast<size_t>(level) + 1].page;
    Status s;
    if (child->left != kNone) {
      Page* l;
      s = LoadPage(tag, child->left, &l);
      if (!s.ok()) return s;
      l->right = child->right;
      MarkDirty(l);
    }
    if (child->right != kNone) {
      Page* r;
      s = LoadPage(tag, child->right, &r);
      if (!s.ok()) return s;
      r->left = child->left;
      MarkDirty(r);
    }
    FreePage(child);
    Page* parent = path[static_cast<size_t>(level)].page;
    size_t idx = static_cast<size_t>(path[static_cast<size_t>(level)].index);
    bool was_last = idx + 1 == parent->n();
    parent->Erase(idx);
    MarkDirty(parent);
    if (parent->n() == 0) {
      if (level == 0) {  // the root: an empty tag is an empty leaf
        parent->leaf = true;
        parent->left = parent->right = kNone;
        parent->data_bytes = 0;
        parent->max_recno = 0;
        return Status::Ok();
      }
      return RemoveChild(tag, path, level - 1);
    }
    if (was_last) return FixParent(tag, path, level - 1, parent, nullptr);
    return Status::Ok();
  }

  Status InsertKey(int tag, const uint8_t* key, uint32_t recno, bool* changed) {
    *changed = false;
    std::vector<Loc>& path = update_path;
    Status s = Descend(tag, key, recno, &path);
    if (!s.ok()) return s;
    Page* p = path.back().page;
    size_t i = static_cast<size_t>(path.back().index);
    const int kl = p->kl;
    if (i < p->n() && p->rec(i) == recno && std::memcmp(p->key(i), key, kl) == 0)
      return Status::Ok();
    *changed = true;
    ++epoch;
    InsertLeafEntry(T(tag), p, i, key, recno);
    int level = static_cast<int>(path.size()) - 2;
    if (!Fits(*p)) {
      Page* q;
      s = Split(tag, p, i, &q);
      if (!s.ok()) return s;
      return FixParent(tag, path, level, p, q);
    }
    if (i + 1 == p->n()) return FixParent(tag, path, level, p, nullptr);
    return Status::Ok();
  }

  Status RemoveKey(int tag, const uint8_t* key, uint32_t recno, bool* changed) {
    *changed = false;
    std::vector<Loc>& path = update_path;
    Status s = Descend(tag, key, recno, &path);
    if (!s.ok()) return s;
    Page* p = path.back().page;
    size_t i = static_cast<size_t>(path.back().index);
    if (i >= p->n() || p->rec(i) != recno || std::memcmp(p->key(i), key, p->kl) != 0)
      return Status::Ok();
    *changed = true;
    ++epoch;
    const bool was_last = i + 1 == p->n();
    EraseLeafEntry(T(tag), p, i);
    int level = static_cast<int>(path.size()) - 2;
    if (p->n() > 0 && !Fits(*p)) {
      // A page another program packed tighter than this program writes.
      Page* q;
      s = Split(tag, p, p->n(), &q);
      if (!s.ok()) return s;
      return FixParent(tag, path, level, p, q);
    }
    if (level < 0) return Status::Ok();
    if (p->n() == 0) return RemoveChild(tag, path, level);
    if (was_last) return FixParent(tag, path, level, p, nullptr);
    return Status::Ok();
  }

  Status Begin() {
    Status s = WriteLock();
    if (!s.ok()) return s;
    if (update_depth++ == 0) update_changed = false;
    return Status::Ok();
  }

  Status End(Status result) {
    if (update_depth == 0) return result;
    if (!result.ok()) {
      // A half-done change must not reach the file: forget it. In exclusive
      // use earlier, unwritten changes go with it, so the bag stays unusable
      // until it is rebuilt.
      if (!shared() && update_changed)
        broken = Status::Error(result.kind(), result.message() + " (rebuild the index file " +
                                                  path + ")");
      DropCache();
      header_values_known = false;
    }
    if (--update_depth == 0 && shared() && update_changed && result.ok()) {
      Status s = WriteDirty();
      if (s.ok()) {
        ++counter;
        uint8_t b[8];
        PutLe32(b, free_head);
        PutLe32(b + 4, counter);
        if (!PwriteAll(fd, b, 8, 4)) s = IoError("Cannot write to");
      }
      if (s.ok() && !SyncScope::Defer(fd) && ::fdatasync(fd) != 0) s = IoError("Cannot flush");
      if (!s.ok()) {
        DropCache();
        header_values_known = false;
        result = s;
      }
    }
    Unlock();
    if (result.ok() && update_depth == 0) result = TrimCache();
    return result;
  }

  // --- whole tags ------------------------------------------------------------

  Status ReadDirectory() {
    uint8_t h[kHeaderSize];
    if (file_size < kHeaderSize + kCdxPageSize) return Corrupt("file too short");
    if (!PreadAll(fd, h, kHeaderSize, 0)) return IoError("Cannot read");
    int kl = Le16(h + 12);
    if (kl < 1 || kl > kCdxMaxKeyLength) return Corrupt("bad tag directory");
    dir = TagState();
    dir.index = -1;
    dir.info.key_length = kl;
    dir.info.header_offset = 0;
    dir.collated = false;
    dir.fill = ' ';
    dir.root = Le32(h);
    dir.root_known = true;

    std::vector<std::pair<std::string, uint32_t>> entries;
    CdxPosition pos;
    Status s = FirstLocked(-1, &pos);
    while (s.ok() && pos.on_entry()) {
      entries.emplace_back(Trimmed(pos.sort_key), PosRecno(pos));
      if (entries.size() > file_size / kHeaderSize) return Corrupt("too many tags");
      s = StepNext(-1, &pos);
    }
    if (!s.ok()) return s;
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<TagState> found;
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& [name, off] = entries[i];
      if (off % kCdxPageSize != 0 || off < kHeaderSize ||
          static_cast<uint64_t>(off) + kHeaderSize > file_size ||
          (i > 0 && entries[i - 1].second == off))
        return Corrupt("bad header of tag " + name);
      if (!PreadAll(fd, h, kHeaderSize, off)) return IoError("Cannot read");
      TagState t;
      t.index = static_cast<int>(found.size());
      t.info.name = UpperAscii(name);
      t.info.header_offset = off;
      t.info.key_length = Le16(h + 12);
      if (t.info.key_length < 1 || t.info.key_length > kCdxMaxKeyLength)
        return Corrupt("bad key length of tag " + name);
      t.info.unique = (h[14] & kOptionUnique) != 0;
      t.info.descending = Le16(h + 502) != 0;
      auto expr = [&](int pos_at, int len_at) {
        size_t p = Le16(h + pos_at), n = Le16(h + len_at);
        if (p >= 512) return std::string();
        n = std::min(n, 512 - p);
        std::string text(reinterpret_cast<const char*>(h + 512 + p), n);
        size_t nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);
        return Trimmed(text);
      };
      t.info.for_expression = (h[14] & kOptionFor) ? expr(504, 506) : std::string();
      t.info.expression = expr(508, 510);
      t.root = Le32(h);
      t.root_known = true;
      found.push_back(std::move(t));
    }
    tags = std::move(found);
    return Status::Ok();
  }

  Status FirstLocked(int tag, CdxPosition* pos) {
    std::string low(static_cast<size_t>(KL(tag)), '\0');
    Loc loc;
    Status s = LowerBound(tag, reinterpret_cast<const uint8_t*>(low.data()), 0, &loc);
    if (!s.ok()) return s;
    bool end;
    s = Forward(tag, &loc, &end);
    if (!s.ok()) return s;
    if (end)
      ClearPos(pos);
    else
      SetPos(loc, pos);
    return Status::Ok();
  }

  // Writes a whole tag from sorted entries, after the end of the file.
  Status WriteTag(const CdxTagSpec& tag_spec, const std::string& sorted, size_t count,
                  uint32_t max_recno, uint32_t* header_offset) {
    const int kl = tag_spec.key_length;
    const size_t w = static_cast<size_t>(kl) + 4;
    const uint8_t fill = tag_spec.type == KeyType::kCharacter ? ' ' : 0;
    const bool collated = tag_spec.type == KeyType::kCharacter;
    const int nb = EntryBytes(kl, max_recno);
    auto key_at = [&](size_t i) { return reinterpret_cast<const uint8_t*>(sorted.data()) + i * w; };
    auto recno_at = [&](size_t i) { return Be32(key_at(i) + kl); };

    // Leaves: as full as they go.
    std::vector<size_t> starts;
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
      bool first = starts.empty() || used == 0;
      size_t bytes = nb + StoredBytes(first ? nullptr : key_at(i - 1), key_at(i), kl, fill);
      if (!first && kLeafHeader + used + bytes > kCdxPageSize - kBuildSlack) {
        first = true;
        bytes = nb + StoredBytes(nullptr, key_at(i), kl, fill);
      }
      if (first) {
        starts.push_back(i);
        used = 0;
      }
      used += bytes;
    }
    if (starts.empty()) starts.push_back(0);  // an empty tag is one empty leaf
    starts.push_back(count);
    const size_t leaves = starts.size() - 1;

    // Upper levels, each node filled up, until one node is left.
    const size_t cap = (kCdxPageSize - kInteriorHeader) / (static_cast<size_t>(kl) + 8);
    std::vector<size_t> level_sizes;
    for (size_t m = leaves; m > 1;) {
      m = (m + cap - 1) / cap;
      level_sizes.push_back(m);
    }
    size_t pages = leaves;
    for (size_t m : level_sizes) pages += m;

    const uint64_t header = file_size;
    const uint64_t first_page = header + kHeaderSize;
    if (first_page + pages * kCdxPageSize > 0xFFFFFE00u)
      return Status::Error(ErrorKind::kInvalidArgument, "The index file " + path + " would be too large");
    std::string out((kHeaderSize + pages * kCdxPageSize), '\0');
    uint8_t* base = reinterpret_cast<uint8_t*>(out.data());

    TagState t;
    t.info.key_length = kl;
    t.collated = collated;
    t.fill = fill;
    t.root = static_cast<uint32_t>(first_page + (pages - 1) * kCdxPageSize);

    // Encode leaves through a scratch page.
    Page p;
    p.kl = kl;
    p.leaf = true;
    for (size_t l = 0; l < leaves; ++l) {
      size_t a = starts[l], b = starts[l + 1];
      p.offset = static_cast<uint32_t>(first_page + l * kCdxPageSize);
      p.left = l ? p.offset - kCdxPageSize : kNone;
      p.right = l + 1 < leaves ? p.offset + kCdxPageSize : kNone;
      p.Resize(b - a);
      for (size_t i = a; i < b; ++i) {
        std::memcpy(p.key(i - a), key_at(i), kl);
        p.rec(i - a) = recno_at(i);
      }
      p.max_recno = max_recno;
      Encode(t, p, base + kHeaderSize + l * kCdxPageSize);
    }
    // Interior levels: entry = last key of the child.
    struct Child {
      size_t last;  // index of the child's last entry in `sorted`
      uint32_t offset;
    };
    std::vector<Child> children;
    for (size_t l = 0; l < leaves; ++l)
      if (starts[l + 1] > starts[l])
        children.push_back({starts[l + 1] - 1, static_cast<uint32_t>(first_page + l * kCdxPageSize)});
    size_t next_page = leaves;
    for (size_t m : level_sizes) {
      std::vector<Child> parents;
      p.leaf = false;
      for (size_t k = 0; k < m; ++k) {
        size_t a = k * cap, b = std::min(children.size(), a + cap);
        p.offset = static_cast<uint32_t>(first_page + (next_page + k) * kCdxPageSize);
        p.left = k ? p.offset - kCdxPageSize : kNone;
        p.right = k + 1 < m ? p.offset + kCdxPageSize : kNone;
        p.Resize(b - a);
        for (size_t i = a; i < b; ++i) {
          std::memcpy(p.key(i - a), key_at(children[i].last), kl);
          p.rec(i - a) = recno_at(children[i].last);
          p.child(i - a) = children[i].offset;
        }
        Encode(t, p, base + kHeaderSize + (next_page + k) * kCdxPageSize);
        parents.push_back({children[b - 1].last, p.offset});
      }
      next_page += m;
      children = std::move(parents);
    }

    // The tag header.
    uint8_t* h = base;
    PutLe32(h, t.root);
    PutLe16(h + 12, static_cast<uint16_t>(kl));
    h[14] = kTagOptions;
    h[15] = kSignature;
    PutLe16(h + 16, kHeaderSize);
    PutLe16(h + 18, kCdxPageSize);
    const uint16_t key_len = static_cast<uint16_t>(tag_spec.expression.size() + 1);
    PutLe16(h + 504, key_len);  // FOR expression: empty, after the key
    PutLe16(h + 506, 1);
    PutLe16(h + 508, 0);
    PutLe16(h + 510, key_len);
    std::memcpy(h + 512, tag_spec.expression.data(), tag_spec.expression.size());

    if (!PwriteAll(fd, out.data(), out.size(), static_cast<off_t>(header)))
      return IoError("Cannot write to");
    file_size = header + out.size();
    *header_offset = static_cast<uint32_t>(header);
    return Status::Ok();
  }
};

// ---------------------------------------------------------------------------

CdxFile::CdxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CdxFile::~CdxFile() { Close(); }

Status CdxFile::Open(const std::string& requested, OpenMode mode, std::unique_ptr<CdxFile>* out) {
  out->reset();
  auto found = DbfTable::FindFile(requested);
  if (!found) {
    struct stat st;
    std::string dir = requested.substr(0, requested.find_last_of('/') + 1);
    if (!dir.empty() && ::stat(dir.c_str(), &st) != 0)
      return OsError("Cannot open", requested, ENOTDIR);
    return OsError("Cannot open", requested, ENOENT);
  }
  auto impl = std::make_unique<Impl>();
  impl->path = *found;
  impl->mode = mode;
  impl->fd = ::open(found->c_str(), (mode == OpenMode::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (impl->fd < 0) return OsError("Cannot open", *found, errno);
  Status s;
  if (impl->shared()) {
    s = impl->ReadLock();
  } else {
    struct stat st;
    if (::fstat(impl->fd, &st) != 0) return impl->IoError("Cannot read the size of");
    impl->file_size = static_cast<uint64_t>(st.st_size) & ~uint64_t{kCdxPageSize - 1};
    if (impl->file_size >= 12) s = impl->ReadHeaderValues(&impl->free_head, &impl->counter);
    impl->header_values_known = true;
  }
  if (!s.ok()) return s;
  s = impl->ReadDirectory();
  impl->Unlock();
  if (!s.ok()) return s;
  out->reset(new CdxFile(std::move(impl)));
  return Status::Ok();
}

Status CdxFile::Create(const std::string& requested, OpenMode mode, std::unique_ptr<CdxFile>* out) {
  out->reset();
  if (mode == OpenMode::kReadOnly)
    return Status::Error(ErrorKind::kInvalidArgument, "Cannot create " + requested + " read-only");
  std::string target = DbfTable::FindFile(requested).value_or(requested);
  int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return OsError("Cannot create", target, errno);
  uint8_t buf[kHeaderSize + kCdxPageSize];
  std::memset(buf, 0, sizeof buf);
  PutLe32(buf, kHeaderSize);  // root: the empty leaf right after the header
  PutLe16(buf + 12, kTagNameLength);
  buf[14] = kDirectoryOptions;
  buf[15] = kSignature;
  PutLe16(buf + 16, kHeaderSize);
  PutLe16(buf + 18, kCdxPageSize);
  PutLe16(buf + 504, 1);  // empty FOR and key expressions
  PutLe16(buf + 506, 1);
  PutLe16(buf + 508, 0);
  PutLe16(buf + 510, 1);
  auto impl = std::make_unique<Impl>();
  impl->path = target;
  impl->fd = fd;
  impl->mode = mode;
  impl->dir.index = -1;
  impl->dir.info.key_length = kTagNameLength;
  impl->dir.collated = false;
  impl->dir.fill = ' ';
  impl->dir.root = kHeaderSize;
  impl->dir.root_known = true;
  Page empty;
  empty.offset = kHeaderSize;
  empty.kl = kTagNameLength;
  impl->Encode(impl->dir, empty, buf + kHeaderSize);
  if (!PwriteAll(fd, buf, sizeof buf, 0) || ::fdatasync(fd) != 0)
    return impl->IoError("Cannot write to");
  impl->file_size = sizeof buf;
  impl->header_values_known = !impl->shared();
  out->reset(new CdxFile(std::move(impl)));
  return Status::Ok();
}

const std::string& CdxFile::path() const { return impl_->path; }
OpenMode CdxFile::mode() const { return impl_->mode; }
int CdxFile::tag_count() const { return static_cast<int>(impl_->tags.size()); }
const CdxTagInfo& CdxFile::tag(int index) const { return impl_->T(index).info; }

int CdxFile::FindTag(std::string_view name) const {
  std::string want = UpperAscii(Trimmed(std::string(name)));
  for (size_t i = 0; i < impl_->tags.size(); ++i)
    if (impl_->tags[i].info.name == want) return static_cast<int>(i);
  return -1;
}

void CdxFile::SetKeyType(int tag, KeyType type) {
  TagState& t = impl_->T(tag);
  if (t.type == type) return;
  t.type = type;
  t.collated = type == KeyType::kCharacter;
  t.fill = type == KeyType::kCharacter ? ' ' : 0;
  // Pages of this tag were decoded for the old type.
  impl_->cache.Sweep([tag](const Page* p) { return p->tag == tag && !p->dirty; });
  ++impl_->epoch;
}

KeyType CdxFile::key_type(int tag) const { return impl_->T(tag).type; }

Status CdxFile::AddTag(const CdxTagSpec& tag_spec, std::string_view keys,
                       const std::vector<uint32_t>& recnos, uint32_t max_recno) {
  Impl& m = *impl_;
  std::string name = UpperAscii(tag_spec.name);
  bool name_ok = !name.empty() && name.size() <= kTagNameLength && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name)
    name_ok = name_ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  if (!name_ok)
    return Status::Error(ErrorKind::kInvalidArgument, "Bad tag name \"" + tag_spec.name + "\" for " + m.path);
  if (FindTag(name) >= 0)
    return Status::Error(ErrorKind::kInvalidArgument, "The index file " + m.path +
                                                          " already has a tag " + name);
  const int kl = tag_spec.key_length;
  if (kl < 1 || kl > kCdxMaxKeyLength ||
      (tag_spec.type != KeyType::kCharacter && kl != kNumericKeyLength))
    return Status::Error(ErrorKind::kInvalidArgument, "Bad key length for tag " + name);
  if (tag_spec.expression.empty() || tag_spec.expression.size() + 2 > 512 ||
      tag_spec.expression.find('\0') != std::string::npos)
    return Status::Error(ErrorKind::kInvalidArgument, "Bad key expression for tag " + name);
  const size_t count = recnos.size();
  if (keys.size() != count * static_cast<size_t>(kl))
    return Status::Error(ErrorKind::kInvalidArgument, "Keys and record numbers do not match");
  for (uint32_t r : recnos) max_recno = std::max(max_recno, r);

  // Entries as comparison-form key + big-endian record number, so one memcmp
  // orders them; sorted through (8-byte prefix, index) pairs.
  const size_t w = static_cast<size_t>(kl) + 4;
  std::string entries(count * w, '\0');
  for (size_t i = 0; i < count; ++i) {
    uint8_t* e = reinterpret_cast<uint8_t*>(entries.data()) + i * w;
    std::memcpy(e, keys.data() + i * kl, kl);
    if (tag_spec.type == KeyType::kCharacter) BytesToWeights(e, kl);
    PutBe32(e + kl, recnos[i]);
  }
  struct Item {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Item> items(count);
  const uint8_t* eb = reinterpret_cast<const uint8_t*>(entries.data());
  for (size_t i = 0; i < count; ++i) {
    uint64_t v = 0;
    const uint8_t* e = eb + i * w;
    for (size_t k = 0; k < 8; ++k) v = (v << 8) | (k < w ? e[k] : 0);
    items[i] = {v, static_cast<uint32_t>(i)};
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (w <= 8) return false;
    return std::memcmp(eb + a.index * w + 8, eb + b.index * w + 8, w - 8) < 0;
  });
  std::string sorted(count * w, '\0');
  for (size_t i = 0; i < count; ++i)
    std::memcpy(sorted.data() + i * w, eb + static_cast<size_t>(items[i].index) * w, w);
  std::vector<Item>().swap(items);
  std::string().swap(entries);

  Status s = m.Begin();
  if (!s.ok()) return s;
  uint32_t header = 0;
  s = m.WriteTag(tag_spec, sorted, count, max_recno, &header);
  if (s.ok()) {
    std::string dkey = name;
    dkey.resize(kTagNameLength, ' ');
    bool changed;
    s = m.InsertKey(-1, reinterpret_cast<const uint8_t*>(dkey.data()), header, &changed);
    m.update_changed = true;
  }
  if (s.ok()) {
    TagState t;
    t.index = static_cast<int>(m.tags.size());
    t.info.name = name;
    t.info.expression = tag_spec.expression;
    t.info.key_length = kl;
    t.info.header_offset = header;
    t.type = tag_spec.type;
    t.collated = tag_spec.type == KeyType::kCharacter;
    t.fill = t.collated ? ' ' : 0;
    t.root_known = false;
    m.tags.push_back(std::move(t));
  }
  return m.End(s);
}

Status CdxFile::First(int tag, CdxPosition* pos) {
  Impl& m = *impl_;
  Impl::ClearPos(pos);
  Status s = m.TrimCache();
  if (s.ok()) s = m.ReadLock();
  if (!s.ok()) return s;
  s = m.FirstLocked(tag, pos);
  m.Unlock();
  if (!s.ok()) Impl::ClearPos(pos);
  return s;
}

Status CdxFile::Last(int tag, CdxPosition* pos) {
  Impl& m = *impl_;
  Impl::ClearPos(pos);
  Status s = m.TrimCache();
  if (s.ok()) s = m.ReadLock();
  if (!s.ok()) return s;
  std::string high(static_cast<size_t>(m.KL(tag)), '\xFF');
  Loc loc;
  s = m.LowerBound(tag, reinterpret_cast<const uint8_t*>(high.data()), 0xFFFFFFFF, &loc);
  if (s.ok()) {
    loc.index = std::min<long>(loc.index, static_cast<long>(loc.page->n())) - 1;
    bool start;
    s = m.Backward(tag, &loc, &start);
    if (s.ok() && !start) m.SetPos(loc, pos);
  }
  m.Unlock();
  if (!s.ok()) Impl::ClearPos(pos);
  return s;
}

Status CdxFile::Next(int tag, CdxPosition* pos) { return impl_->Step(tag, pos, /*forward=*/true); }
Status CdxFile::Prev(int tag, CdxPosition* pos) { return impl_->Step(tag, pos, /*forward=*/false); }

Status CdxFile::Seek(int tag, std::string_view key, bool last, CdxPosition* pos, bool* found) {
  Impl& m = *impl_;
  *found = false;
  Impl::ClearPos(pos);
  const size_t kl = static_cast<size_t>(m.KL(tag));
  if (key.size() > kl) key = key.substr(0, kl);
  m.SetProbe(tag, key);
  std::string& probe = m.probe;
  const size_t len = probe.size();
  probe.resize(kl, last ? '\xFF' : '\0');
  Status s = m.TrimCache();
  if (s.ok()) s = m.ReadLock();
  if (!s.ok()) return s;
  Loc loc;
  s = m.LowerBound(tag, reinterpret_cast<const uint8_t*>(probe.data()), last ? 0xFFFFFFFF : 0, &loc);
  if (s.ok() && last && loc.index > 0 &&
      std::memcmp(loc.page->key(static_cast<size_t>(loc.index - 1)), probe.data(), len) == 0) {
    // The last entry with the key sits just before the first greater one.
    --loc.index;
    m.SetPos(loc, pos);
    *found = true;
  } else if (s.ok() && last && loc.index == 0 && loc.page->left != kNone) {
    Loc back = loc;
    back.index = -1;
    bool start;
    s = m.Backward(tag, &back, &start);
    if (s.ok() && !start &&
        std::memcmp(back.page->key(static_cast<size_t>(back.index)), probe.data(), len) == 0) {
      m.SetPos(back, pos);
      *found = true;
    }
  }
  if (s.ok() && !*found) {
    bool end;
    s = m.Forward(tag, &loc, &end);
    if (s.ok() && !end) {
      m.SetPos(loc, pos);
      *found = !last && std::memcmp(loc.page->key(static_cast<size_t>(loc.index)), probe.data(), len) == 0;
    }
  }
  m.Unlock();
  if (!s.ok()) {
    Impl::ClearPos(pos);
    *found = false;
  }
  return s;
}

Status CdxFile::Find(int tag, std::string_view key, uint32_t recno, CdxPosition* pos, bool* found) {
  Impl& m = *impl_;
  *found = false;
  Impl::ClearPos(pos);
  const size_t kl = static_cast<size_t>(m.KL(tag));
  if (key.size() != kl)
    return Status::Error(ErrorKind::kInvalidArgument, "Key of the wrong length for " + m.path);
  std::string probe = m.SortForm(tag, key);
  Status s = m.TrimCache();
  if (s.ok()) s = m.ReadLock();
  if (!s.ok()) return s;
  Loc loc;
  s = m.LowerBound(tag, reinterpret_cast<const uint8_t*>(probe.data()), recno, &loc);
  if (s.ok()) {
    bool end;
    s = m.Forward(tag, &loc, &end);
    if (s.ok() && !end) {
      m.SetPos(loc, pos);
      *found = pos->recno == recno && pos->sort_key == probe;
    }
  }
  m.Unlock();
  if (!s.ok()) Impl::ClearPos(pos);
  return s;
}

std::string CdxFile::KeyOf(int tag, const CdxPosition& pos) const {
  std::string k = pos.sort_key;
  if (impl_->T(tag).collated) WeightsToBytes(reinterpret_cast<uint8_t*>(k.data()), k.size());
  return k;
}

void CdxFile::SetPosition(int tag, std::string_view key, uint32_t recno, CdxPosition* pos) const {
  pos->sort_key = impl_->SortForm(tag, key);
  pos->sort_key.resize(static_cast<size_t>(impl_->KL(tag)), impl_->T(tag).fill);
  pos->recno = recno == 0 ? kNone : recno;
  pos->epoch = 0;
}

Status CdxFile::Scan(int tag, const std::function<bool(std::string_view, uint32_t)>& fn) {
  Impl& m = *impl_;
  const TagState& t = m.T(tag);
  const size_t kl = static_cast<size_t>(t.info.key_length);
  std::string keys;
  std::vector<uint32_t> recnos;
  CdxPosition pos;
  bool first = true;
  for (;;) {
    Status s = m.TrimCache();
    if (s.ok()) s = m.ReadLock();
    if (!s.ok()) return s;
    s = first ? m.FirstLocked(tag, &pos) : m.StepNext(tag, &pos);
    first = false;
    keys.clear();
    recnos.clear();
    if (s.ok() && pos.on_entry()) {
      // Take the rest of this leaf while the lock is held.
      const Page* p = m.cache.Get(pos.page);
      size_t from = pos.index;
      keys.assign(reinterpret_cast<const char*>(p->key(from)), (p->n() - from) * kl);
      recnos.assign(p->rec_data() + from, p->rec_data() + p->n());
      Loc last{const_cast<Page*>(p), static_cast<long>(p->n() - 1)};
      m.SetPos(last, &pos);
    }
    m.Unlock();
    if (!s.ok()) return s;
    if (recnos.empty()) return Status::Ok();
    if (t.collated) WeightsToBytes(reinterpret_cast<uint8_t*>(keys.data()), keys.size());
    for (size_t i = 0; i < recnos.size(); ++i)
      if (!fn(std::string_view(keys.data() + i * kl, kl), recnos[i])) return Status::Ok();
  }
}

Status CdxFile::BeginUpdate() { return impl_->Begin(); }
Status CdxFile::EndUpdate() { return impl_->End(Status::Ok()); }

Status CdxFile::Insert(int tag, std::string_view key, uint32_t recno, bool* changed) {
  Impl& m = *impl_;
  bool ch = false;
  if (changed) *changed = false;
  if (key.size() != static_cast<size_t>(m.KL(tag)))
    return Status::Error(ErrorKind::kInvalidArgument, "Key of the wrong length for " + m.path);
  if (recno == 0 || recno == kNone)
    return Status::Error(ErrorKind::kInvalidArgument, "Bad record number for " + m.path);
  Status s = m.Begin();
  if (!s.ok()) return s;
  m.SetProbe(tag, key);
  s = m.InsertKey(tag, reinterpret_cast<const uint8_t*>(m.probe.data()), recno, &ch);
  if (ch) m.update_changed = true;
  if (changed) *changed = ch;
  return m.End(s);
}

Status CdxFile::Remove(int tag, std::string_view key, uint32_t recno, bool* changed) {
  Impl& m = *impl_;
  bool ch = false;
  if (changed) *changed = false;
  if (key.size() != static_cast<size_t>(m.KL(tag)))
    return Status::Error(ErrorKind::kInvalidArgument, "Key of the wrong length for " + m.path);
  Status s = m.Begin();
  if (!s.ok()) return s;
  m.SetProbe(tag, key);
  s = m.RemoveKey(tag, reinterpret_cast<const uint8_t*>(m.probe.data()), recno, &ch);
  if (ch) m.update_changed = true;
  if (changed) *changed = ch;
  return m.End(s);
}

Status CdxFile::Verify(int tag, std::vector<std::string>* problems) {
  Impl& m = *impl_;
  Status s = m.TrimCache();
  if (s.ok()) s = m.ReadLock();
  if (!s.ok()) return s;
  const std::string name = "tag " + m.T(tag).info.name + ": ";
  const int kl = m.KL(tag);
  auto problem = [&](const std::string& what) { problems->push_back(name + what); };
  // Walk level by level from the root; each level must be one chain of
  // siblings, and each entry above must carry the last key of its child.
  uint32_t root = 0;
  s = m.Root(m.T(tag), &root);
  std::vector<uint32_t> level{root};
  for (int depth = 0; s.ok() && !level.empty() && depth < kMaxDepth; ++depth) {
    std::vector<uint32_t> below;
    const uint8_t* prev_key = nullptr;
    uint32_t prev_recno = 0;
    bool leaves = false;
    for (size_t i = 0; i < level.size(); ++i) {
      Page* p;
      Status ls = m.LoadPage(tag, level[i], &p);
      if (!ls.ok()) {
        if (ls.kind() != ErrorKind::kCorrupt) { s = ls; break; }
        problem(ls.message());
        continue;
      }
      if (i == 0) leaves = p->leaf;
      if (p->leaf != leaves) problem("leaves at different depths");
      uint32_t want_left = i ? level[i - 1] : kNone;
      uint32_t want_right = i + 1 < level.size() ? level[i + 1] : kNone;
      if (p->left != want_left || p->right != want_right)
        problem("bad sibling links in page " + std::to_string(p->offset));
      if (!m.Fits(*p))
        problem("page " + std::to_string(p->offset) + " overfull");
      if (p->n() > 0 && prev_key &&
          CompareEntry(prev_key, prev_recno, p->key(0), p->rec(0), kl) >= 0)
        problem("keys out of order at page " + std::to_string(p->offset));
      if (p->n() > 0) {
        prev_key = p->key(p->n() - 1);
        prev_recno = p->rec(p->n() - 1);
      } else if (!(level.size() == 1 && p->leaf)) {
        problem("empty page " + std::to_string(p->offset));
      }
      if (!p->leaf) {
        for (size_t k = 0; k < p->n(); ++k) {
          Page* c;
          Status cs = m.LoadPage(tag, p->child(k), &c);
          if (!cs.ok()) {
            if (cs.kind() != ErrorKind::kCorrupt) { s = cs; break; }
            problem(cs.message());
            continue;
          }
          if (c->n() == 0 ||
              CompareEntry(c->key(c->n() - 1), c->rec(c->n() - 1), p->key(k), p->rec(k), kl) != 0)
            problem("entry " + std::to_string(k) + " of page " + std::to_string(p->offset) +
                    " does not match the last key of its child");
          below.push_back(p->child(k));
        }
      }
    }
    if (leaves) break;
    level = std::move(below);
  }
  m.Unlock();
  return s;
}

Status CdxFile::Flush() {
  Impl& m = *impl_;
  if (m.mode != OpenMode::kExclusive || !m.broken.ok()) return m.broken;
  Status s = m.WriteDirty();
  if (s.ok() && !SyncScope::Defer(m.fd) && ::fdatasync(m.fd) != 0) s = m.IoError("Cannot flush");
  return s;
}

Status CdxFile::Close() {
  if (!impl_ || impl_->fd < 0) return Status::Ok();
  Status s = Flush();
  ::close(impl_->fd);
  impl_->fd = -1;
  return s;
}

}  // namespace tolmo::storage
