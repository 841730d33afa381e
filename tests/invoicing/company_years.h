// A program folder whose registry chains company-year 1 to 2, 2 to 3 ...
// (one fiscal year each), every company folder holding the tables asked
// for: the setting of the tests that read invoices over several years.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <initializer_list>
#include <utility>

#include "core/regeneration.h"
#include "core/workspace.h"
#include "support/test_support.h"

namespace tolmo::invoicing {

struct CompanyYears {
  test::TempFolder dir;
  QString program = QDir::toNativeSeparators(QString::fromStdString(dir.path().string()));
  core::Workspace ws;

  // "TOLMO001" ... in the program folder.
  QString Folder(int n) const {
    return QDir::toNativeSeparators(QDir(program).filePath(QStringLiteral("TOLMO%1").arg(n, 3, 10, QLatin1Char('0'))));
  }

  // Company-years 1, 2 ... of `years` named `name`, each linked to the
  // previous and next one, with `tables` in every folder.
  void Create(const QString& name, std::initializer_list<int> years, std::initializer_list<const char*> tables) {
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = program;
    c.company_folder = program;
    ASSERT_TRUE(core::W_REGFICCONTA("EMPRESA", c));
    const int count = static_cast<int>(years.size());
    int n = 0;
    for (int year : years) {
      ++n;
      core::Table* t = ws.ABRIRDBF("EMPRESA", QString(), "EMPRESA", "shared", program);
      ASSERT_NE(t, nullptr);
      ASSERT_TRUE(t->Append());
      EXPECT_TRUE(t->SetNumber("NEMP", n));
      ASSERT_TRUE(t->SetText("EMP", name));
      EXPECT_TRUE(t->SetText("CIF", "B-12345678"));
      EXPECT_TRUE(t->SetNumber("EJERCICIO", year));
      EXPECT_TRUE(t->SetNumber("NEMPANT", n - 1));
      EXPECT_TRUE(t->SetNumber("NEMPSIG", n < count ? n + 1 : 0));
      EXPECT_TRUE(t->SetText("RUTA", QStringLiteral("TOLMO%1").arg(n, 3, 10, QLatin1Char('0'))));
      ASSERT_TRUE(t->Commit());
      t->Unlock();
    }
    ws.CLOSETABLES();
    for (int i = 1; i <= count; ++i) {
      c.company_folder = Folder(i);
      QDir().mkpath(c.company_folder);
      for (const char* table : tables) ASSERT_TRUE(core::W_REGFICCONTA(table, c)) << table;
    }
    ws.CLOSETABLES();
  }
};

}  // namespace tolmo::invoicing
