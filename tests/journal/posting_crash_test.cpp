// Posting across a crash: a child process posts a fixed series of entries
// (new ones, a replacement, a removal) and is killed at one step of it; or
// it runs out of room under a file-size limit part-way through an entry.
// Afterwards, once the pending posting is completed, every entry is whole,
// every SALDO equals the sum of its lines and every index is in step.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <map>
#include <set>

#include "core/regeneration.h"
#include "journal/posting.h"
#include "journal/posting_intent.h"
#include "storage/cursor.h"
#include "storage/dbf.h"
#include "support/qt_print.h"
#include "support/test_support.h"

namespace tolmo::journal {
namespace {

const int64_t kCrashAccounts[] = {43000001, 57200001, 70000001};
constexpr int64_t kNewAccount = 62900009;  // not in the chart: the first posting adds it

// The texts of the live lines of each entry, in table order.
using Journal = std::map<int64_t, std::vector<QString>>;

std::vector<JournalLine> Lines(int entry, int version) {
  std::vector<JournalLine> lines;
  const auto text = [&](int n) { return QString("e%1 v%2 l%3").arg(entry).arg(version).arg(n); };
  const Amount a = Amount::FromInt(100 * entry + version);
  lines.push_back({kCrashAccounts[0], text(1), a, {}});
  lines.push_back({entry == 1 ? kNewAccount : kCrashAccounts[1], text(2), a, {}});
  lines.push_back({kCrashAccounts[2], text(3), {}, a});
  lines.push_back({kCrashAccounts[entry % 3], text(4), {}, a});
  return lines;
}

// The series the child posts, and the journal after each of its steps.
struct Series {
  std::vector<Journal> states;
  Series() {
    Journal j;
    states.push_back(j);
    auto put = [&](int64_t number, int entry, int version) {
      std::vector<QString> texts;
      for (const JournalLine& l : Lines(entry, version)) texts.push_back(l.text);
      j[number] = texts;
      states.push_back(j);
    };
    put(2, 1, 1);
    put(3, 2, 1);
    put(4, 3, 1);
    put(2, 1, 2);  // replaced
    j.erase(3);    // removed
    states.push_back(j);
  }
};

void PostSeries(const QString& company) {
  core::Workspace ws;
  ws.SetCompanyFolder(company);
  JournalTarget target;
  const QDate date(2024, 3, 1);
  for (int e = 1; e <= 3; ++e)
    if (!PostNewEntry(ws, target, NumberingVariant::kDocument, Entry{date, Lines(e, 1), 1, false}).ok()) _exit(3);
  if (!ReplaceEntry(ws, target, 2, Entry{date, Lines(1, 2), 1, false}).ok()) _exit(4);
  if (!RemoveEntry(ws, target, 3).ok()) _exit(5);
}

int kill_at = 0;
int steps_seen = 0;
void KillAtStep(const char*) {
  if (++steps_seen == kill_at) ::raise(SIGKILL);
}

class PostingCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    company = QDir(QString::fromStdString(dir.path().string())).filePath("TOLMO001");
    QDir().mkpath(company);
    core::Workspace ws;
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = QString::fromStdString(dir.path().string());
    c.company_folder = company;
    for (const char* t : {"CUENTAS", "APUNTES", "CIERRE"}) ASSERT_TRUE(core::W_REGFICCONTA(t, c)) << t;
    core::Table* cuentas = ws.ABRIRDBF("CUENTAS", QString(), QString(), "shared", company);
    ASSERT_NE(cuentas, nullptr);
    for (int64_t code : kCrashAccounts) {
      ASSERT_TRUE(cuentas->Append());
      EXPECT_TRUE(cuentas->SetNumber("CODCTA", code));
      EXPECT_TRUE(cuentas->SetText("NOMCTA", "Cuenta"));
      ASSERT_TRUE(cuentas->Commit());
    }
    ws.CLOSETABLES();
  }

  // Runs `child` in a child process; returns its wait status.
  template <typename F>
  int InChild(F child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      child();
      _exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  QString Path(const char* name) const { return QDir(company).filePath(name); }

  // The live lines, and the balances they make, straight from the file.
  void ReadJournal(Journal* journal, std::map<int64_t, Amount>* sums) {
    std::unique_ptr<storage::DbfTable> t;
    ASSERT_TRUE(storage::DbfTable::Open(Path("APUNTES.DBF").toStdString(), storage::OpenMode::kReadOnly, &t).ok());
    for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
      ASSERT_TRUE(t->GoTo(r).ok());
      if (t->deleted()) continue;
      const int64_t number = t->Number(t->FieldIndex("NASI"))->IntegerPart();
      (*journal)[number].push_back(core::TextFromField(t->FieldBytes(t->FieldIndex("NOMAPU"))));
      (*sums)[t->Number(t->FieldIndex("CODCTA"))->IntegerPart()] +=
          *t->Number(t->FieldIndex("DEBE")) - *t->Number(t->FieldIndex("HABER"));
    }
  }

  std::map<int64_t, Amount> Balances() {
    std::unique_ptr<storage::DbfTable> t;
    std::map<int64_t, Amount> out;
    EXPECT_TRUE(storage::DbfTable::Open(Path("CUENTAS.DBF").toStdString(), storage::OpenMode::kReadOnly, &t).ok());
    for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
      EXPECT_TRUE(t->GoTo(r).ok());
      if (t->deleted()) continue;
      const int64_t code = t->Number(t->FieldIndex("CODCTA"))->IntegerPart();
      EXPECT_EQ(out.count(code), 0u) << "account " << code << " twice";
      out[code] = *t->Number(t->FieldIndex("SALDO"));
    }
    return out;
  }

  void ExpectIndexInStep(const char* table) {
    std::unique_ptr<storage::Cursor> c;
    ASSERT_TRUE(storage::Cursor::Open(Path(table).toStdString(), storage::OpenMode::kReadOnly, &c).ok());
    const std::string cdx = QFileInfo(Path(table)).path().toStdString() + "/" +
                            QFileInfo(Path(table)).completeBaseName().toStdString() + ".CDX";
    const storage::Status attached = c->AttachIndex(cdx);
    ASSERT_TRUE(attached.ok()) << attached.message();
    std::vector<std::string> problems;
    ASSERT_TRUE(c->VerifyIndex(&problems).ok());
    EXPECT_TRUE(problems.empty()) << table << ": " << problems.front();
  }

  // The books are whole: the journal is the state after some whole step of
  // the series, SALDO equals the lines of every account, indexes in step.
  void ExpectWholeBooks(const std::string& when) {
    SCOPED_TRACE(when);
    Journal journal;
    std::map<int64_t, Amount> sums;
    ReadJournal(&journal, &sums);
    const Series series;
    bool known = false;
    for (const Journal& s : series.states) known = known || s == journal;
    EXPECT_TRUE(known) << "a half-written entry is in the journal";
    std::map<int64_t, Amount> saldo = Balances();
    for (const auto& [code, sum] : sums) EXPECT_EQ(saldo[code], sum) << "SALDO of " << code;
    for (const auto& [code, value] : saldo) {
      if (!sums.count(code)) {
        EXPECT_TRUE(value.IsZero()) << "SALDO of " << code;
      }
    }
    ExpectIndexInStep("APUNTES.DBF");
    ExpectIndexInStep("CUENTAS.DBF");
  }

  test::TempFolder dir;
  QString company;
};

TEST_F(PostingCrashTest, AKillAtAnyStepLeavesWholeEntriesOnceThePendingPostingIsFinished) {
  int points = 0;
  for (int step = 1;; ++step) {
    const int status = InChild([&] {
      kill_at = step;
      SetPostingStepHook(&KillAtStep);
      PostSeries(company);
    });
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the series failed without a kill";
      break;  // every step has been a kill point
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ++points;
    core::Workspace ws;
    ws.SetCompanyFolder(company);
    const std::vector<PendingPosting> done = FinishPendingPostings(ws);
    for (const PendingPosting& p : done) EXPECT_TRUE(p.ok) << p.message;
    ws.CLOSETABLES();
    ExpectWholeBooks("killed at step " + std::to_string(step));
    // Start again from empty books for the next kill point.
    if (HasFailure()) break;
    TearDown();
    QDir(company).removeRecursively();
    SetUp();
  }
  EXPECT_GE(points, 50);
  RecordProperty("kill_points", points);
}

TEST_F(PostingCrashTest, APendingPostingIsFinishedByTheNextPostingAndReported) {
  const int status = InChild([&] {
    kill_at = 3;  // after the intent and two lines of the first entry
    SetPostingStepHook(&KillAtStep);
    PostSeries(company);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  core::Workspace ws;
  ws.SetCompanyFolder(company);
  const PostingResult r = PostNewEntry(ws, JournalTarget{}, NumberingVariant::kDocument,
                                       Entry{QDate(2024, 3, 2), Lines(2, 1), 1, false});
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(r.recovered.found);
  EXPECT_EQ(r.recovered.number, 2);
  EXPECT_EQ(r.number, 3);
  EXPECT_TRUE(r.recovered.message.contains("se ha completado")) << r.recovered.message;
  ws.CLOSETABLES();
  ExpectWholeBooks("after the next posting");
  EXPECT_TRUE(FinishPendingPostings(ws).empty());
}

// The disk fills up part-way through an entry (a file-size limit on the
// child): the entry is refused and taken back, the books stay whole.
TEST_F(PostingCrashTest, AWriteFailingPartWayThroughAnEntryTakesItBack) {
  const qint64 journal_size = QFileInfo(Path("APUNTES.DBF")).size();
  const int status = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    core::Workspace ws;
    ws.SetCompanyFolder(company);
    // Room for the first entry and part of the second's lines.
    const QDate date(2024, 3, 1);
    if (!PostNewEntry(ws, JournalTarget{}, NumberingVariant::kDocument, Entry{date, Lines(1, 1), 1, false}).ok())
      _exit(3);
    const qint64 now = QFileInfo(Path("APUNTES.DBF")).size();
    const rlim_t limit = static_cast<rlim_t>(now + (now - journal_size) / 2);
    struct rlimit rl {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    const PostingResult r =
        PostNewEntry(ws, JournalTarget{}, NumberingVariant::kDocument, Entry{date, Lines(2, 1), 1, false});
    if (r.outcome != PostingOutcome::kWriteFailed) _exit(4);
    if (!r.message.contains("No se puede grabar el asiento")) _exit(5);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  core::Workspace ws;
  ws.SetCompanyFolder(company);
  for (const PendingPosting& p : FinishPendingPostings(ws)) EXPECT_TRUE(p.ok) << p.message;
  ws.CLOSETABLES();
  // The full disk may catch an index in the middle of rewriting its pages:
  // the index is then marked for every process, writes are refused naming the
  // repair, and the user's regeneration rebuilds it from the whole records.
  for (const char* table : {"APUNTES", "CUENTAS"}) {
    std::unique_ptr<storage::Cursor> c;
    ASSERT_TRUE(storage::Cursor::Open(Path(table).toStdString() + ".DBF", storage::OpenMode::kReadOnly, &c).ok());
    const storage::Status attached =
        c->AttachIndex(QDir(company).filePath(QString(table) + ".CDX").toStdString());
    c.reset();
    if (attached.ok()) continue;
    EXPECT_TRUE(attached.message().find("half written") != std::string::npos) << attached.message();
    core::Workspace rw;
    core::RegenerationContext context;
    context.workspace = &rw;
    context.program_folder = QString::fromStdString(dir.path().string());
    context.company_folder = company;
    ASSERT_TRUE(core::W_REGFICCONTA(table, context)) << table;
  }
  ExpectWholeBooks("after the full disk");
  Journal journal;
  std::map<int64_t, Amount> sums;
  ReadJournal(&journal, &sums);
  EXPECT_EQ(journal.size(), 1u) << "only the first entry is in the journal";
}

}  // namespace
}  // namespace tolmo::journal
