#include "app/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "ui/icons.h"

// Resources of a static library are registered by hand, outside any namespace.
static void InitAppResources() { Q_INIT_RESOURCE(app_icons); }

namespace tolmo::app {

QIcon ProgramIcon(const QString& program_folder) {
  const QIcon installed = ui::ButtonIcon(QStringLiteral("Quelvora"), program_folder.trimmed());
  if (!installed.isNull()) return installed;

  static QIcon built_in;
  if (built_in.isNull()) {
    InitAppResources();
    // Drawn here so the icon does not depend on the SVG icon-engine plug-in.
    QSvgRenderer renderer(QStringLiteral(":/tolmo/app/QUELVORA.svg"));
    if (renderer.isValid()) {
      for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        built_in.addPixmap(pixmap);
      }
    }
  }
  return built_in;
}

}  // namespace tolmo::app
