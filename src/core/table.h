// An open table of the workspace: a table file with its attached index file,
// under an alias, with the record-level operations the rest of the program
// uses and typed field access (QString texts, exact amounts, QDate dates).
//
// Tables are owned by their Workspace and live until it closes them; callers
// hold plain pointers for the length of an operation and never keep them
// across a window's release. User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

#include "core/field_values.h"
#include "storage/cursor.h"

namespace tolmo::core {

class Workspace;

class Table {
 public:
  using Condition = std::function<bool(const Table&)>;
  using Action = std::function<void(Table&)>;

  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();

  const QString& alias() const { return alias_; }
  // Full path of the table file as opened, and of its index file (empty when
  // the table was opened without one).
  const QString& path() const { return path_; }
  const QString& index_path() const { return index_path_; }
  bool shared() const { return shared_; }
  int slot() const { return slot_; }
  const QString& folder() const { return folder_; }

  // False once the workspace closed the table. A closed table stays a valid
  // object (windows may still hold it): it reads as empty and refuses writes.
  bool is_open() const { return cursor_ != nullptr; }
  // The open cursor; only while is_open().
  storage::Cursor& cursor() { return *cursor_; }
  const storage::Cursor& cursor() const { return *cursor_; }

  // --- Navigation over visible records in the controlling order.
  // Seek of a text key (a shorter text matches keys that begin with it), a
  // number or a date. Soft seek follows the workspace's process-wide switch.
  // Returns found(); a key of the wrong kind for the order finds nothing.
  bool Seek(const QString& key, bool last = false);
  bool Seek(const Amount& key, bool last = false);
  bool Seek(int64_t key, bool last = false) { return Seek(Amount::FromInt(key), last); }
  bool Seek(const QDate& key, bool last = false);
  // Seek by the key's stored bytes.
  bool SeekKey(std::string_view key, bool last = false);
  void GoTop();
  void GoBottom();
  void Skip(int64_t n = 1);
  void GoTo(uint32_t recno);
  bool eof() const { return !cursor_ || cursor_->eof(); }
  bool bof() const { return cursor_ && cursor_->bof(); }
  bool found() const { return cursor_ && cursor_->found(); }
  uint32_t recno() const { return cursor_ ? cursor_->recno() : 0; }
  // Physical count, deleted records included (for progress bars).
  uint32_t RecordCount() { return cursor_ ? cursor_->table().RecordCount() : 0; }
  int order() const { return cursor_ ? cursor_->order() : 0; }
  bool SetOrder(int n);
  bool deleted() const { return cursor_ && cursor_->table().deleted(); }

  // --- Fields, by name (case-insensitive). An unknown name reads as empty
  // and is recorded as the last error.
  bool FieldExists(const QString& name) const;  // CAMPO
  QString Text(const QString& name) const;
  Amount Number(const QString& name) const;
  int64_t Integer(const QString& name) const { return Number(name).IntegerPart(); }
  QDate Date(const QString& name) const;
  bool Logical(const QString& name) const;

  // Writers: texts are converted to Windows-1252 and cut to the field's
  // width; a character the code page cannot hold, a number that does not fit
  // or a locked-out record is refused, leaving the field as it was, and
  // false is returned with the reason in last_error().
  // The reason names the field and is in the user's words. To fill several
  // fields of a record, see RecordFill (core/record_fill.h).
  [[nodiscard]] bool SetText(const QString& name, const QString& value);
  [[nodiscard]] bool SetNumber(const QString& name, const Amount& value);
  [[nodiscard]] bool SetNumber(const QString& name, int64_t value) { return SetNumber(name, Amount::FromInt(value)); }
  [[nodiscard]] bool SetDate(const QString& name, const QDate& value);
  [[nodiscard]] bool SetLogical(const QString& name, bool value);

  // --- Records and locks.
  // A blank record at the end, current, locked in shared use. On a lock
  // conflict nothing is added, the workspace's network-error flag is set and
  // the next LockRecord fails, so no field reaches another record.
  [[nodiscard]] bool Append();
  [[nodiscard]] bool LockRecord();
  [[nodiscard]] bool LockTable();
  void Unlock();
  [[nodiscard]] bool Commit();
  [[nodiscard]] bool Delete();
  [[nodiscard]] bool Recall();
  // Exclusive use only: removes deleted records and rebuilds the tags.
  [[nodiscard]] bool Pack();

  // --- Whole-table operations over visible records.
  void SetFilter(Condition condition);
  void Evaluate(const Action& action, const Condition& condition = nullptr);
  bool Locate(const Condition& condition);
  [[nodiscard]] bool CopyTo(const QString& path, const Condition& condition = nullptr);
  [[nodiscard]] bool AppendFrom(const QString& path);
  [[nodiscard]] bool SortedCopy(const QString& path, const QString& field, const Condition& condition = nullptr);

  // The last failure of this table, for messages (empty when none).
  const QString& last_error() const { return last_error_; }

 private:
  friend class Workspace;
  Table(Workspace* ws, std::unique_ptr<storage::Cursor> cursor);
  // Commits and closes the files; the object lives on, closed.
  void CloseFiles();
  bool Closed() const;
  int Field(const QString& name) const;
  bool Check(const storage::Status& s);
  bool Fail(const QString& message);
  bool FieldRefused(const QString& name, const storage::Status& s, const QString& value);
  storage::RecordPredicate Visible(const Condition& condition);

  Workspace* ws_;
  std::unique_ptr<storage::Cursor> cursor_;
  QString alias_, path_, index_path_, folder_;
  bool shared_ = true;
  int slot_ = 0;
  Condition filter_;
  mutable QString last_error_;
};

}  // namespace tolmo::core
