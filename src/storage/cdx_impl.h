// The open bag behind CdxFile: its file, tags, decoded pages and locks. The
// parts are defined where they belong: locks, cache and the tag directory in
// cdx.cpp, the page codec and page I/O in cdx_page.cpp, searching and updating
// the B-trees in cdx_tree.cpp, the bulk builder in cdx_build.cpp.
// Internal to the index code.
#pragma once

#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/cdx.h"
#include "storage/cdx_page.h"
#include "storage/file_io.h"
#include "storage/key_sorter.h"

namespace tolmo::storage {

struct CdxFile::Impl {
  using Page = cdx_detail::Page;
  using TagState = cdx_detail::TagState;
  using Loc = cdx_detail::Loc;
  using PageTable = cdx_detail::PageTable;


  std::string path;
  std::string install_path;  // while a new bag is built beside it: where it goes
  bool salvage = false;      // reading what can be read of a bag left half written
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
  cdx_detail::PageRuns runs;          // exclusive use only
  std::vector<uint32_t> dirty_pages;  // offsets of pages marked dirty since the last write
  std::vector<std::pair<uint32_t, uint32_t>> freed;  // (page, next free) to write
  uint64_t epoch = 1;

  std::vector<Loc> search_path, update_path;  // reused, to spare allocations
  std::string probe;

  int lock_depth = 0;
  bool write_locked = false;
  int update_depth = 0;
  bool update_changed = false;
  Status update_failure;  // the first failure inside the current update group
  Status broken;  // set when an update failed half-way in exclusive use, or the bag was left half written

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  bool shared() const { return mode != OpenMode::kExclusive; }
  // Every write of the bag goes through here, so that no run of pages read
  // before keeps what the file no longer holds.
  bool WriteAt(const void* buf, size_t n, uint64_t off) {
    runs.Drop(off, n);
    return PwriteAll(fd, buf, n, static_cast<off_t>(off));
  }
  bool TruncateTo(uint64_t size) {
    runs.Clear();
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  }
  // Tag `tag` (the directory for -1); callers pass tags the bag has.
  TagState& T(int tag) {
    assert(tag >= -1 && tag < static_cast<int>(tags.size()));
    return tag < 0 ? dir : tags[static_cast<size_t>(tag)];
  }
  const TagState& T(int tag) const {
    assert(tag >= -1 && tag < static_cast<int>(tags.size()));
    return tag < 0 ? dir : tags[static_cast<size_t>(tag)];
  }
  int KL(int tag) const { return T(tag).info.key_length; }

  Status Corrupt(const std::string& what) const {
    return Status::Error(ErrorKind::kCorrupt, "The index file " + path + " is damaged: " + what);
  }
  Status IoError(const std::string& what) const {
    return OsError(what, path, errno ? errno : EIO);
  }

  // --- locks and change detection -------------------------------------------

  // The free-list head, the change counter and the update mark, in one read.
  Status ReadHeaderValues(uint32_t* free, uint32_t* count);

  void MarkDirty(Page* p);

  void DropCache();

  Status HalfWritten() const;

  // Other processes' changes show in the free-list head and change counter.
  Status CheckChanges();

  Status ReadLock();

  Status WriteLock();

  void Unlock();

  // Keeps memory bounded: between operations, writes what changed (exclusive
  // use) and forgets about half of the decoded pages, leaves first, since
  // the upper levels are what every search goes through.
  Status TrimCache();

  // --- pages ------------------------------------------------------------------

  Status Root(TagState& t, uint32_t* root);

  bool ValidPageOffset(uint32_t off) const;

  Status LoadPage(int tag, uint32_t off, Page** out);

  Status Decode(const TagState& t, const uint8_t* buf, Page* p);

  // Writes a page image; false when the keys do not fit (callers split first).
  bool Encode(const TagState& t, const Page& p, uint8_t* buf) const;

  bool Fits(const Page& p) const;

  void RecountLeaf(const TagState& t, Page* p);

  // Writes what changed: first the pages past the end of the file as it is
  // on disk (a full disk fails there, and the file is cut back, leaving the
  // bag as it was), then, under the update mark, the pages rewritten in
  // place, the freed pages, the roots and the file header (with the change
  // counter when `bump_counter`). A failure after the mark is set leaves the
  // bag marked half written for every process.
  Status WriteDirty(bool bump_counter = false);

  // After a failed write: what is in memory is not what is on disk.
  void Forget();
  Status Fail(Status s);

  std::vector<TagState*> AllTags();

  // A page for a new node: the head of the free list, or a new page at the
  // end of the file.
  uint32_t AllocatePage(Status* st);

  Page* NewPage(int tag, bool leaf, Status* st);

  void FreePage(Page* p);

  // --- searching --------------------------------------------------------------

  // Path from the root to the leaf where (key, recno) is or would go; each
  // step records the entry followed.
  Status Descend(int tag, const uint8_t* key, uint32_t recno, std::vector<Loc>* path);

  // Loads a sibling leaf and checks that it continues the order.
  Status Sibling(int tag, const Page* from, bool forward, const uint8_t* edge_key,
                 uint32_t edge_recno, Page** out);

  // Moves `loc` forward onto an entry, across empty pages; *end when there is
  // none. The last entry seen (if any) bounds what may follow.
  Status Forward(int tag, Loc* loc, bool* end);

  Status Backward(int tag, Loc* loc, bool* start);

  Status LowerBound(int tag, const uint8_t* key, uint32_t recno, Loc* loc);

  void SetPos(const Loc& loc, CdxPosition* pos) const;

  static void ClearPos(CdxPosition* pos);

  static uint32_t PosRecno(const CdxPosition& pos) { return pos.recno == cdx_detail::kNone ? 0 : pos.recno; }

  // Where `pos` is: the entry itself (*exact) or the place after it when it
  // has gone meanwhile.
  Status Relocate(int tag, const CdxPosition& pos, Loc* loc, bool* exact);

  // One entry forward or back under the read lock; off the entries on failure.
  Status Step(int tag, CdxPosition* pos, bool forward);

  Status StepNext(int tag, CdxPosition* pos);

  Status StepPrev(int tag, CdxPosition* pos);

  void SetProbe(int tag, std::string_view raw);

  std::string SortForm(int tag, std::string_view raw) const;

  // --- updating ----------------------------------------------------------------

  void InsertLeafEntry(const TagState& t, Page* p, size_t i, const uint8_t* key, uint32_t recno);

  void EraseLeafEntry(const TagState& t, Page* p, size_t i);

  void SetInteriorEntry(Page* p, size_t i, const Page* child);

  void InsertInteriorEntry(Page* p, size_t i, const Page* child);

  // Splits a node that no longer fits; the upper part goes to a new right
  // sibling. A node that grew at the end of its level keeps all but the new
  // entry, so that tags filled in key order stay dense.
  Status Split(int tag, Page* p, size_t inserted, Page** out);

  // `child` (path[level + 1]) changed its last key and/or split off
  // `new_right`: brings the node at path[level] and those above in step.
  Status FixParent(int tag, std::vector<Loc>& path, int level, Page* child, Page* new_right);

  // The node at path[level + 1] became empty: unlinks it and drops its entry.
  Status RemoveChild(int tag, std::vector<Loc>& path, int level);

  Status InsertKey(int tag, const uint8_t* key, uint32_t recno, bool* changed);

  Status RemoveKey(int tag, const uint8_t* key, uint32_t recno, bool* changed);

  Status Begin();

  Status End(Status result);

  // --- whole tags ------------------------------------------------------------

  Status ReadDirectory();

  Status FirstLocked(int tag, CdxPosition* pos);

  // Writes a whole tag from sorted entries, after the end of the file.
  Status WriteTag(const CdxTagSpec& tag_spec, KeySorter& sorted, uint32_t max_recno,
                  uint32_t* header_offset);
};

// The read lock of a bag for the length of a scope (after trimming the
// cache): every read of the API takes one, so that the unlock is never missed.
class CdxReadScope {
 public:
  explicit CdxReadScope(CdxFile::Impl& m) : m_(m) {
    status_ = m_.TrimCache();
    if (status_.ok()) status_ = m_.ReadLock();
  }
  ~CdxReadScope() {
    if (status_.ok()) m_.Unlock();
  }
  CdxReadScope(const CdxReadScope&) = delete;
  CdxReadScope& operator=(const CdxReadScope&) = delete;
  // Whether the lock was taken (what went wrong otherwise).
  const Status& status() const { return status_; }

 private:
  CdxFile::Impl& m_;
  Status status_;
};

}  // namespace tolmo::storage
