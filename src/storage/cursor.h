// A table joined with its compound index file: the record navigation of the
// table access layer (controlling order, seek, go top/bottom, skip) over the
// records that are visible, and index maintenance on every write.
//
// A Cursor owns its DbfTable and the attached CdxFile and installs itself as
// the table's write observer, so every append and every change of a key field
// updates every tag (deleted records stay in the tags, as xBase keeps them).
// Records are invisible to navigation while they carry the deletion mark
// (unless SetShowDeleted) or fail the filter.
//
// Not thread-safe: one thread uses one Cursor. Several processes may work on
// the same table and bag in shared mode; see dbf.h and cdx.h for the locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/cdx.h"
#include "storage/dbf.h"
#include "storage/key_expr.h"
#include "storage/status.h"

namespace tolmo::storage {

// A tag to build: its name and key expression, as the index table lists them.
struct TagDefinition {
  std::string name;
  std::string expression;
};

class Cursor {
 public:
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Opens a table without index (record order). Failures as DbfTable::Open.
  static Status Open(const std::string& dbf_path, OpenMode mode, std::unique_ptr<Cursor>* out);
  // Takes over an open table.
  explicit Cursor(std::unique_ptr<DbfTable> table);

  DbfTable& table() { return *table_; }
  const DbfTable& table() const { return *table_; }

  // Attaches a bag in the table's sharing mode and compiles every tag's key
  // expression against the table. A tag whose expression cannot be evaluated
  // (a function of another program, a FOR condition, a descending order)
  // stays in the bag: it cannot be selected, and every write to the table is
  // refused with a message naming it, so the tag never goes stale. When no
  // order is set, the first tag becomes the controlling order. On failure
  // nothing is attached: kFileNotFound, kCorrupt ... naming the file.
  Status AttachIndex(const std::string& cdx_path);
  // Writes what is pending and detaches the bag (record order).
  Status CloseIndex();
  // The attached bag, or null.
  CdxFile* index() { return bag_.get(); }

  // Builds a new bag with `tags` from the table's records and attaches it.
  // The bag is built beside any file of that name and renamed over it once
  // whole, so a failure or a kill leaves the old file as it was (and the old
  // bag attached again, after a failure). Each tag reads every record and
  // calls `progress(tag number, tag count, recno, record count)` once per
  // record. Fails before touching anything when an expression cannot be
  // evaluated.
  Status CreateIndex(const std::string& cdx_path, const std::vector<TagDefinition>& tags,
                     const BuildProgress& progress = nullptr);
  // Rebuilds every tag of the attached bag from the table (exclusive use).
  Status Reindex(const BuildProgress& progress = nullptr);
  // Removes the deleted records for good and rebuilds the tags (exclusive use).
  Status Pack(const BuildProgress& progress = nullptr);

  // Tags of the attached bag (0 without one).
  int tag_count() const;
  // Controlling order: 0 = record order, n = tag n in creation order.
  int order() const { return order_; }
  // Fails (kInvalidArgument) for a number beyond the tags or a tag that cannot
  // be used; the order is then left as it was. Positions nothing.
  Status SetOrder(int order);
  Status SetOrder(std::string_view tag_name);
  // Why tag `order` cannot be used or kept up to date (ok when it can).
  Status TagProblem(int order) const;
  // Key type and length of the controlling tag.
  KeyType order_key_type() const;
  int order_key_length() const;

  // Deleted records are hidden unless this is switched on.
  void SetShowDeleted(bool show) { show_deleted_ = show; }
  bool show_deleted() const { return show_deleted_; }
  // Only records for which `filter` returns true are visible (null: all).
  void SetFilter(std::function<bool(const DbfTable&)> filter) { filter_ = std::move(filter); }

  // Navigation over visible records in the controlling order. Errors are I/O
  // or damaged-file statuses; the cursor is then at end-of-table.
  Status GoTop();
  Status GoBottom();
  // n > 0 forward, n < 0 back; past the last visible record sets eof, before
  // the first sets bof and stays on the first visible record.
  Status Skip(int64_t n = 1);
  // By physical number, visible or not; beyond the table sets eof.
  Status GoTo(uint32_t recno);
  // First visible record whose key in the controlling tag begins with `key`
  // (stored bytes: text as stored, or NumericKey/DateKey), or with `last` the
  // last one. Not found: eof, or with `soft` the next greater key (or eof).
  // kInvalidArgument in record order or for a numeric key of the wrong size.
  Status Seek(std::string_view key, bool soft = false, bool last = false);

  // Calls fn() on every visible record in the controlling order, the table
  // positioned on each in turn (fn reads it, and must not write), until fn
  // returns false: a pass over a whole table (dumps, listings). The tag's
  // entries are read first, a run of leaves per lock, then the records in
  // sequential passes (DbfTable::VisitRecords) instead of one read each; a
  // record is always read after the key that leads to it. Leaves the cursor
  // at end-of-table.
  Status ScanInOrder(const std::function<bool()>& fn);

  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  uint32_t recno() const { return table_->recno(); }
  // Key of the current record in the controlling tag (stored bytes).
  std::string CurrentKey() const;

  // Adds a blank record and makes it current, as DbfTable::Append; the tags
  // learn its keys when it is written. Refused (kUnsupported, naming the tag)
  // when a tag of the bag cannot be kept up to date.
  Status Append();

  // Commits the table, then writes the index pages (exclusive use batches
  // them until here).
  Status Commit();
  // Commits and closes both files.
  Status Close();

  // Checks every tag against the table: each record has exactly one entry,
  // with its current key, in order, and nothing else is there. Problems are
  // appended to *problems; the status reports only failures to read.
  Status VerifyIndex(std::vector<std::string>* problems);

 private:
  class Observer;
  struct TagState;

  Status Attach(std::unique_ptr<CdxFile> bag);
  Status BuildIndex(const std::string& cdx_path, const std::vector<TagDefinition>& defs,
                    const std::vector<std::unique_ptr<KeyExpression>>& exprs,
                    const BuildProgress& progress);
  Status Sync();
  Status Load(uint32_t recno);
  bool Visible() const;
  Status SetEof();
  Status StepVisible(int dir, bool* moved);
  Status IndexTop(bool bottom);
  Status RecordTop(bool bottom);
  Status BeforeWrite(uint32_t recno, std::string_view old_record, std::string_view new_record);
  Status AfterWrite(uint32_t recno, std::string_view old_record, std::string_view new_record);
  void RemovePosition();

  std::unique_ptr<DbfTable> table_;
  std::unique_ptr<CdxFile> bag_;
  std::unique_ptr<Observer> observer_;
  std::vector<TagState> tags_;
  int order_ = 0;
  bool show_deleted_ = false;
  std::function<bool(const DbfTable&)> filter_;

  CdxPosition pos_;           // entry of the current record (indexed order)
  uint32_t cur_recno_ = 0;    // record the cursor last positioned on
  std::string snapshot_;      // its bytes then, to notice edits and moves
  std::string seek_key_;      // scratch
  bool eof_ = true, bof_ = false, found_ = false;
  bool closed_ = false;
};

}  // namespace tolmo::storage
