// A program folder with its registry and one company-year selected, for the
// year-end tests: accounts, entries posted through the posting service, and
// readers of what the tables hold.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <map>

#include "core/company_registry.h"
#include "core/regeneration.h"
#include "core/session.h"
#include "core/workspace.h"
#include "journal/period_totals.h"
#include "journal/posting.h"
#include "support/test_support.h"
#include "support/values.h"
#include "ui/ui_test_app.h"

namespace tolmo::journal::year_end {

using tolmo::test::A;

struct Line {
  int64_t account;
  const char* debit;
  const char* credit;
};

class YearEndFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tolmo::test::UiApp();
    // Selecting a company makes its folder the current one.
    cwd = QDir::currentPath();
    program = QString::fromStdString(dir.path().string());
    session.SetProgramFolder(program, QDir(program).filePath("quelvora.ini"));
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = program;
    c.company_folder = program;
    ASSERT_TRUE(core::W_REGFICCONTA("EMPRESA", c));
    AddCompany(1, 2024);
    Select(1);
  }

  void TearDown() override {
    ws.CLOSETABLES();
    QDir::setCurrent(cwd);
  }

  void AddCompany(int number, int year) {
    core::EmptyCompanyPrompts prompts;
    prompts.stop = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    ASSERT_EQ(core::CreateCompany(session, ws, {number, "Talleres Norte", year}, prompts),
              core::EmptyCompanyOutcome::kCreated);
  }

  // Selects company-year `number` as the program does.
  void Select(int number) {
    core::Table* t = core::OpenRegistry(ws, program);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Seek(int64_t{number}));
    const int record = static_cast<int>(t->recno());
    ws.CLOSETABLES();
    ASSERT_TRUE(core::SELEC_EMPRESA(session, ws, "MENU", record));
  }

  void Account(int64_t code, const QString& name, const QString& folder = QString()) {
    core::Table* t = ws.ABRIRDBF("CUENTAS", QString(), "CUENTASX", "shared",
                                 folder.isEmpty() ? session.RUTAEMPRESA : folder, 1);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    EXPECT_TRUE(t->SetNumber("CODCTA", code));
    EXPECT_TRUE(t->SetText("NOMCTA", name));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("CUENTASX");
  }

  // Posts an entry into APUNTES of the selected company.
  int64_t Post(QDate date, std::vector<Line> lines, JournalTable table = JournalTable::kApuntes) {
    Entry e;
    e.date = date;
    e.company = session.NUMEMP;
    for (const Line& l : lines) e.lines.push_back({l.account, "Apunte", A(l.debit), A(l.credit)});
    JournalTarget target;
    target.folder = session.RUTAEMPRESA;
    target.table = table;
    const PostingResult r = PostNewEntry(ws, target, NumberingVariant::kEditor, e);
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    return r.number;
  }

  // Every visible line of a journal table, as (NASI, APU, CODCTA, DEBE, HABER, FECHA).
  struct Stored {
    int64_t nasi, apu, code;
    Amount debit, credit;
    QDate date;
    QString text;
  };
  std::vector<Stored> Lines(const QString& table, const QString& folder = QString()) {
    std::vector<Stored> out;
    core::Table* t = ws.ABRIRDBF(table, QString(), "LEER", "shared",
                                 folder.isEmpty() ? session.RUTAEMPRESA : folder, 1);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return out;
    for (t->GoTop(); !t->eof(); t->Skip())
      out.push_back({t->Integer("NASI"), t->Integer("APU"), t->Integer("CODCTA"), t->Number("DEBE"),
                     t->Number("HABER"), t->Date("FECHA"), t->Text("NOMAPU")});
    ws.Close("LEER");
    return out;
  }

  // SALDO (or another figure) of every account of a company folder.
  std::map<int64_t, Amount> Figures(const QString& folder = QString(), const char* field = "SALDO") {
    std::map<int64_t, Amount> out;
    core::Table* t = ws.ABRIRDBF("CUENTAS", QString(), "LEERCTA", "shared",
                                 folder.isEmpty() ? session.RUTAEMPRESA : folder, 1);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return out;
    for (t->GoTop(); !t->eof(); t->Skip()) out[t->Integer("CODCTA")] = t->Number(field);
    ws.Close("LEERCTA");
    return out;
  }

  tolmo::test::TempFolder dir;
  QString program, cwd;
  core::Session session;
  core::Workspace ws;
};

}  // namespace tolmo::journal::year_end
