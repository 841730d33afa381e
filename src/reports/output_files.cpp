#include "reports/output_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <string>

#include "reports/print_services.h"
#include "storage/cp1252.h"
#include "ui/dialogs.h"

namespace tolmo::reports {

QByteArray ToCp1252(const QString& text) {
  std::string out;
  if (storage::Utf8ToCp1252(text.toStdString(), &out)) return QByteArray::fromStdString(out);
  // Character by character, so one foreign character does not spoil the rest.
  QByteArray bytes;
  for (uint cp : text.toUcs4()) {
    std::string one;
    QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
    if (storage::Utf8ToCp1252(ch.toStdString(), &one))
      bytes.append(QByteArray::fromStdString(one));
    else
      bytes.append('?');
  }
  return bytes;
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

bool WriteCrLfLines(const QString& path, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes.append(ToCp1252(line));
    bytes.append("\r\n");
  }
  return WriteBytes(path, bytes);
}

QString SafeFileName(const QString& title, const QString& fallback) {
  QString name;
  for (QChar c : title) {
    if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c))
      name += QLatin1Char('-');
    else
      name += c;
  }
  while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('.')))
    name.chop(1);
  while (!name.isEmpty() && name.front() == QLatin1Char(' ')) name.remove(0, 1);
  return name.isEmpty() ? fallback : name;
}

QString UnusedFilePath(const QString& folder, const QString& base, const QString& extension) {
  QDir dir(folder);
  QString path = dir.filePath(base + QLatin1Char('.') + extension);
  for (int n = 2; QFileInfo::exists(path); ++n)
    path = dir.filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(extension));
  return path;
}

void OpenWrittenFile(const QString& path, const QString& extension) {
  if (Printing().OpenFile(path)) return;
  ui::MsgInfo(QStringLiteral("No se ha localizado el programa asociado a la extension ") +
              extension.toUpper() + QStringLiteral("\n\nEl fichero se ha guardado en:\n") +
              QDir::toNativeSeparators(path));
}

void TellNotWritten(const QString& path) {
  ui::MsgStop(QStringLiteral("No se ha podido grabar el fichero:\n") + QDir::toNativeSeparators(path));
}

}  // namespace tolmo::reports
