// Result of a storage operation: success, or an error kind with a message that
// names the file (and the field, where one is involved).
//
// Every fallible storage call returns a Status (or fills an out-parameter and
// returns a Status); nothing in this layer throws across its interface.
#pragma once

#include <string>
#include <utility>

namespace tolmo::storage {

enum class ErrorKind {
  kOk = 0,
  kFileNotFound,      // the file does not exist (system error 2)
  kPathNotFound,      // the folder does not exist (3)
  kAccessDenied,      // permissions (5)
  kSharingViolation,  // another process holds the file in a conflicting mode (32)
  kLockViolation,     // a record, table or header lock is held elsewhere (33)
  kCorrupt,           // the file is not a table/index we can read safely
  kInvalidArgument,   // bad field name, value that does not fit, bad record number ...
  kUnsupported,       // something valid for another program that we cannot write
  kReadOnly,          // the table was opened read-only or cannot be written safely
  kIoError,           // any other operating-system failure
};

// A Status must be looked at: ignoring one is a defect the compiler reports.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(ErrorKind kind, std::string message, int os_error = 0) {
    Status s;
    s.kind_ = kind;
    s.message_ = std::move(message);
    s.os_error_ = os_error;
    return s;
  }

  bool ok() const { return kind_ == ErrorKind::kOk; }
  explicit operator bool() const { return ok(); }
  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The errno of the failing system call, when there was one.
  int os_error() const { return os_error_; }
  // The DOS-style error number the user-facing retry question reports
  // (0, 2, 3, 5, 32, 33; 29/30 for write/read faults; 0 for format errors).
  int dos_code() const;

 private:
  ErrorKind kind_ = ErrorKind::kOk;
  std::string message_;
  int os_error_ = 0;
};

// Name of a DOS-style error number, as the retry question shows it ("" when unknown).
const char* DosErrorName(int code);

}  // namespace tolmo::storage
