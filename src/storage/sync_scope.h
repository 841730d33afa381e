// Deferred flushing. A table commit and an index update each flush their
// file to disk (fdatasync) so that what they wrote survives a power loss.
// A writer that makes several changes which only count together (a journal
// entry: its lines, its keys and its balances) needs them on disk at its
// end, not after each one: while a SyncScope is active on a thread, the
// engine's commit and index-flush paths hand their file to the scope instead
// of flushing it, and Sync() flushes each handed file once.
//
// Without an active scope the engine flushes as it always did. Scopes nest:
// the innermost one collects, so a writer that needs its files on disk gets
// them there whatever scope its caller opened. Files handed to a scope must
// stay open until it synced them (the descriptors are what is kept).
#pragma once

#include <vector>

#include "storage/status.h"

namespace tolmo::storage {

class SyncScope {
 public:
  SyncScope();
  // Flushes what is still pending; an error is lost here, so writers that
  // care call Sync() first.
  ~SyncScope();
  SyncScope(const SyncScope&) = delete;
  SyncScope& operator=(const SyncScope&) = delete;

  // Flushes every file handed to the scope since the last call, once each.
  // Every file is tried; the first failure is returned.
  Status Sync();

  // Drops the files handed so far without flushing them: for a command that
  // wrote only work files it deletes anyway, and otherwise only read.
  void Forget() { fds_.clear(); }

  // For the engine: true when an active scope took `fd` (the caller must
  // not flush it now); false when no scope is active.
  static bool Defer(int fd);

  // Files handed and not yet flushed (for tests and benchmarks).
  size_t pending() const { return fds_.size(); }

 private:
  SyncScope* outer_ = nullptr;
  std::vector<int> fds_;
};

}  // namespace tolmo::storage
