#include "ui/icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library have to be registered by hand, from outside
// any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace tolmo::ui {
namespace {

const char* const kExtensions[] = {".ico", ".bmp", ".jpg", ".gif"};

// `name` inside `folder`, matched ignoring case (Linux file names are
// case-sensitive, the installations we read were not); empty when missing.
QString ChildIgnoringCase(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return {};
  const QString exact = QDir(folder).filePath(name);
  if (QFileInfo::exists(exact)) return QDir::cleanPath(exact);
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QString& e : entries) {
    if (e.compare(name, Qt::CaseInsensitive) == 0) return QDir::cleanPath(QDir(folder).filePath(e));
  }
  return {};
}

QString FolderIgnoringCase(const QString& base, const QStringList& parts) {
  QString path = base;
  for (const QString& part : parts) {
    path = ChildIgnoringCase(path, part);
    if (path.isEmpty()) return {};
  }
  return QFileInfo(path).isDir() ? path : QString();
}

// The folders ICOBUS searches, in order, those that exist.
QStringList IconFolders(const QString& program_folder, const QString& root) {
  QStringList folders;
  if (!program_folder.trimmed().isEmpty()) {
    const QString program = QDir::cleanPath(QDir(program_folder).absolutePath());
    const QString parent = QFileInfo(program).path();
    folders << FolderIgnoringCase(parent, {QStringLiteral("Ico")});

    // The product-family folder: the path up to and including "TolmoWin".
    const QStringList parts = program.split(QLatin1Char('/'));
    QString family;
    for (int i = 0; i < parts.size(); ++i) {
      if (parts[i].toUpper() == QLatin1String("TOLMOWIN")) {
        family = parts.mid(0, i + 1).join(QLatin1Char('/'));
        if (family.isEmpty()) family = QStringLiteral("/");
        break;
      }
    }
    if (!family.isEmpty()) folders << FolderIgnoringCase(family, {QStringLiteral("Ico")});
  }
  if (!root.isEmpty()) {
    folders << FolderIgnoringCase(root, {QStringLiteral("TolmoWin"), QStringLiteral("Ico")});
  }
  folders.removeAll(QString());
  return folders;
}

}  // namespace

const QStringList& BuiltInIconNames() {
  static const QStringList names = {
      "ZACEPTAR",   "ZASIENTO",  "ZBUSCAR",    "ZCALC",      "ZCANCELAR",  "ZCLIENTE",
      "ZCONSULTAR", "ZCUENTA",   "ZELIMINAR",  "ZGIRARDER",  "ZGIRARIZQ",  "ZGRAFICO",
      "ZGUARDAR",   "ZIMPRIMIR", "ZMAYOR",     "ZMODIFICAR", "ZNUEVO",     "ZPROVEEDOR",
      "ZREMESA",    "ZSALIR",    "ZWRITER"};
  return names;
}

QString ICOBUS(const QString& name, const QString& program_folder, const QString& root) {
  const QString trimmed = name.trimmed();
  if (!trimmed.isEmpty()) {
    const QStringList folders = IconFolders(program_folder, root);
    for (const char* ext : kExtensions) {
      for (const QString& folder : folders) {
        const QString file = ChildIgnoringCase(folder, trimmed + QLatin1String(ext));
        if (!file.isEmpty() && QFileInfo(file).isFile()) return file;
      }
    }
  }
  return QStringLiteral("Z") + trimmed;
}

QIcon BuiltInIcon(const QString& name) {
  QString key = name.trimmed().toUpper();
  if (!key.startsWith(QLatin1Char('Z')) || !BuiltInIconNames().contains(key)) {
    key = QStringLiteral("Z") + key;
  }
  if (!BuiltInIconNames().contains(key)) return QIcon();

  static QHash<QString, QIcon> cache;
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

  InitIconResources();
  // Drawn here rather than through the SVG icon-engine plug-in, so the icons
  // show wherever Qt's SVG library is present.
  QSvgRenderer renderer(QStringLiteral(":/tolmo/icons/%1.svg").arg(key));
  QIcon icon;
  if (renderer.isValid()) {
    for (int size : {16, 24, 32, 48}) {
      QPixmap pixmap(size, size);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      renderer.render(&painter);
      painter.end();
      icon.addPixmap(pixmap);
    }
  }
  cache.insert(key, icon);
  return icon;
}

QIcon ButtonIcon(const QString& name, const QString& program_folder, const QString& root) {
  const QString found = ICOBUS(name, program_folder, root);
  if (found != QStringLiteral("Z") + name.trimmed() && QFileInfo(found).isFile()) {
    QIcon icon(found);
    if (!icon.isNull()) return icon;
  }
  return BuiltInIcon(name);
}

}  // namespace tolmo::ui
