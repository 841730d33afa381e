// Several processes on one table: real child processes, as several copies of
// the program on a shared folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "storage/dbf.h"
#include "support/test_support.h"

namespace tolmo::storage {
namespace {

using test::TempFolder;

const std::vector<FieldSpec> kFields = {{"ID", 'N', 6, 0}, {"WHO", 'N', 2, 0}, {"CNT", 'N', 8, 0}};

// A child process running `body`; its exit status is 0 when body returned true.
pid_t Spawn(const std::function<bool()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// One-byte signals between parent and child.
struct Pipe {
  int fd[2];
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() { ::close(fd[0]); ::close(fd[1]); }
  void Send() { char c = 1; EXPECT_EQ(::write(fd[1], &c, 1), 1); }
  void Receive() { char c; EXPECT_EQ(::read(fd[0], &c, 1), 1); }
};

std::unique_ptr<DbfTable> Open(const std::string& path, OpenMode mode, Status* status = nullptr) {
  std::unique_ptr<DbfTable> t;
  Status s = DbfTable::Open(path, mode, &t);
  if (status) *status = s;
  return t;
}

TEST(DbfProcesses, TwoWritersAppendAndUpdateUnderRecordLocksLoseNothing) {
  TempFolder dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfTable::Create(path, kFields).ok());
  {
    auto t = Open(path, OpenMode::kShared);
    ASSERT_TRUE(t->Append().ok());
    ASSERT_TRUE(t->SetNumber(2, Decimal::FromInt(0)).ok());
    ASSERT_TRUE(t->Commit().ok());
  }
  constexpr int kEach = 300;
  auto writer = [&](int who) {
    return [&, who] {
      auto t = Open(path, OpenMode::kShared);
      if (!t) return false;
      for (int i = 1; i <= kEach; ++i) {
        if (!t->Append().ok()) return false;
        if (!t->LockRecord()) return false;  // the new record is ours already
        if (!t->SetNumber(0, Decimal::FromInt(i)).ok()) return false;
        if (!t->SetNumber(1, Decimal::FromInt(who)).ok()) return false;
        if (!t->Commit().ok()) return false;
        if (!t->Unlock().ok()) return false;
        // Read-modify-write of the shared counter under its record lock.
        if (!t->GoTo(1).ok()) return false;
        while (!t->LockRecord()) std::this_thread::yield();
        auto v = t->Number(2);
        if (!v) return false;
        if (!t->SetNumber(2, *v + Decimal::FromInt(1)).ok()) return false;
        if (!t->Commit().ok()) return false;
        if (!t->Unlock().ok()) return false;
      }
      return true;
    };
  };
  pid_t a = Spawn(writer(1));
  pid_t b = Spawn(writer(2));
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);

  auto t = Open(path, OpenMode::kReadOnly);
  ASSERT_EQ(t->RecordCount(), 1u + 2 * kEach);
  ASSERT_TRUE(t->GoTo(1).ok());
  EXPECT_EQ(t->Number(2)->IntegerPart(), 2 * kEach);
  std::set<std::pair<int64_t, int64_t>> seen;
  for (uint32_t r = 2; r <= t->RecordCount(); ++r) {
    ASSERT_TRUE(t->GoTo(r).ok());
    seen.insert({t->Number(1)->IntegerPart(), t->Number(0)->IntegerPart()});
  }
  EXPECT_EQ(seen.size(), 2u * kEach);
  EXPECT_EQ(seen.begin()->first, 1);
  EXPECT_EQ(seen.rbegin()->first, 2);
}

TEST(DbfProcesses, ExclusiveAndSharedOpensConflict) {
  TempFolder dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfTable::Create(path, kFields).ok());
  for (OpenMode held : {OpenMode::kShared, OpenMode::kExclusive}) {
    Pipe ready, done;
    pid_t child = Spawn([&] {
      auto t = Open(path, held);
      ready.Send();
      done.Receive();
      return t != nullptr;
    });
    ready.Receive();
    Status s;
    EXPECT_FALSE(Open(path, OpenMode::kExclusive, &s));
    EXPECT_EQ(s.kind(), ErrorKind::kSharingViolation);
    EXPECT_EQ(s.dos_code(), 32);
    auto shared = Open(path, OpenMode::kShared, &s);
    EXPECT_EQ(shared != nullptr, held == OpenMode::kShared) << s.message();
    shared.reset();
    done.Send();
    EXPECT_EQ(Wait(child), 0);
  }
  // Once nobody has it open, it opens exclusively.
  EXPECT_TRUE(Open(path, OpenMode::kExclusive));
}

TEST(DbfProcesses, LocksAreRefusedToOthersAndFreedWhenTheHolderClosesOrDies) {
  TempFolder dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfTable::Create(path, kFields).ok());
  {
    auto t = Open(path, OpenMode::kShared);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->Append().ok());
    ASSERT_TRUE(t->Commit().ok());
  }
  auto mine = Open(path, OpenMode::kShared);
  ASSERT_TRUE(mine);
  for (bool dies : {false, true}) {
    Pipe ready, done;
    pid_t child = Spawn([&] {
      auto t = Open(path, OpenMode::kShared);
      bool ok = t && t->GoTo(2).ok() && t->LockRecord();
      ready.Send();
      done.Receive();
      return ok;
    });
    ready.Receive();
    EXPECT_FALSE(mine->LockRecord(2));
    EXPECT_FALSE(mine->LockTable());
    EXPECT_TRUE(mine->LockRecord(3));
    // Locking record 1 drops this process's lock on record 3.
    EXPECT_TRUE(mine->LockRecord(1));
    EXPECT_FALSE(mine->IsRecordLocked(3));
    EXPECT_TRUE(mine->Unlock().ok());
    if (dies) {
      ::kill(child, SIGKILL);
      EXPECT_EQ(Wait(child), 100 + SIGKILL);
    } else {
      done.Send();
      EXPECT_EQ(Wait(child), 0);
    }
    EXPECT_TRUE(mine->LockRecord(2));
    EXPECT_TRUE(mine->LockTable());
    EXPECT_TRUE(mine->Unlock().ok());
  }
  // A table lock keeps others from locking any record.
  ASSERT_TRUE(mine->LockTable());
  pid_t child = Spawn([&] {
    auto t = Open(path, OpenMode::kShared);
    return t && !t->LockRecord(1) && !t->LockTable();
  });
  EXPECT_EQ(Wait(child), 0);
  EXPECT_TRUE(mine->Unlock().ok());
}

TEST(DbfProcesses, AnAppendLocksItsNewRecordAgainstOthers) {
  TempFolder dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfTable::Create(path, kFields).ok());
  auto t = Open(path, OpenMode::kShared);
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->Commit().ok());
  pid_t child = Spawn([&] {
    auto o = Open(path, OpenMode::kShared);
    return o && o->RecordCount() == 1 && !o->LockRecord(1);
  });
  EXPECT_EQ(Wait(child), 0);
}

TEST(DbfProcesses, WhatIsReadUnderALockIsWhatTheFileHolds) {
  TempFolder dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfTable::Create(path, kFields).ok());
  auto t = Open(path, OpenMode::kShared);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(t->Append().ok());
    ASSERT_TRUE(t->SetNumber(2, Decimal::FromInt(i)).ok());
  }
  ASSERT_TRUE(t->Commit().ok());
  ASSERT_TRUE(t->Unlock().ok());
  // A pass reads ahead past record 3 ...
  ASSERT_TRUE(t->GoTo(1).ok());
  ASSERT_TRUE(t->GoTo(2).ok());
  // ... another copy changes and deletes it ...
  pid_t child = Spawn([&] {
    auto o = Open(path, OpenMode::kShared);
    if (!o || !o->GoTo(3).ok() || !o->LockRecord()) return false;
    if (!o->SetNumber(2, Decimal::FromInt(33)).ok() || !o->Delete().ok()) return false;
    bool ok = o->Commit().ok();
    return o->Unlock().ok() && ok;
  });
  ASSERT_EQ(Wait(child), 0);
  // ... and under the table lock the pass goes on with the file's record.
  ASSERT_TRUE(t->LockTable());
  ASSERT_TRUE(t->GoTo(3).ok());
  EXPECT_EQ(t->Number(2)->IntegerPart(), 33);
  EXPECT_TRUE(t->deleted());
  // Appends under the table lock leave it whole: no record of it can be
  // locked by another copy.
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->Commit().ok());
  pid_t other = Spawn([&] {
    auto o = Open(path, OpenMode::kShared);
    return o && !o->LockRecord(6) && !o->LockRecord(7) && !o->LockRecord(1);
  });
  EXPECT_EQ(Wait(other), 0);
  EXPECT_TRUE(t->Unlock().ok());
}

TEST(DbfProcesses, AWriterKilledWhileAppendingLeavesEveryCommittedRecordReadable) {
  TempFolder dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfTable::Create(path, kFields).ok());
  Pipe started;
  pid_t child = Spawn([&] {
    auto t = Open(path, OpenMode::kShared);
    if (!t) return false;
    for (int i = 1;; ++i) {
      // Runs until the parent kills it; what a step did is judged afterwards.
      (void)t->Append();
      (void)t->SetNumber(0, Decimal::FromInt(i % 1000000));
      (void)t->SetNumber(2, Decimal::FromInt(i));
      (void)t->Commit();
      (void)t->Unlock();
      if (i == 200) started.Send();
    }
  });
  started.Receive();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(child, SIGKILL);
  Wait(child);

  auto t = Open(path, OpenMode::kShared);
  ASSERT_TRUE(t);
  const uint32_t n = t->RecordCount();
  ASSERT_GE(n, 200u);
  for (uint32_t r = 1; r <= n; ++r) {
    ASSERT_TRUE(t->GoTo(r).ok());
    auto v = t->Number(2);
    ASSERT_TRUE(v);
    // The last record may have been counted before its values were written.
    if (r < n) {
      EXPECT_EQ(v->IntegerPart(), static_cast<int64_t>(r));
    }
  }
  // And the table takes new records after the crash.
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->Commit().ok());
  EXPECT_EQ(t->RecordCount(), n + 1);
}

}  // namespace
}  // namespace tolmo::storage
