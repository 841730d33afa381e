// File helpers and byte coding shared by the table and index code: whole
// reads and writes at an offset, the little- and big-endian integers of the
// file formats, operating-system errors as a Status naming the file, and the
// check that a path names a regular file before it is opened.
//
// Internal to the storage layer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/status.h"

namespace tolmo::storage {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (24 - 8 * i)) & 0xFF;
}

// ASCII letters in upper case; other bytes as they are.
std::string UpperAscii(std::string_view s);

// Reads / writes exactly n bytes at `off`, retrying after signals. False on
// an error or a short file (errno tells which; 0 at end-of-file).
bool PreadAll(int fd, void* buf, size_t n, off_t off);
bool PwriteAll(int fd, const void* buf, size_t n, off_t off);

// "<what> <path>: <system message>", with the kind the errno means
// (kFileNotFound, kPathNotFound, kAccessDenied, kSharingViolation, kIoError).
Status OsError(const std::string& what, const std::string& path, int err);

// Before a file is opened: fails when `path` names a folder, a FIFO, a
// device or anything else that is not a regular file (opening a FIFO would
// block), saying so with `kind_of_file` ("table", "index file"); a missing
// file or folder is reported as such (kFileNotFound / kPathNotFound, "No
// such file or directory").
Status CheckRegularFile(const std::string& path, const std::string& kind_of_file);

}  // namespace tolmo::storage
