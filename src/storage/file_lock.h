// Byte-range locks on table and index files, as open-file-description locks
// (F_OFD_SETLK): they conflict with other processes' POSIX locks, as the
// companion xBase programs take them, and are not dropped when another
// descriptor of the same file is closed. Each open file keeps its own locks,
// so two opens of one file in one process exclude each other too.
#pragma once

#include <cstdint>

namespace tolmo::storage {

// Lock offsets shared with the companion programs (see the xBase facts file).
inline constexpr int64_t kRecordLockBase = 0x7FFFFFFE;   // record n: 1 byte at base - n
inline constexpr int64_t kHeaderLockOffset = 0x7FFFFFFE;  // appends: 1 byte
inline constexpr int64_t kTableLockOffset = 0x77FFFFFF;
inline constexpr int64_t kTableLockLength = 0x07FFFFFF;
inline constexpr int64_t kIndexLockOffset = 0x7FFFFFFE;   // CDX: 1 byte

// Exclusive (write) lock of [offset, offset+length). With `wait` the call
// blocks until the lock is granted. Returns false when refused.
bool LockRange(int fd, int64_t offset, int64_t length, bool wait);
// Shared (read) lock, for readers of an index.
bool LockRangeShared(int fd, int64_t offset, int64_t length, bool wait);
void UnlockRange(int fd, int64_t offset, int64_t length);

}  // namespace tolmo::storage
