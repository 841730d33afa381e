#include "app/program_commands.h"

#include <QDir>
#include <QFileInfo>

#include "app/ventana1_window.h"
#include "core/file_ops.h"
#include "core/session.h"
#include "core/startup.h"
#include "ui/dialogs.h"

namespace tolmo::app {
namespace {

QString CleanFolder(const QString& folder) { return core::NativePath(folder.trimmed()); }

}  // namespace

QString ProgramFileFilter() {
  return QStringLiteral("Programas EXE (%1 *.exe)").arg(QString::fromUtf8(core::kExecutableName));
}

void SALIRPROGRAMA(Ventana1& main) {
  core::ActiveFunction active("SALIRPROGRAMA");
  if (ui::MsgYesNo(QString::fromUtf8("¿Desea salir del programa?"))) main.ReleaseAllWindows();
}

void RUTAPROGRED(Ventana1& main) {
  core::ActiveFunction active("RUTAPROGRED");
  core::Session& session = main.session();
  const QString old_path = session.RUTAINI;
  const QString chosen =
      ui::Dialogs().OpenFileName(QStringLiteral("Buscar programa"), old_path, ProgramFileFilter());
  const QString new_path = chosen.isEmpty() ? old_path : CleanFolder(QFileInfo(chosen).absolutePath());
  const QString paths = QStringLiteral("Ruta anterior: ") + old_path + QLatin1Char('\n') +
                        QStringLiteral("Nueva ruta: ") + new_path;

  if (CleanFolder(new_path) == CleanFolder(old_path)) {
    ui::MsgInfo(QStringLiteral("No se ha modificado la ruta de red\n") + paths);
    return;
  }
  if (!ui::MsgYesNo(QString::fromUtf8("¿Desea cambiar la ruta de red?\n") + paths)) return;

  QString error;
  if (!core::WriteIniValue(session.NOMFICINI, QStringLiteral("Rutas"), QStringLiteral("RutaPrograma"),
                           new_path, &error)) {
    // Nothing changed: the program goes on with the folder it has.
    ui::MsgStop(QStringLiteral("No se ha podido guardar la ruta de red en\n") + session.NOMFICINI +
                QLatin1Char('\n') + error);
    return;
  }
  ui::MsgInfo(
      QStringLiteral("Se va ha cerrar el programa\n"
                     "cuando ejecute de nuevo el programa, se actualizara la ruta de red"));
  main.ReleaseAllWindows();
}

}  // namespace tolmo::app
