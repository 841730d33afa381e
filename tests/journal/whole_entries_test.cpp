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
#include "support/qt_print.h"
#include "support/test_support.h"

namespace tolmo::journal {
namespace {

const int64_t kAccounts[] = {43000001, 57200001, 70000001, 62900001};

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
    for (int64_t code : kAccounts) {
      ASSERT_TRUE(cuentas->Append());
      cuentas->SetNumber("CODCTA", code);
      cuentas->SetText("NOMCTA", "Cuenta");
      ASSERT_TRUE(cuentas->Commit());
    }
    ws.CLOSETABLES();
  }

  test::TempFolder dir;
  QString company;
};

TEST_F(WholeEntriesTest, PeriodTotalsBesideFourPostingCopiesAlwaysBalance) {
  constexpr int kWriters = 4, kEntries = 60;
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
        // Five lines, the credit last: a half-written entry shows as debit > credit.
        std::vector<JournalLine> lines;
        for (int i = 0; i < 4; ++i)
          lines.push_back({kAccounts[(k + i) % 4], QString("w%1 e%2").arg(w).arg(k), Amount::FromInt(k + i), {}});
        lines.push_back({kAccounts[k % 4], QString("w%1 e%2").arg(w).arg(k), {}, Amount::FromInt(4 * k + 6)});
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
  // Every entry was counted in the end: 4 x sum over k of (4k + 6).
  int64_t expected = 0;
  for (int k = 1; k <= kEntries; ++k) expected += 4 * k + 6;
  const PeriodTotalsResult r = FIC_CIERRE(ws, PeriodTotalsRequest{company});
  ASSERT_TRUE(r.ok);
  Amount debit;
  for (const PeriodTotalsRow& row : r.rows) debit += row.debit;
  EXPECT_EQ(debit, Amount::FromInt(kWriters * expected));
}

}  // namespace
}  // namespace tolmo::journal
