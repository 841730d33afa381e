// "Datos del programa": the program's version, executable, build and system
// data, with buttons to copy them and the program's folders.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "core/program_info.h"

class QLabel;

namespace tolmo::core {
struct Session;
}

namespace tolmo::app {

class Ventana1;

class VerDatosProg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 330;

  // `id` is the program identifier, `library` the text of "Libreria grafica:",
  // `image` a picture file shown when it exists.
  VerDatosProg(const core::Session& session, const QString& id, const QString& library,
               const QString& image, QWidget* parent = nullptr);

  // The lines of "Rutas" and of "Copiar", as they are copied.
  QString RoutesText() const;
  QString LabelsText() const;

  // Bt_Rutas: the folders, to the clipboard and in a box "Rutas del programa".
  void ShowRoutes();
  // Bt_Copiar: every label's text to the clipboard and in a box "Datos del
  // portapapeles".
  void CopyLabels();

 private:
  QLabel* AddLabel(const QString& name, const QString& text, int x, int y, int width,
                   const QColor* color);

  const core::Session& session_;
  std::vector<QLabel*> labels_;  // in the order they are copied
};

// The build's compiler, the language and toolkit versions, and three lines
// about the system, as the box shows them.
QString CompilerText();
QString LanguageText();
QStringList SystemLines();
QString PlatformText();

// Shows the box modally, centred on the main window.
void VERDATOSPROG(Ventana1& main, const QString& id = QString::fromUtf8(core::kProgramId),
                  const QString& library = QStringLiteral("Libreria no soportada"),
                  const QString& image = QString());

}  // namespace tolmo::app
