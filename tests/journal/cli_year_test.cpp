// The command line's year end, run as a separate program on a company the
// test has posted a year into.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "support/qt_print.h"
#include "year_end_fixture.h"
#include "support/values.h"

namespace tolmo::journal {
namespace {

using tolmo::test::CliPath;

using tolmo::test::CliRun;

class CliYearTest : public year_end::YearEndFixture {
 protected:
  void SetUp() override {
    if (!QFile::exists(CliPath())) GTEST_SKIP() << "quelvora-cli has not been built";
    YearEndFixture::SetUp();
    Account(57000000, "Caja");
    Account(70000000, "Ventas");
    Post(QDate(2024, 3, 1), {{57000000, "800", "0"}, {70000000, "0", "800"}});
    ws.CLOSETABLES();
  }

  CliRun Cli(const QStringList& args) {
    QProcess p;
    p.start(CliPath(), QStringList{"--carpeta", program, "--empresa", "1"} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    ws.CLOSETABLES();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
  }
};

TEST_F(CliYearTest, ClosesOpensAndCarriesTheBalances) {
  CliRun r = Cli({"cierre", "--ejercicio", "2030"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.contains("no tiene el ejercicio 2030")) << r.err;

  r = Cli({"saldos-iniciales", "traspasar"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.contains("El siguiente ejercicio no esta aperturado")) << r.err;

  r = Cli({"cierre", "--ejercicio", "2024"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.contains("asiento de regularizacion 999997 con 2 lineas")) << r.out;
  std::map<int64_t, int> entries;
  for (const auto& l : Lines("CIERRE")) {
    ++entries[l.nasi];
    EXPECT_EQ(l.date, QDate(2024, 12, 31));
  }
  EXPECT_EQ(entries, (std::map<int64_t, int>{{999997, 2}, {999998, 2}}));

  r = Cli({"ejercicio", "abrir"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.contains("Ejercicio 2025 de la empresa 1 aperturado como empresa 2")) << r.out;
  r = Cli({"ejercicio", "abrir"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.contains("El siguiente ejercicio esta aperturado")) << r.err;

  const QString next = QDir(program).filePath("TOLMO002");
  for (int run = 0; run < 2; ++run) {
    r = Cli({"saldos-iniciales", "traspasar"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.contains("Asiento de apertura de la empresa 2 (2025) grabado con 2 lineas")) << r.out;
  }
  const auto lines = Lines("APUNTES", next);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& l : lines) EXPECT_EQ(l.nasi, 1);
  const auto saldo = Figures(next);
  EXPECT_EQ(saldo.at(57000000), tolmo::test::A("800"));
  EXPECT_EQ(saldo.at(12900000), tolmo::test::A("-800"));
}

}  // namespace
}  // namespace tolmo::journal
