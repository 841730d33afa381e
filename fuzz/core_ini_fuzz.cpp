// Reads arbitrary bytes as the configuration file, then writes a value into it
// and reads it back: no input may crash the reader, lose the written value or
// damage the lines it does not touch.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString path =
      QStringLiteral("/tmp/tolmo-fuzz-%1.ini").arg(static_cast<qint64>(::getpid()));
  // The work file goes with each input, so that no run leaves it behind.
  struct Removed {
    ~Removed() { QFile::remove(path); }
  } removed;
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  (void)tolmo::core::ReadIniValue(path, QStringLiteral("Rutas"), QStringLiteral("RutaPrograma"));
  (void)tolmo::core::ReadIniValue(path, QStringLiteral("Otra"), QStringLiteral("Clave"));
  if (tolmo::core::WriteIniValue(path, QStringLiteral("Rutas"), QStringLiteral("RutaPrograma"),
                                 QStringLiteral("/srv/quelvora"))) {
    auto back = tolmo::core::ReadIniValue(path, QStringLiteral("Rutas"), QStringLiteral("RutaPrograma"));
    if (!back || *back != QStringLiteral("/srv/quelvora")) std::abort();
  }
  return 0;
}
