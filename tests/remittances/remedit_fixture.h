// The remittance company of remittance_fixture.h with what the editor's
// tests add: concept lines in REMLIN, journal lines, and reading back what
// a save left in the tables.
#pragma once

#include <QStringList>

#include "remittance_fixture.h"

namespace tolmo::remittances::testing {

class RemEditFixture : public RemittanceFixture {
 protected:
  // A REMLIN concept line of line `line` of remittance (kind, number).
  void AddConcept(int company, int kind, int number, int line, const char* text) {
    core::Table* t = ws.ABRIRDBF("REMLIN", QString(), "REMLIN_F", "shared", Folder(company));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("SERIE", kind) && t->SetNumber("NREM", number) && t->SetNumber("LREM", line) &&
                t->SetText("LINEA", text));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("REMLIN_F");
  }

  // A journal line of entry `entry` in APUNTES of `company`.
  void AddJournalLine(int company, int64_t entry, int64_t account, const char* text) {
    core::Table* t = ws.ABRIRDBF("APUNTES", QString(), "APUNTES_F", "shared", Folder(company));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("NASI", entry) && t->SetNumber("APU", 1) && t->SetDate("FECHA", D(1, 3, 2026)) &&
                t->SetNumber("CODCTA", account) && t->SetText("NOMAPU", text) && t->SetNumber("NEMP", company));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("APUNTES_F");
  }

  // Visible records of `table` in `company`'s folder.
  int Count(int company, const char* table) {
    core::Table* t = ws.ABRIRDBF(table, QString(), "COUNT_F", "shared", Folder(company));
    if (t == nullptr) return -1;
    int n = 0;
    for (t->GoTop(); !t->eof(); t->Skip()) ++n;
    ws.Close("COUNT_F");
    return n;
  }

  // The line numbers of remittance (kind, number) as stored.
  std::vector<int> LineNumbers(int kind, int number) {
    std::vector<int> out;
    for (const RemittanceLine& l : ReadRemittance(ws, kind, number)) out.push_back(l.line);
    return out;
  }

  // Lines of remittance (kind, number) with the given numbers and amounts.
  static std::vector<RemittanceLine> Lines(int kind, int number, const std::vector<int>& line_numbers) {
    std::vector<RemittanceLine> out;
    for (int n : line_numbers)
      out.push_back(Line(kind, number, n, D(2, 3, 2026), "1-A", 43000001, "CLIENTE UNO", "10", D(1, 4, 2026)));
    return out;
  }
};

}  // namespace tolmo::remittances::testing
