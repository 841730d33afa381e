// CDX compound index files ("bags"): the FoxPro compact compound format the
// companion xBase programs write, so that each side reads and updates the
// other's files.
//
// A CdxFile is one open bag: a tag directory and, per tag, a B-tree of keys
// with record numbers (equal keys in record-number order). It knows keys only
// as bytes; the key expressions live in key_expr.h and the join with a table in
// cursor.h. Keys cross this interface as stored bytes (raw Windows-1252 text,
// or the 8-byte encodings of numbers and dates).
//
// Concurrency: one CdxFile is used by one thread. Several processes may open
// the same bag in shared mode: every read takes the bag's shared lock (1 byte
// at 0x7FFFFFFE, waiting) and every update its exclusive lock; at each lock
// the free-list head and change counter at offset 4 are compared with the
// values last seen and cached pages are dropped when they differ; an update
// bumps the counter and flushes before unlocking. Opened exclusively (the
// table's exclusive open keeps others out) there is no locking, the counter
// never changes and changed pages are written by Flush and Close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/dbf.h"
#include "storage/key_expr.h"
#include "storage/status.h"

namespace tolmo::storage {

inline constexpr int kCdxPageSize = 512;
inline constexpr int kCdxMaxKeyLength = 240;

// A tag as the bag describes it.
struct CdxTagInfo {
  std::string name;            // upper case, blanks removed
  std::string expression;      // key expression text, as stored
  std::string for_expression;  // FOR condition text; empty when none
  int key_length = 0;
  bool unique = false;
  bool descending = false;
  uint32_t header_offset = 0;  // of the tag's 1024-byte header
};

// A tag to be created.
struct CdxTagSpec {
  std::string name;        // up to 10 characters
  std::string expression;  // stored as written
  KeyType type = KeyType::kCharacter;
  int key_length = 0;
};

// A place in a tag: the entry's record number and key. Callers keep it
// between calls; the bag re-finds the entry by key and record number when the
// tag changed meanwhile. `recno` 0 means "not on an entry".
struct CdxPosition {
  uint32_t recno = 0;
  std::string sort_key;  // the key in comparison form (see collation.h)
  // Where the entry was last seen; valid while `epoch` matches the bag's.
  uint32_t page = 0;
  uint32_t index = 0;
  uint64_t epoch = 0;
  bool on_entry() const { return recno != 0; }
};

// Called once per record while a tag is built: tag `step` of `steps`, record
// `recno` of `total`. Returning false stops the build (kInvalidArgument).
using BuildProgress = std::function<bool(int step, int steps, uint32_t recno, uint32_t total)>;

// The percentage a progress bar shows while tag `step` of `steps` is built and
// record `recno` of `total` is being read: the integer part of
// ((recno / total * 100) / steps + (100 / steps) * (step - 1)).
int ProgressPercent(uint32_t recno, uint32_t total, int step, int steps);

class CdxFile {
 public:
  ~CdxFile();
  CdxFile(const CdxFile&) = delete;
  CdxFile& operator=(const CdxFile&) = delete;

  // Opens a bag (the file is found whatever the case of its name) and reads
  // its tag directory. kReadOnly never writes and takes only shared locks.
  // Every tag starts as a character tag: call SetKeyType before using a
  // numeric or date tag. On failure *out is empty and the status names the
  // file: kFileNotFound, kAccessDenied, kCorrupt ...
  static Status Open(const std::string& path, OpenMode mode, std::unique_ptr<CdxFile>* out);

  // The tags a bag lists, read even from a bag left half written (to rebuild
  // it with the same tags). Read-only; the status says why the list could not
  // be read.
  static Status ReadTagList(const std::string& path, std::vector<CdxTagInfo>* tags);

  // Creates an empty bag (no tags) and opens it in `mode` (kShared or
  // kExclusive). The new bag is written beside `path` under a temporary name;
  // a file already at `path` stays as it is until Install puts the new one in
  // its place, so a failure or a kill half-way through a build leaves the old
  // bag whole. Closing a bag that was never installed removes it. In
  // exclusive use, temporary files left beside `path` by an earlier build
  // that did not finish are removed.
  static Status Create(const std::string& path, OpenMode mode, std::unique_ptr<CdxFile>* out);

  // After Create: writes everything to disk and renames the new bag over the
  // path given to Create (path() is then that path). On failure the old file,
  // if any, is still there and this bag stays temporary.
  Status Install();

  const std::string& path() const;
  OpenMode mode() const;

  // Tags in creation order (order number = index + 1).
  int tag_count() const;
  const CdxTagInfo& tag(int index) const;
  // Index of a tag by name (case-insensitive), or -1.
  int FindTag(std::string_view name) const;
  // How a tag's keys compare and are padded: character keys by the Spanish
  // code page order with blank padding, numbers and dates by byte with 0x00.
  void SetKeyType(int tag, KeyType type);
  KeyType key_type(int tag) const;

  // Builds a tag from all its keys at once and adds it to the bag:
  // `keys` holds count * key_length bytes, `recnos` the matching record
  // numbers; `max_recno` (the table's record count) sizes the leaf entries.
  // Sorts, then writes leaves and upper levels bottom-up. Fails with
  // kInvalidArgument for a bad name, key length or expression, or a tag name
  // already in the bag.
  [[nodiscard]] Status AddTag(const CdxTagSpec& tag_spec, std::string_view keys,
                const std::vector<uint32_t>& recnos, uint32_t max_recno);
  // The same, with the keys handed over one at a time: `produce` calls
  // add(key, recno) for every entry (key_length stored bytes) and returns
  // what went wrong, if anything. Memory stays bounded whatever the number
  // of keys (sorted runs beyond a limit go to a temporary file beside the
  // bag); `expected` (a hint) is the number of keys to come. Leaves are
  // packed as full as their compression allows.
  using KeySink = std::function<void(const char* key, uint32_t recno)>;
  [[nodiscard]] Status AddTag(const CdxTagSpec& tag_spec, uint32_t max_recno,
                              const std::function<Status(const KeySink& add)>& produce,
                              size_t expected = 0);

  // Navigation. Each call takes the shared lock for its duration (shared use).
  // Failures are I/O errors or kCorrupt naming the file; *pos is then left not
  // on an entry.
  Status First(int tag, CdxPosition* pos);
  Status Last(int tag, CdxPosition* pos);
  // Next/Prev leave *pos not on an entry past the last/before the first key.
  Status Next(int tag, CdxPosition* pos);
  Status Prev(int tag, CdxPosition* pos);
  // Positions on the first entry whose key begins with `key` (a key shorter
  // than the tag's matches every key it begins; a longer one is cut to the key
  // length), or with `last` on the last such entry. *found says whether such
  // an entry exists; if not, *pos is on the first entry with a greater key, or
  // not on an entry when there is none.
  Status Seek(int tag, std::string_view key, bool last, CdxPosition* pos, bool* found);
  // Positions on the entry (key, recno) exactly; *found false when absent.
  Status Find(int tag, std::string_view key, uint32_t recno, CdxPosition* pos, bool* found);
  // The stored bytes of the key at `pos`.
  std::string KeyOf(int tag, const CdxPosition& pos) const;
  // Makes *pos name the entry (key, recno) without looking it up: the next
  // Next/Prev moves from where that entry is or would be.
  void SetPosition(int tag, std::string_view key, uint32_t recno, CdxPosition* pos) const;

  // Calls fn(key, recno) for every entry of a tag in order, taking the lock
  // (and checking for other processes' changes) once per run of leaves read
  // together, never while fn runs; stops early when fn returns false. Each
  // run is read whole under its lock; a change another process commits is
  // seen from the next run on. Keys are the stored bytes.
  Status Scan(int tag, const std::function<bool(std::string_view key, uint32_t recno)>& fn);

  // Updates. Insert and Remove may be grouped between BeginUpdate and
  // EndUpdate (one exclusive lock, one counter bump and one flush for the
  // group); called alone they make their own group. Insert of an entry that is
  // already there and Remove of one that is not are no-ops (*changed tells).
  // kReadOnly on a read-only bag.
  Status BeginUpdate();
  Status EndUpdate();
  Status Insert(int tag, std::string_view key, uint32_t recno, bool* changed = nullptr);
  Status Remove(int tag, std::string_view key, uint32_t recno, bool* changed = nullptr);

  // Structural check of a tag: every page reachable and well formed, keys in
  // order, sibling links consistent. Problems are appended to *problems.
  Status Verify(int tag, std::vector<std::string>* problems);

  // Writes changed pages and the headers (exclusive use) and flushes the file.
  Status Flush();
  // Flushes and closes; also done by the destructor.
  Status Close();

  struct Impl;

 private:
  explicit CdxFile(std::unique_ptr<Impl> impl);
  static Status OpenBag(const std::string& path, OpenMode mode, bool salvage,
                        std::unique_ptr<CdxFile>* out);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolmo::storage
