#include "ui/scripted_dialogs.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"
#include "ui/dialogs.h"
#include "ui/qt_dialogs.h"

namespace tolmo::ui {
namespace {

QString L(const char* s) { return QString::fromUtf8(s); }

TEST(ScriptedDialogs, ScriptedCallsGetTheirAnswers) {
  ScriptedDialogs dialogs;
  ScopedDialogs installed(dialogs);
  dialogs.ExpectMessage(MessageKind::kStop, "No se ha seleccionado ningun fichero").Title("error");
  dialogs.ExpectQuestion(TextMatch::Containing("salir"), true).Title(L("¡ATENCION!"));
  dialogs.ExpectQuestion(TextMatch::Matching("^Desea .* red\\?$"), false);
  dialogs.ExpectThreeButtons(L("linea 1\nlinea 2"), 3).Title("Elija");
  dialogs.ExpectInput("Importe", L("12,50"));
  dialogs.ExpectInput("Importe", std::nullopt);
  dialogs.ExpectChoice("Programa", 1).Where(
      [](const DialogCall& c) { return c.items.size() == 2; }, L("two items"));
  dialogs.ExpectOpenFile("Buscar programa", L("/opt/q/quelvora"));
  dialogs.ExpectSaveFile(TextMatch::Containing("Guardar"), QString());
  dialogs.ExpectFolder("Carpeta", L("/tmp"));

  MsgStop(L("No se ha seleccionado ningun fichero"));
  EXPECT_TRUE(MsgYesNo(L("¿Desea salir del programa?")));
  EXPECT_FALSE(Dialogs().Question(L("Desea cambiar la ruta de red?"), L("x")));
  EXPECT_EQ(BOX3BOTONES(L("Elija"), {L("linea 1"), L("linea 2")}, L("A"), L("B"), L("C")), 3);
  EXPECT_EQ(Dialogs().InputText(L("Alta"), L("Importe"), L("0")), L("12,50"));
  EXPECT_EQ(Dialogs().InputText(L("Alta"), L("Importe"), L("0")), std::nullopt);
  EXPECT_EQ(Dialogs().ChooseItem(L("Elija el tipo de salida"), L("Programa"),
                                 {L("Hoja Texto"), L("Hoja Word")}, 0),
            1);
  EXPECT_EQ(Dialogs().OpenFileName(L("Buscar programa"), L("/opt"), L("Programas EXE (*.exe)")),
            L("/opt/q/quelvora"));
  EXPECT_EQ(Dialogs().SaveFileName(L("Guardar como"), L("/opt"), QString()), QString());
  EXPECT_EQ(Dialogs().FolderName(L("Carpeta"), L("/")), L("/tmp"));

  EXPECT_TRUE(dialogs.ok()) << dialogs.failures().join('\n').toStdString();
  EXPECT_EQ(dialogs.pending(), 0);
  ASSERT_EQ(dialogs.calls().size(), 10u);
  EXPECT_EQ(dialogs.calls()[3].items, QStringList({L("A"), L("B"), L("C")}));
  EXPECT_EQ(dialogs.calls()[7].filter, L("Programas EXE (*.exe)"));
  EXPECT_EQ(dialogs.calls()[7].text, L("/opt"));
}

TEST(ScriptedDialogs, UnexpectedMismatchedAndLeftoverDialogsFail) {
  QStringList reported;
  {
    ScriptedDialogs dialogs;
    dialogs.OnFailure([&](const QString& m) { reported << m; });
    ScopedDialogs installed(dialogs);

    // Nothing scripted: a question is answered "No", and fails.
    EXPECT_FALSE(MsgYesNo(L("¿Borrar?")));
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.last().contains(L("unexpected question \"¿Borrar?\"")));

    // Another text: one failure, the scripted answer still given.
    dialogs.ExpectQuestion("¿Grabar?", true);
    EXPECT_TRUE(MsgYesNo(L("¿Borrar?")));
    EXPECT_EQ(reported.size(), 2);

    // Another kind: its answer does not fit, the neutral one is given.
    dialogs.ExpectQuestion("¿Grabar?", true);
    EXPECT_EQ(BOX3BOTONES(L("t"), {L("¿Grabar?")}, L("1"), L("2"), L("3")), 0);
    EXPECT_EQ(reported.size(), 3);

    // Another box kind, another title, a failed condition.
    dialogs.ExpectMessage(MessageKind::kStop, "Hecho");
    MsgInfo(L("Hecho"));
    dialogs.ExpectMessage(MessageKind::kInfo, "Hecho").Title("Informacion");
    MsgInfo(L("Hecho"), L("Otro"));
    dialogs.ExpectChoice("Limitador", 7);  // not an item
    EXPECT_EQ(Dialogs().ChooseItem(L("t"), L("Limitador"), {L("a")}, 0), std::nullopt);
    dialogs.ExpectInput("Importe", L("1")).Where([](const DialogCall& c) { return c.initial == L("0"); },
                                                 L("starting at 0"));
    Dialogs().InputText(L("t"), L("Importe"), L("5"));
    EXPECT_EQ(reported.size(), 7);
    EXPECT_TRUE(reported.last().contains(L("not starting at 0")));

    dialogs.ExpectMessage(MessageKind::kExclamation, TextMatch::Containing("nunca"));
    EXPECT_FALSE(dialogs.ok());
    EXPECT_EQ(dialogs.pending(), 1);
    EXPECT_EQ(dialogs.failures().size(), 8);
    EXPECT_TRUE(dialogs.failures().last().contains(L("never shown")));
    EXPECT_EQ(reported.size(), 7);  // leftovers are reported at the end
  }
  EXPECT_EQ(reported.size(), 8);
  EXPECT_TRUE(reported.last().contains(L("exclamation message containing \"nunca\"")));
}

TEST(ScriptedDialogs, RecordsTheWaitWindowWithoutScripting) {
  ScriptedDialogs dialogs;
  ScopedDialogs installed(dialogs);
  {
    WaitMessage wait(L("  Regenerando ficheros...  "));
    EXPECT_TRUE(dialogs.waiting());
    EXPECT_EQ(dialogs.wait_text(), L("Regenerando ficheros..."));
    PONERESPERA(L("Indexando"));
    EXPECT_EQ(dialogs.wait_text(), L("Indexando"));
  }
  EXPECT_FALSE(dialogs.waiting());
  QUITARESPERA();  // closing a closed window is harmless
  EXPECT_EQ(dialogs.wait_texts(), QStringList({L("Regenerando ficheros..."), L("Indexando")}));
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
