// Pages of a bag: reading and decoding them, encoding and writing them
// (new pages first, then the rest under the update mark), allocating and
// freeing them.
#include "storage/cdx_impl.h"

#include <sys/stat.h>

#include <algorithm>

#include "storage/collation.h"
#include "storage/fault_point.h"

namespace tolmo::storage {

using namespace cdx_detail;

Status CdxFile::Impl::Root(TagState& t, uint32_t* root) {
  if (!t.root_known) {
    uint8_t b[4];
    if (!PreadAll(fd, b, 4, t.info.header_offset)) return IoError("Cannot read");
    t.root = Le32(b);
    t.root_known = true;
  }
  *root = t.root;
  return Status::Ok();
}

bool CdxFile::Impl::ValidPageOffset(uint32_t off) const {
  return off != kNone && off % kCdxPageSize == 0 && off >= kCdxPageSize &&
         static_cast<uint64_t>(off) + kCdxPageSize <= file_size;
}

Status CdxFile::Impl::LoadPage(int tag, uint32_t off, Page** out) {
  if (Page* hit = cache.Get(off)) {
    if (hit->tag != tag) return Corrupt("page " + std::to_string(off) + " belongs to two tags");
    *out = hit;
    return Status::Ok();
  }
  if (!ValidPageOffset(off))
    return Corrupt("page pointer " + std::to_string(off) + " outside the file");
  uint8_t buf[kCdxPageSize];
  const uint8_t* bytes = buf;
  if (shared()) {
    if (!PreadAll(fd, buf, kCdxPageSize, off)) return IoError("Cannot read");
  } else if (!(bytes = runs.Find(off))) {
    // Nobody else writes the bag: read the page's run with it.
    errno = 0;
    bytes = runs.Read(off, [&](uint8_t* to, uint64_t at) -> long {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(PageRuns::kRunBytes, file_size - at));
      ssize_t got;
      do got = ::pread(fd, to, want, static_cast<off_t>(at));
      while (got < 0 && errno == EINTR);
      return static_cast<long>(got);
    });
    if (!bytes) return IoError("Cannot read");
  }
  // Room after the page for its entries and a few inserts (as Decode sizes them).
  const size_t entries = Le16(bytes + 2);
  auto page = Page::Make(entries <= kCdxPageSize ? entries + 4 : 0, KL(tag));
  page->offset = off;
  page->tag = tag;
  Status s = Decode(T(tag), bytes, page.get());
  if (!s.ok()) return s;
  *out = cache.Put(off, std::move(page));
  return Status::Ok();
}

Status CdxFile::Impl::Decode(const TagState& t, const uint8_t* buf, Page* p) {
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
bool CdxFile::Impl::Encode(const TagState& t, const Page& p, uint8_t* buf) const {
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

bool CdxFile::Impl::Fits(const Page& p) const {
  if (!p.leaf) return p.n() * (p.kl + 8) <= kCdxPageSize - kInteriorHeader;
  return kLeafHeader + p.n() * EntryBytes(p.kl, p.max_recno) + p.data_bytes <= kCdxPageSize;
}

void CdxFile::Impl::RecountLeaf(const TagState& t, Page* p) {
  p->data_bytes = 0;
  p->max_recno = 0;
  for (size_t i = 0; i < p->n(); ++i) {
    p->data_bytes += StoredBytes(i ? p->key(i - 1) : nullptr, p->key(i), p->kl, t.fill);
    p->max_recno = std::max(p->max_recno, p->rec(i));
  }
}

// Writes what changed: first the pages past the end of the file as it is
// on disk (a full disk fails there, and the file is cut back, leaving the
// bag as it was), then, under the update mark, the pages rewritten in
// place, the freed pages, the roots and the file header (with the change
// counter when `bump_counter`). A failure after the mark is set leaves the
// bag marked half written for every process.
Status CdxFile::Impl::WriteDirty(bool bump_counter) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return IoError("Cannot read the size of");
  const uint64_t disk_end = static_cast<uint64_t>(st.st_size);
  std::vector<Page*> dirty;
  for (uint32_t off : dirty_pages) {
    Page* p = cache.Get(off);
    if (p && p->dirty) dirty.push_back(p);
  }
  dirty_pages.clear();
  std::sort(dirty.begin(), dirty.end(),
            [](const Page* a, const Page* b) { return a->offset < b->offset; });
  dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
  auto appended = [&](uint32_t off) { return off + uint64_t{kCdxPageSize} > disk_end; };

  // Neighbouring pages go out in one write.
  constexpr size_t kRun = 64;
  std::vector<uint8_t> run(kRun * kCdxPageSize);
  auto write_pages = [&](bool at_end) -> Status {
    for (size_t i = 0; i < dirty.size();) {
      if (appended(dirty[i]->offset) != at_end) {
        ++i;
        continue;
      }
      size_t n = 0;
      const uint32_t first = dirty[i]->offset;
      while (i < dirty.size() && n < kRun && appended(dirty[i]->offset) == at_end &&
             dirty[i]->offset == first + n * static_cast<uint32_t>(kCdxPageSize)) {
        Page* p = dirty[i];
        if (!Encode(T(p->tag), *p, run.data() + n * kCdxPageSize))
          return Corrupt("page " + std::to_string(p->offset) + " overfull");
        ++n;
        ++i;
      }
      if (!WriteAt(run.data(), n * kCdxPageSize, first)) return IoError("Cannot write to");
    }
    return Status::Ok();
  };
  auto write_freed = [&](bool at_end) -> Status {
    uint8_t buf[kCdxPageSize];
    for (auto [off, next] : freed) {
      if (appended(off) != at_end) continue;
      std::memset(buf, 0, kCdxPageSize);
      PutLe32(buf, next);
      if (!WriteAt(buf, kCdxPageSize, off)) return IoError("Cannot write to");
    }
    return Status::Ok();
  };

  Status s = write_pages(true);
  if (s.ok()) s = write_freed(true);
  if (!s.ok()) {
    // Nothing that was there has been touched: cut the file back.
    if (!TruncateTo(disk_end)) {
    }
    return Fail(s);
  }
  bool in_place = file_header_dirty || bump_counter ||
                  std::any_of(freed.begin(), freed.end(), [&](const auto& f) { return !appended(f.first); }) ||
                  std::any_of(dirty.begin(), dirty.end(), [&](const Page* p) { return !appended(p->offset); });
  for (TagState* t : AllTags()) in_place = in_place || t->root_dirty;
  if (!in_place) {
    for (Page* p : dirty) p->dirty = false;
    freed.clear();
    return Status::Ok();
  }
  if (!WriteAt(kUpdateMark, sizeof kUpdateMark, kUpdateMarkOffset)) {
    s = IoError("Cannot write to");
    if (!TruncateTo(disk_end)) {
    }
    return Fail(s);
  }
  FaultPoint("cdx-marked");
  s = write_pages(false);
  if (s.ok()) s = write_freed(false);
  for (TagState* t : AllTags()) {
    if (!s.ok() || !t->root_dirty) continue;
    uint8_t b[4];
    PutLe32(b, t->root);
    if (!WriteAt(b, 4, t->info.header_offset)) s = IoError("Cannot write to");
  }
  if (s.ok() && (file_header_dirty || bump_counter)) {
    uint8_t b[8];
    PutLe32(b, free_head);
    PutLe32(b + 4, bump_counter ? counter + 1 : counter);
    if (!WriteAt(b, bump_counter ? 8 : 4, kHeaderFreeList)) s = IoError("Cannot write to");
  }
  static const char kNoMark[sizeof kUpdateMark] = {};
  if (s.ok() && !WriteAt(kNoMark, sizeof kNoMark, kUpdateMarkOffset)) s = IoError("Cannot write to");
  if (!s.ok()) {
    broken = Status::Error(s.kind(), s.message() + "; " + HalfWritten().message(), s.os_error());
    return Fail(s);
  }
  for (Page* p : dirty) p->dirty = false;
  freed.clear();
  for (TagState* t : AllTags()) t->root_dirty = false;
  file_header_dirty = false;
  if (bump_counter) ++counter;
  return Status::Ok();
}

// After a failed write: what is in memory is not what is on disk.
void CdxFile::Impl::Forget() {
  DropCache();
  header_values_known = false;
  file_header_dirty = false;
  for (TagState* t : AllTags()) t->root_dirty = false;
}

Status CdxFile::Impl::Fail(Status s) {
  Forget();
  if (!shared() && broken.ok()) {
    // In exclusive use the pages forgotten held changes of earlier updates
    // that never reached the file: the bag on disk is behind its table. The
    // mark tells every later process so (a best effort: the message says it
    // in any case).
    (void)WriteAt(kUpdateMark, sizeof kUpdateMark, kUpdateMarkOffset);
    broken = Status::Error(s.kind(), s.message() + "; " + HalfWritten().message(), s.os_error());
  }
  return s;
}

std::vector<TagState*> CdxFile::Impl::AllTags() {
  std::vector<TagState*> v{&dir};
  for (TagState& t : tags) v.push_back(&t);
  return v;
}

// A page for a new node: the head of the free list, or a new page at the
// end of the file.
uint32_t CdxFile::Impl::AllocatePage(Status* st) {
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

Page* CdxFile::Impl::NewPage(int tag, bool leaf, Status* st) {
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

void CdxFile::Impl::FreePage(Page* p) {
  uint32_t off = p->offset;
  freed.emplace_back(off, free_head);
  free_head = off;
  file_header_dirty = true;
  cache.Erase(off);
}


}  // namespace tolmo::storage
