// A program folder with one company folder holding every table, and small
// helpers to fill CUENTAS and the journal and read them back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <functional>
#include <string>

#include "core/regeneration.h"
#include "core/workspace.h"
#include "storage/cursor.h"
#include "storage/dbf.h"
#include "support/qt_print.h"
#include "support/test_support.h"

namespace tolmo::accounts::test {

using core::Amount;

inline Amount Money(const char* text) { return *Amount::Parse(text); }

class Company {
 public:
  Company() {
    program = QString::fromStdString(dir.path().string());
    folder = QDir(program).filePath(QStringLiteral("TOLMO001"));
    QDir().mkpath(folder);
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = program;
    c.company_folder = folder;
    EXPECT_TRUE(core::W_REGFICCONTA(QStringLiteral("TODOS"), c));
    ws.SetCompanyFolder(folder);
    ws.SetDefaultFolder(folder);
  }

  core::Table& Open(const QString& table) {
    const bool program_table = table == QLatin1String("PGC") || table == QLatin1String("EMPRESA");
    core::Table* t = ws.ABRIRDBF(table, QString(), QString(), QStringLiteral("shared"),
                                 program_table ? std::optional<QString>(program) : std::nullopt);
    EXPECT_NE(t, nullptr) << table << " " << ws.last_error();
    return *t;
  }

  void AddAccount(int64_t code, const QString& name, Amount saldo = Amount()) {
    core::Table& t = Open(QStringLiteral("CUENTAS"));
    ASSERT_TRUE(t.Append());
    EXPECT_TRUE(t.SetNumber(QStringLiteral("CODCTA"), code));
    EXPECT_TRUE(t.SetText(QStringLiteral("NOMCTA"), name));
    EXPECT_TRUE(t.SetNumber(QStringLiteral("SALDO"), saldo));
    EXPECT_TRUE(t.SetNumber(QStringLiteral("REGIMEN"), -1));
    EXPECT_TRUE(t.Commit());
    t.Unlock();
  }

  void AddLine(const QString& table, int64_t entry, int64_t code, Amount debit, Amount credit) {
    core::Table& t = Open(table);
    ASSERT_TRUE(t.Append());
    EXPECT_TRUE(t.SetNumber(QStringLiteral("NASI"), entry));
    EXPECT_TRUE(t.SetNumber(QStringLiteral("APU"), 1));
    EXPECT_TRUE(t.SetDate(QStringLiteral("FECHA"), QDate(2010, 3, 15)));
    EXPECT_TRUE(t.SetNumber(QStringLiteral("CODCTA"), code));
    EXPECT_TRUE(t.SetNumber(QStringLiteral("DEBE"), debit));
    EXPECT_TRUE(t.SetNumber(QStringLiteral("HABER"), credit));
    EXPECT_TRUE(t.Commit());
    t.Unlock();
  }

  // Appends a record with one field set, to tables that only need a code.
  void AddRecordWith(const QString& table, const QString& field, int64_t value) {
    core::Table& t = Open(table);
    ASSERT_TRUE(t.Append());
    EXPECT_TRUE(t.SetNumber(field, value));
    EXPECT_TRUE(t.Commit());
    t.Unlock();
  }

  // Every visible account as "code name saldo", in code order.
  QStringList Accounts() {
    core::Table& t = Open(QStringLiteral("CUENTAS"));
    t.SetOrder(1);
    QStringList out;
    for (t.GoTop(); !t.eof(); t.Skip())
      out << QStringLiteral("%1 %2 %3")
                 .arg(t.Integer(QStringLiteral("CODCTA")))
                 .arg(t.Text(QStringLiteral("NOMCTA")))
                 .arg(QString::fromStdString(t.Number(QStringLiteral("SALDO")).ToString(3)));
    return out;
  }

  Amount Saldo(int64_t code) {
    core::Table& t = Open(QStringLiteral("CUENTAS"));
    t.SetOrder(1);
    EXPECT_TRUE(t.Seek(code)) << code;
    return t.Number(QStringLiteral("SALDO"));
  }

  QString FilePath(const QString& name) const { return QDir(folder).filePath(name); }

  tolmo::test::TempFolder dir;
  QString program, folder;
  core::Workspace ws;
};

// A child process running `body`; its exit status is 0 when body returned true.
inline pid_t Spawn(const std::function<bool()>& body) {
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

inline int WaitChild(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// One-byte signals between parent and child.
struct Pipe {
  int fd[2];
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  void Send(char c = 1) { EXPECT_EQ(::write(fd[1], &c, 1), 1); }
  // True when a 1 came; false for anything else or a closed pipe.
  bool Receive() {
    char c = 0;
    return ::read(fd[0], &c, 1) == 1 && c == 1;
  }
};

// Another copy of the program holding the record lock of account `code` of
// `cuentas_path` until it is told to let go. Start() returns once the lock
// is held.
class RecordLockHolder {
 public:
  RecordLockHolder(const std::string& cuentas_path, int64_t code)
      : path_(cuentas_path), code_(code) {}
  ~RecordLockHolder() { Release(); }

  bool Start() {
    pid_ = Spawn([this] {
      std::unique_ptr<storage::DbfTable> t;
      if (storage::DbfTable::Open(path_, storage::OpenMode::kShared, &t).ok()) {
        const int field = t->FieldIndex("CODCTA");
        for (uint32_t n = 1; n <= t->RecordCount(); ++n) {
          if (t->GoTo(n).ok() && t->Number(field).value_or(Amount()) == Amount::FromInt(code_) &&
              t->LockRecord()) {
            locked_.Send(1);
            return release_.Receive();
          }
        }
      }
      locked_.Send(0);
      return false;
    });
    return locked_.Receive();
  }
  void Release() {
    if (pid_ <= 0) return;
    release_.Send();
    WaitChild(pid_);
    pid_ = 0;
  }

 private:
  std::string path_;
  int64_t code_;
  Pipe locked_, release_;
  pid_t pid_ = 0;
};

}  // namespace tolmo::accounts::test
