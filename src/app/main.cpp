#include <QApplication>
#include <QMainWindow>

#include "core/program_info.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(tolmo::core::kProgramDisplayName));
  QMainWindow window;
  window.setWindowTitle(QString::fromUtf8(tolmo::core::kProgramDisplayName));
  window.resize(800, 600);
  window.show();
  return app.exec();
}
