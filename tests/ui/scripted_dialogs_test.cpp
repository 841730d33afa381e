#include "ui/scripted_dialogs.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"
#include "ui/dialogs.h"
#include "ui/qt_dialogs.h"
#include "support/values.h"

namespace tolmo::ui {
namespace {

using tolmo::test::U;

TEST(ScriptedDialogs, ScriptedCallsGetTheirAnswers) {
  ScriptedDialogs dialogs;
  ScopedDialogs installed(dialogs);
  dialogs.ExpectMessage(MessageKind::kStop, "No se ha seleccionado ningun fichero").Title("error");
  dialogs.ExpectQuestion(TextMatch::Containing("salir"), true).Title(U("¡ATENCION!"));
  dialogs.ExpectQuestion(TextMatch::Matching("^Desea .* red\\?$"), false);
  dialogs.ExpectThreeButtons(U("linea 1\nlinea 2"), 3).Title("Elija");
  dialogs.ExpectInput("Importe", U("12,50"));
  dialogs.ExpectInput("Importe", std::nullopt);
  dialogs.ExpectChoice("Programa", 1).Where(
      [](const DialogCall& c) { return c.items.size() == 2; }, U("two items"));
  dialogs.ExpectOpenFile("Buscar programa", U("/opt/q/quelvora"));
  dialogs.ExpectSaveFile(TextMatch::Containing("Guardar"), QString());
  dialogs.ExpectFolder("Carpeta", U("/tmp"));

  MsgStop(U("No se ha seleccionado ningun fichero"));
  EXPECT_TRUE(MsgYesNo(U("¿Desea salir del programa?")));
  EXPECT_FALSE(Dialogs().Question(U("Desea cambiar la ruta de red?"), U("x")));
  EXPECT_EQ(BOX3BOTONES(U("Elija"), {U("linea 1"), U("linea 2")}, U("A"), U("B"), U("C")), 3);
  EXPECT_EQ(Dialogs().InputText(U("Alta"), U("Importe"), U("0")), U("12,50"));
  EXPECT_EQ(Dialogs().InputText(U("Alta"), U("Importe"), U("0")), std::nullopt);
  EXPECT_EQ(Dialogs().ChooseItem(U("Elija el tipo de salida"), U("Programa"),
                                 {U("Hoja Texto"), U("Hoja Word")}, 0),
            1);
  EXPECT_EQ(Dialogs().OpenFileName(U("Buscar programa"), U("/opt"), U("Programas EXE (*.exe)")),
            U("/opt/q/quelvora"));
  EXPECT_EQ(Dialogs().SaveFileName(U("Guardar como"), U("/opt"), QString()), QString());
  EXPECT_EQ(Dialogs().FolderName(U("Carpeta"), U("/")), U("/tmp"));

  EXPECT_TRUE(dialogs.ok()) << dialogs.failures().join('\n').toStdString();
  EXPECT_EQ(dialogs.pending(), 0);
  ASSERT_EQ(dialogs.calls().size(), 10u);
  EXPECT_EQ(dialogs.calls()[3].items, QStringList({U("A"), U("B"), U("C")}));
  EXPECT_EQ(dialogs.calls()[7].filter, U("Programas EXE (*.exe)"));
  EXPECT_EQ(dialogs.calls()[7].text, U("/opt"));
}

TEST(ScriptedDialogs, UnexpectedMismatchedAndLeftoverDialogsFail) {
  QStringList reported;
  {
    ScriptedDialogs dialogs;
    dialogs.OnFailure([&](const QString& m) { reported << m; });
    ScopedDialogs installed(dialogs);

    // Nothing scripted: a question is answered "No", and fails.
    EXPECT_FALSE(MsgYesNo(U("¿Borrar?")));
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.last().contains(U("unexpected question \"¿Borrar?\"")));

    // Another text: one failure, the scripted answer still given.
    dialogs.ExpectQuestion("¿Grabar?", true);
    EXPECT_TRUE(MsgYesNo(U("¿Borrar?")));
    EXPECT_EQ(reported.size(), 2);

    // Another kind: its answer does not fit, the neutral one is given.
    dialogs.ExpectQuestion("¿Grabar?", true);
    EXPECT_EQ(BOX3BOTONES(U("t"), {U("¿Grabar?")}, U("1"), U("2"), U("3")), 0);
    EXPECT_EQ(reported.size(), 3);

    // Another box kind, another title, a failed condition.
    dialogs.ExpectMessage(MessageKind::kStop, "Hecho");
    MsgInfo(U("Hecho"));
    dialogs.ExpectMessage(MessageKind::kInfo, "Hecho").Title("Informacion");
    MsgInfo(U("Hecho"), U("Otro"));
    dialogs.ExpectChoice("Limitador", 7);  // not an item
    EXPECT_EQ(Dialogs().ChooseItem(U("t"), U("Limitador"), {U("a")}, 0), std::nullopt);
    dialogs.ExpectInput("Importe", U("1")).Where([](const DialogCall& c) { return c.initial == U("0"); },
                                                 U("starting at 0"));
    Dialogs().InputText(U("t"), U("Importe"), U("5"));
    EXPECT_EQ(reported.size(), 7);
    EXPECT_TRUE(reported.last().contains(U("not starting at 0")));

    dialogs.ExpectMessage(MessageKind::kExclamation, TextMatch::Containing("nunca"));
    EXPECT_FALSE(dialogs.ok());
    EXPECT_EQ(dialogs.pending(), 1);
    EXPECT_EQ(dialogs.failures().size(), 8);
    EXPECT_TRUE(dialogs.failures().last().contains(U("never shown")));
    EXPECT_EQ(reported.size(), 7);  // leftovers are reported at the end
  }
  EXPECT_EQ(reported.size(), 8);
  EXPECT_TRUE(reported.last().contains(U("exclamation message containing \"nunca\"")));
}

TEST(ScriptedDialogs, RecordsTheWaitWindowWithoutScripting) {
  ScriptedDialogs dialogs;
  ScopedDialogs installed(dialogs);
  {
    WaitMessage wait(U("  Regenerando ficheros...  "));
    EXPECT_TRUE(dialogs.waiting());
    EXPECT_EQ(dialogs.wait_text(), U("Regenerando ficheros..."));
    PONERESPERA(U("Indexando"));
    EXPECT_EQ(dialogs.wait_text(), U("Indexando"));
  }
  EXPECT_FALSE(dialogs.waiting());
  QUITARESPERA();  // closing a closed window is harmless
  EXPECT_EQ(dialogs.wait_texts(), QStringList({U("Regenerando ficheros..."), U("Indexando")}));
  EXPECT_TRUE(dialogs.ok());
}

TEST(ScriptedDialogs, InstallingNestsAndRestoresTheQtService) {
  EXPECT_NE(dynamic_cast<QtDialogService*>(&Dialogs()), nullptr);
  ScriptedDialogs outer;
  {
    ScopedDialogs a(outer);
    EXPECT_EQ(&Dialogs(), &outer);
    ScriptedDialogs inner;
    {
      ScopedDialogs b(inner);
      EXPECT_EQ(&Dialogs(), &inner);
    }
    EXPECT_EQ(&Dialogs(), &outer);
  }
  EXPECT_NE(dynamic_cast<QtDialogService*>(&Dialogs()), nullptr);
}

}  // namespace
}  // namespace tolmo::ui
