#include "core/record_fill.h"

#include <gtest/gtest.h>

#include <QDir>

#include "core/catalogue.h"
#include "core/workspace.h"
#include "support/qt_print.h"
#include "support/test_support.h"

namespace tolmo::core {
namespace {

// Fields of CUENTAS filled in turn; the one refused stops the rest, its
// reason names it, and Undo puts back what the fill had already written.
TEST(RecordFillTest, TheFirstRefusalStopsTheFillAndUndoPutsTheRecordBack) {
  test::TempFolder dir;
  const QString folder = QString::fromStdString(dir.path().string());
  ASSERT_TRUE(CREAR("CUENTAS", folder).ok());
  Workspace ws;
  Table* t = ws.ABRIRDBF("CUENTAS", "SIN_INDICE", QString(), "shared", folder);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->Append());
  ASSERT_TRUE(t->SetNumber("CODCTA", 43000001));
  ASSERT_TRUE(t->SetText("NOMCTA", "ANTES"));
  ASSERT_TRUE(t->Commit());
  t->Unlock();

  struct Case {
    const char* name;       // written to NOMCTA first
    const char* saldo;      // then SALDO
    const char* town;       // then POBCTA
    const char* refused;    // the field refused, empty when all were written
    const char* reason;     // part of the reason
  };
  const Case cases[] = {
      {"DESPUES", "12.50", "ALZIRA", "", ""},
      {"DESPUÉS €", "-3", "ALZIRA", "", ""},  // both in Windows-1252
      {"DESPUES ☃", "12.50", "XATIVA", "NOMCTA", "El caracter \"☃\" no se puede guardar en el campo NOMCTA"},
      {"DESPUES", "1234567890123.5", "XATIVA", "SALDO", "El valor 1234567890123.5 no cabe en el campo SALDO"},
      {"DESPUES", "12.50", "中", "POBCTA", "no se puede guardar en el campo POBCTA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t->GoTop();
    ASSERT_TRUE(t->LockRecord());
    RecordFill fill(*t);
    fill.Text("NOMCTA", QString::fromUtf8(c.name))
        .Number("SALDO", *Amount::Parse(c.saldo))
        .Text("POBCTA", QString::fromUtf8(c.town));
    EXPECT_EQ(fill.ok(), *c.refused == 0);
    EXPECT_EQ(fill.refused_field(), QString::fromUtf8(c.refused));
    EXPECT_TRUE(fill.error().contains(QString::fromUtf8(c.reason))) << fill.error();
    if (fill.ok()) {
      EXPECT_EQ(t->Text("NOMCTA"), QString::fromUtf8(c.name));
      EXPECT_EQ(t->Number("SALDO"), *Amount::Parse(c.saldo));
      t->Unlock();
      continue;
    }
    EXPECT_EQ(t->Text("POBCTA"), "ALZIRA") << "nothing after the refusal is written";
    ASSERT_TRUE(fill.Undo());
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    // As it was before this fill, the fields written before the refusal too.
    t->GoTop();
    EXPECT_EQ(t->Text("NOMCTA"), QString::fromUtf8("DESPUÉS €"));
    EXPECT_EQ(t->Number("SALDO"), *Amount::Parse("-3"));
  }
  ws.CLOSETABLES();
}

}  // namespace
}  // namespace tolmo::core
