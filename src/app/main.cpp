// MAIN: the application object, the regional settings, then the start
// function, which runs the whole session.
#include "app/fatal_error.h"
#include "app/startup_flow.h"
#include "core/program_info.h"

int main(int argc, char** argv) {
  tolmo::app::TolmoApplication app(argc, argv);
  QCoreApplication::setApplicationName(QString::fromUtf8(tolmo::core::kExecutableName));
  tolmo::app::ApplyRegionalSettings();
  return tolmo::app::QUELVORA();
}
