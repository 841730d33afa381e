#include "storage/status.h"

namespace tolmo::storage {

int Status::dos_code() const {
  switch (kind_) {
    case ErrorKind::kOk: return 0;
    case ErrorKind::kFileNotFound: return 2;
    case ErrorKind::kPathNotFound: return 3;
    case ErrorKind::kAccessDenied: return 5;
    case ErrorKind::kSharingViolation: return 32;
    case ErrorKind::kLockViolation: return 33;
    case ErrorKind::kIoError: return 29;
    case ErrorKind::kReadOnly: return 19;
    default: return 0;
  }
}

const char* DosErrorName(int code) {
  switch (code) {
    case 0: return "Successful";
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many files open";
    case 5: return "Access denied";
    case 6: return "Invalid handle";
    case 8: return "Insufficient memory";
    case 15: return "Invalid drive specified";
    case 19: return "Attempted to write to a write-protected disk";
    case 21: return "Drive not ready";
    case 23: return "Data CRC error";
    case 29: return "Write fault";
    case 30: return "Read fault";
    case 32: return "Sharing violation";
    case 33: return "Lock Violation";
    default: return "";
  }
}

}  // namespace tolmo::storage
