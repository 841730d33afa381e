#include "ui/engine_messages.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"
#include "ui/dialogs.h"
#include "ui/scripted_dialogs.h"

namespace tolmo::ui {
namespace {

TEST(EngineMessagesTest, EngineTextsAreShownInSpanish) {
  const std::pair<const char*, const char*> cases[] = {
      {"The table /d/EMPRESA.DBF is damaged: unknown version byte 122",
       "La tabla /d/EMPRESA.DBF está dañada: tipo de tabla desconocido (byte de versión 122)"},
      {"The table /d/APUNTES.DBF is damaged: the header is incomplete",
       "La tabla /d/APUNTES.DBF está dañada: la cabecera está incompleta"},
      {"The index file /d/APUNTES.CDX is damaged: bad page 7",
       "El fichero de índices /d/APUNTES.CDX está dañado: bad page 7"},
      {"The table /d/CUENTAS.DBF is in use", "La tabla /d/CUENTAS.DBF está siendo utilizada por otro usuario"},
      {"Cannot open /d/X.DBF: Permission denied", "No se puede abrir /d/X.DBF: permiso denegado"},
      {"Cannot write to /d/X.DBF: No space left on device",
       "No se puede escribir en /d/X.DBF: no queda espacio en el disco"},
      {"Table not found: /d/FAC92.DBF", "No se encuentra la tabla /d/FAC92.DBF"},
      {"Folder not found: /d/TOLMO002", "No se encuentra la carpeta /d/TOLMO002"},
      {"Record 12 of /d/X.DBF cannot be read", "No se puede leer el registro 12 de /d/X.DBF"},
      // Spanish texts, and what matches no known form, pass unchanged.
      {"Los datos han sido guardados", "Los datos han sido guardados"},
      {"Something new", "Something new"},
      {"No se puede abrir\nThe table /d/A.DBF is in use",
       "No se puede abrir\nLa tabla /d/A.DBF está siendo utilizada por otro usuario"},
  };
  for (const auto& [english, spanish] : cases) {
    EXPECT_EQ(SpanishEngineMessage(QString::fromUtf8(english)), QString::fromUtf8(spanish)) << english;
  }
}

TEST(EngineMessagesTest, MessageBoxesTranslateWhatTheyShow) {
  ScriptedDialogs dialogs;
  ScopedDialogs installed(dialogs);
  dialogs.ExpectMessage(MessageKind::kStop, QString::fromUtf8("No se puede abrir /d/X.DBF: permiso denegado"));
  MsgStop(QStringLiteral("Cannot open /d/X.DBF: Permission denied"));
  EXPECT_TRUE(dialogs.ok()) << dialogs.failures().join('\n').toStdString();
  EXPECT_EQ(dialogs.pending(), 0);
}

}  // namespace
}  // namespace tolmo::ui
