// Small program folders for the ledger and balance tests: a registry with
// chained company-years, each company folder with its chart and journals.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include "core/regeneration.h"
#include "core/workspace.h"
#include "storage/decimal.h"
#include "support/test_support.h"

namespace tolmo::statements::test {

inline storage::Decimal A(const char* text) { return *storage::Decimal::Parse(text); }

class Books {
 public:
  Books() : program(QString::fromStdString(dir.path().string())) {}

  QString FolderOf(int nemp) const {
    return QDir(program).filePath(QStringLiteral("TOLMO%1").arg(nemp, 3, 10, QLatin1Char('0')));
  }

  // A company-year with its folder and empty tables, chained to `previous`.
  QString Company(int nemp, int year, int previous = 0, int next = 0, const char* name = "Comercial Ribera SL") {
    const QString folder = FolderOf(nemp);
    QDir().mkpath(folder);
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = program;
    c.company_folder = folder;
    if (!registry_made) {
      EXPECT_TRUE(core::W_REGFICCONTA(QStringLiteral("EMPRESA"), c));
      registry_made = true;
    }
    for (const char* t : {"CUENTAS", "APUNTES", "CIERRE"}) EXPECT_TRUE(core::W_REGFICCONTA(t, c)) << t;
    ws.CLOSETABLES();
    core::Table* e = Open(QStringLiteral("EMPRESA"), program);
    EXPECT_TRUE(e->Append());
    EXPECT_TRUE(e->SetNumber(QStringLiteral("NEMP"), nemp));
    EXPECT_TRUE(e->SetText(QStringLiteral("EMP"), QString::fromUtf8(name)));
    EXPECT_TRUE(e->SetNumber(QStringLiteral("EJERCICIO"), year));
    EXPECT_TRUE(e->SetNumber(QStringLiteral("NEMPANT"), previous));
    EXPECT_TRUE(e->SetNumber(QStringLiteral("NEMPSIG"), next));
    EXPECT_TRUE(e->SetText(QStringLiteral("RUTA"), QStringLiteral("TOLMO%1").arg(nemp, 3, 10, QLatin1Char('0'))));
    EXPECT_TRUE(e->Commit());
    ws.CLOSETABLES();
    return folder;
  }

  void Account(const QString& folder, int64_t code, const QString& name) {
    core::Table* t = Open(QStringLiteral("CUENTAS"), folder);
    EXPECT_TRUE(t->Append());
    EXPECT_TRUE(t->SetNumber(QStringLiteral("CODCTA"), code));
    EXPECT_TRUE(t->SetText(QStringLiteral("NOMCTA"), name));
    EXPECT_TRUE(t->Commit());
    ws.CLOSETABLES();
  }

  void Line(const QString& folder, int64_t nasi, QDate date, int64_t code, const char* text, const char* debe,
            const char* haber, const char* table = "APUNTES") {
    core::Table* t = Open(QString::fromLatin1(table), folder);
    EXPECT_TRUE(t->Append());
    EXPECT_TRUE(t->SetNumber(QStringLiteral("NASI"), nasi));
    EXPECT_TRUE(t->SetDate(QStringLiteral("FECHA"), date));
    EXPECT_TRUE(t->SetNumber(QStringLiteral("CODCTA"), code));
    EXPECT_TRUE(t->SetText(QStringLiteral("NOMAPU"), QString::fromUtf8(text)));
    EXPECT_TRUE(t->SetNumber(QStringLiteral("DEBE"), A(debe)));
    EXPECT_TRUE(t->SetNumber(QStringLiteral("HABER"), A(haber)));
    EXPECT_TRUE(t->Commit());
    ws.CLOSETABLES();
  }

  core::Table* Open(const QString& table, const QString& folder) {
    core::Table* t = ws.ABRIRDBF(table, QString(), QString(), QStringLiteral("EXCLUSIVE"), folder);
    EXPECT_NE(t, nullptr) << table.toStdString() << " " << ws.last_error().toStdString();
    return t;
  }

  tolmo::test::TempFolder dir;
  QString program;
  core::Workspace ws;
  bool registry_made = false;
};

}  // namespace tolmo::statements::test
