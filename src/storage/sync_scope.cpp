#include "storage/sync_scope.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace tolmo::storage {

namespace {
thread_local SyncScope* active_scope = nullptr;
}  // namespace

SyncScope::SyncScope() : outer_(active_scope) { active_scope = this; }

SyncScope::~SyncScope() {
  (void)Sync();
  active_scope = outer_;
}

Status SyncScope::Sync() {
  Status result = Status::Ok();
  for (int fd : fds_) {
    if (::fdatasync(fd) != 0 && result.ok())
      result = Status::Error(ErrorKind::kIoError,
                             "Cannot flush a file to disk (descriptor " + std::to_string(fd) + ")", errno);
  }
  fds_.clear();
  return result;
}

bool SyncScope::Defer(int fd) {
  SyncScope* scope = active_scope;
  if (scope == nullptr) return false;
  if (std::find(scope->fds_.begin(), scope->fds_.end(), fd) == scope->fds_.end()) scope->fds_.push_back(fd);
  return true;
}

}  // namespace tolmo::storage
