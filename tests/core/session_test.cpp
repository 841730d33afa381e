#include "core/session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <stdexcept>

#include "support/test_support.h"
#include "support/values.h"

namespace tolmo::core {
namespace {

using tolmo::test::Q;

CompanyYear SelectedCompany(int number, const QString& name, int year, const QString& folder) {
  CompanyYear c;
  c.number = number;
  c.record = number;
  c.name = name;
  c.year = year;
  c.folder = folder;
  return c;
}

TEST(SessionTest, StartsNeutralAndResetsToNeutral) {
  Session s;
  EXPECT_EQ(s.RUTAPROGRAMA, " ");
  EXPECT_EQ(s.NOMEMPRESA, " ");
  EXPECT_EQ(s.EMPRESA, QString(20, QLatin1Char(' ')));
  EXPECT_EQ(s.NUMEMP, 0);
  EXPECT_EQ(s.EJERANY, 0);
  EXPECT_FALSE(s.DMA1.isValid());
  EXPECT_FALSE(s.HasCompany());

  s.SetProgramFolder(QStringLiteral("/datos/quelvora/"), QStringLiteral("/opt/q/quelvora.ini"));
  s.SelectCompany(SelectedCompany(3, "X", 2009, "TOLMO003"));
  s.Reset();
  EXPECT_EQ(s.RUTAPROGRAMA, " ");
  EXPECT_EQ(s.NUMEMP, 0);
  EXPECT_EQ(s.RUTAEMPRESA, " ");
}

TEST(SessionTest, ProgramFolderFillsItsFields) {
  Session s;
  s.SetProgramFolder(QStringLiteral("/datos/quelvora/"), QStringLiteral("/opt/q/quelvora.ini"));
  EXPECT_EQ(s.RUTAPROGRAMA, "/datos/quelvora");
  EXPECT_EQ(s.RUTAINI, "/datos/quelvora");
  EXPECT_EQ(s.RUTATOLMO, "/datos/quelvora");
  EXPECT_EQ(s.NOMFICINI, "/opt/q/quelvora.ini");
  EXPECT_EQ(s.NOMPROGRAMA, "TOLMO Contabilidad");
  EXPECT_EQ(s.DefaultTableFolder(), "/datos/quelvora");
}

TEST(SessionTest, SelectingACompanyFillsEveryCompanyField) {
  test::TempFolder tmp;
  QDir(Q(tmp.path())).mkdir(QStringLiteral("Tolmo007"));  // as a Windows copy may spell it
  Session s;
  s.SetProgramFolder(Q(tmp.path()), QString());
  s.SelectCompany({.number = 7,
                   .record = 3,
                   .name = QStringLiteral("  FERRETERIA LOPEZ S.L.     "),
                   .year = 2009,
                   .closed = 1,
                   .printer = QStringLiteral("Oficina   "),
                   .folder = QStringLiteral("TOLMO007  ")});
  EXPECT_TRUE(s.HasCompany());
  EXPECT_EQ(s.NUMEMP, 7);
  EXPECT_EQ(s.RECNOEMPRESA, 3);
  EXPECT_EQ(s.EMPRESA, "FERRETERIA LOPEZ S.L. 2009");
  EXPECT_EQ(s.NOMEMP, "FERRETERIA LOPEZ S.L.");
  EXPECT_EQ(s.NOMEMPRESC, "FERRETERIA LOPEZ S.L.");
  EXPECT_EQ(s.NOMEMPRESA, "FERRETERIA LOPEZ S.L. (2009)");
  EXPECT_EQ(s.EJERANY, 2009);
  EXPECT_EQ(s.EJERCERRADO, 1);
  EXPECT_EQ(s.EMP_IMPRESORA, "Oficina");
  EXPECT_EQ(s.DIREMP, "TOLMO007");
  // The folder on disk is found whatever the case of its name.
  EXPECT_EQ(s.RUTAEMPRESA, Q(tmp.path() / "Tolmo007"));
  EXPECT_EQ(s.RUTAEMP, s.RUTAEMPRESA);
  EXPECT_EQ(s.DefaultTableFolder(), s.RUTAEMPRESA);
  EXPECT_EQ(s.DMA, QDate(2009, 1, 1));
  EXPECT_EQ(s.DMA1, QDate(2009, 1, 1));
  EXPECT_EQ(s.DMA2, QDate(2009, 12, 31));
}

TEST(SessionTest, RegistryWithoutClosedFlagOrPrinterGivesOpenYearAndNoPrinter) {
  Session s;
  s.SetProgramFolder(QStringLiteral("/datos"), QString());
  s.SelectCompany(SelectedCompany(1, "EMPRESA EN PRUEBAS", 2010, "TOLMO001"));
  EXPECT_EQ(s.EJERCERRADO, 0);
  EXPECT_EQ(s.EMP_IMPRESORA, "");
  EXPECT_EQ(s.RUTAEMPRESA, "/datos/TOLMO001");  // not on disk: as the registry spells it
}

TEST(SessionTest, FiscalYearOfLegacyKrbInstallations) {
  struct Case {
    const char* folder;
    int year;
    QDate first, last;
  } cases[] = {
      {"/srv/EMPRESA.KRB/quelvora", 2006, {2005, 11, 1}, {2006, 10, 31}},
      {"/srv/empresa.krb/quelvora", 2006, {2005, 11, 1}, {2006, 10, 31}},
      {"/srv/empresa.Krb", 2010, {2009, 11, 1}, {2010, 10, 31}},
      {"/srv/EMPRESA.KRB/quelvora", 2005, {2005, 1, 1}, {2005, 12, 31}},
      {"/srv/quelvora", 2006, {2006, 1, 1}, {2006, 12, 31}},
      {"/srv/KRB/quelvora", 2006, {2006, 1, 1}, {2006, 12, 31}},  // no dot: not legacy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.year));
    const auto [first, last] = FiscalYearDates(QString::fromUtf8(c.folder), c.year);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);

    Session s;
    s.SetProgramFolder(QString::fromUtf8(c.folder), QString());
    s.SelectCompany(SelectedCompany(1, "A", c.year, "TOLMO001"));
    EXPECT_EQ(s.DMA, c.first);
    EXPECT_EQ(s.DMA1, c.first);
    EXPECT_EQ(s.DMA2, c.last);
  }
  EXPECT_FALSE(FiscalYearDates(QStringLiteral("/x.KRB"), 0).first.isValid());
}

TEST(ProgramNamesTest, IdentityVersionAndFile) {
  EXPECT_EQ(PROGRAMA(), "QUELVORA");
  EXPECT_EQ(NOMBRE_PROGRAMA(), "TOLMO Contabilidad");
  EXPECT_EQ(NOMBRE_PROGRAMA(QStringLiteral("quelvora")), "TOLMO Contabilidad");
  EXPECT_EQ(NOMBRE_PROGRAMA(QStringLiteral("OTRO")), "OTRO");
  EXPECT_EQ(VERSION_PROGRAMA(), "TOLMO Contabilidad v3.1");
  EXPECT_EQ(VERSION_PROGRAMA(QStringLiteral("OTRO")), "OTRO");
  EXPECT_EQ(FICHERO_PROGRAMA(), "quelvora");
  // The test program itself is the running executable here.
  const QString exe = FICHERO_PROGRAMA(QStringLiteral("RUTAFICHEROEXE"));
  EXPECT_TRUE(exe.endsWith(QStringLiteral("/core_tests"))) << exe.toStdString();
  EXPECT_EQ(FICHERO_PROGRAMA(QStringLiteral("OTRO")), "core_tests");
  EXPECT_EQ(RUTA_PROGRAMA() + QStringLiteral("/core_tests"), exe);
}

void Inner(bool* seen_outer, bool* seen_inner) {
  ActiveFunction active("BALSYS2");
  *seen_outer = PROGRAMA(QStringLiteral("quelvora"));
  *seen_inner = PROGRAMA(QStringLiteral("BALSYS2"));
  throw std::runtime_error("fallo");
}

TEST(ProgramNamesTest, ActiveCallersAndTheChainAtAThrow) {
  EXPECT_FALSE(PROGRAMA(QStringLiteral("QUELVORA")));
  bool seen_outer = false, seen_inner = false;
  {
    ActiveFunction program("QUELVORA");
    try {
      ActiveFunction listing("ASILFECHA");
      Inner(&seen_outer, &seen_inner);
    } catch (const std::runtime_error&) {
      // The chain is gone, but what it was when the error started unwinding is kept.
      EXPECT_EQ(ActiveFunctions(), QStringList{"QUELVORA"});
      EXPECT_EQ(TakeActiveFunctionsAtThrow(), (QStringList{"QUELVORA", "ASILFECHA", "BALSYS2"}));
      EXPECT_TRUE(TakeActiveFunctionsAtThrow().isEmpty());
    }
    EXPECT_FALSE(PROGRAMA(QStringLiteral("BALSYS2")));
  }
  EXPECT_TRUE(seen_outer);
  EXPECT_TRUE(seen_inner);
  EXPECT_TRUE(ActiveFunctions().isEmpty());
}

TEST(TextHelpersTest, ProperCaseAndPrintTitles) {
  const std::pair<const char*, const char*> proper[] = {
      {"FERRETERIA LOPEZ S.L.", "Ferreteria Lopez S.l."},
      {"  josé  ÁLVAREZ", "  José  Álvarez"},
      {"ÑANDU", "Ñandu"},
      {"", ""},
  };
  for (const auto& [in, out] : proper) {
    EXPECT_EQ(NOMPROPIO(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  }
  const std::pair<const char*, const char*> titles[] = {
      {"Imprimir: Libro diario", "Libro diario"},
      {"IMPRIMIR: Balance", "Balance"},
      {"Imprimir Balance", "Imprimir Balance"},
      {"Balance", "Balance"},
  };
  for (const auto& [in, out] : titles) EXPECT_EQ(TITULOQIMP(QString::fromUtf8(in)), out) << in;
}

}  // namespace
}  // namespace tolmo::core
