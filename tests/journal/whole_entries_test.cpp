// Readers beside writers: period totals computed while four child processes
// post entries always balance, since a pass reads whole entries only.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <thread>

#include "core/regeneration.h"
#include "journal/period_totals.h"
#include "journal/posting.h"
#include "storage/cursor.h"
#include "storage/dbf.h"
#include "support/qt_print.h"
#include "support/test_support.h"

namespace tolmo::journal {
namespace {

const int64_t kWholeAccounts[] = {43000001, 57200001, 70000001, 62900001};

class WholeEntriesTest : public ::testing::Test {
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
    for (int64_t code : kWholeAccounts) {
      ASSERT_TRUE(cuentas->Append());
      EXPECT_TRUE(cuentas->SetNumber("CODCTA", code));
      EXPECT_TRUE(cuentas->SetText("NOMCTA", "Cuenta"));
      ASSERT_TRUE(cuentas->Commit());
    }
    ws.CLOSETABLES();
    // A journal long enough for a pass to take a while: balanced pairs.
    const std::string folder = company.toStdString();
    {
      std::unique_ptr<storage::DbfTable> t;
      ASSERT_TRUE(storage::DbfTable::Open(folder + "/APUNTES.DBF", storage::OpenMode::kExclusive, &t).ok());
      for (int i = 0; i < kEarlierLines; ++i) {
        ASSERT_TRUE(t->Append().ok());
        (void)t->SetNumber(t->FieldIndex("NASI"), Amount::FromInt(2 + i / 2));
        (void)t->SetNumber(t->FieldIndex("APU"), Amount::FromInt(1 + i % 2));
        (void)t->SetDate(t->FieldIndex("FECHA"), {2024, 1, 2});
        (void)t->SetNumber(t->FieldIndex("CODCTA"), Amount::FromInt(kWholeAccounts[i % 4]));
        (void)t->SetNumber(t->FieldIndex(i % 2 ? "DEBE" : "HABER"), Amount::FromInt(1 + i / 2 % 7));
      }
      ASSERT_TRUE(t->Close().ok());
    }
    std::unique_ptr<storage::Cursor> indexed;
    ASSERT_TRUE(storage::Cursor::Open(folder + "/APUNTES.DBF", storage::OpenMode::kExclusive, &indexed).ok());
    ASSERT_TRUE(indexed->AttachIndex(folder + "/APUNTES.CDX").ok());
    ASSERT_TRUE(indexed->Reindex().ok());
    ASSERT_TRUE(indexed->Close().ok());
  }

  static constexpr int kEarlierLines = 200000;

  test::TempFolder dir;
  QString company;
};

TEST_F(WholeEntriesTest, PeriodTotalsBesideFourPostingCopiesAlwaysBalance) {
  constexpr int kWriters = 4, kEntries = 40, kDebits = 80;
  const QString stop = QDir(company).filePath("stop");
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      core::Workspace ws;
      ws.SetCompanyFolder(company);
      JournalTarget target;
      target.lock_wait = std::chrono::seconds(60);
      for (int k = 1; k <= kEntries; ++k) {
        // Long entries, the credit last: a half-written entry shows as
        // debit > credit.
        std::vector<JournalLine> lines;
        for (int i = 0; i < kDebits; ++i)
          lines.push_back({kWholeAccounts[(k + i) % 4], QString("w%1 e%2").arg(w).arg(k), Amount::FromInt(1), {}});
        lines.push_back({kWholeAccounts[k % 4], QString("w%1 e%2").arg(w).arg(k), {}, Amount::FromInt(kDebits)});
        if (!PostNewEntry(ws, target, NumberingVariant::kDocument, Entry{QDate(2024, 5, 1), lines, 1, false}).ok())
          _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  core::Workspace ws;
  ws.SetCompanyFolder(company);
  int passes = 0, running = kWriters;
  Amount last_total;
  while (running > 0) {
    PeriodTotalsRequest request;
    request.folder = company;
    const PeriodTotalsResult r = FIC_CIERRE(ws, request);
    ASSERT_TRUE(r.ok) << r.message;
    Amount debit, credit;
    for (const PeriodTotalsRow& row : r.rows) {
      debit += row.debit;
      credit += row.credit;
    }
    ASSERT_EQ(debit, credit) << "pass " << passes << " saw part of an entry";
    last_total = debit;
    ++passes;
    for (pid_t& pid : writers) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid = 0;
        --running;
      }
    }
  }
  EXPECT_GT(passes, 5);
  // Every entry was counted in the end.
  PeriodTotalsRequest all;
  all.folder = company;
  const PeriodTotalsResult r = FIC_CIERRE(ws, all);
  ASSERT_TRUE(r.ok);
  Amount debit;
  for (const PeriodTotalsRow& row : r.rows) debit += row.debit;
  int64_t earlier = 0;
  for (int i = 1; i < kEarlierLines; i += 2) earlier += 1 + i / 2 % 7;
  EXPECT_EQ(debit, Amount::FromInt(kWriters * kEntries * kDebits + earlier));
}

}  // namespace
}  // namespace tolmo::journal
