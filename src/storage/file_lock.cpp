#include "storage/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace tolmo::storage {

namespace {

bool Apply(int fd, short type, int64_t offset, int64_t length, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open-file-description locks
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool LockRange(int fd, int64_t offset, int64_t length, bool wait) {
  return Apply(fd, F_WRLCK, offset, length, wait);
}

bool LockRangeShared(int fd, int64_t offset, int64_t length, bool wait) {
  return Apply(fd, F_RDLCK, offset, length, wait);
}

void UnlockRange(int fd, int64_t offset, int64_t length) { Apply(fd, F_UNLCK, offset, length, false); }

}  // namespace tolmo::storage
