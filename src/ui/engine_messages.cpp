#include "ui/engine_messages.h"

#include <QRegularExpression>
#include <utility>
#include <vector>

namespace tolmo::ui {
namespace {

struct Pattern {
  QRegularExpression english;
  QString spanish;  // with \1, \2 ... for the captured parts
};

// The operating system's reasons (strerror) the engine appends after ": ".
QString SpanishReason(QString reason) {
  static const std::pair<const char*, const char*> reasons[] = {
      {"No such file or directory", "no existe el fichero o la carpeta"},
      {"Not a directory", "no es una carpeta"},
      {"Permission denied", "permiso denegado"},
      {"Operation not permitted", "operacion no permitida"},
      {"Read-only file system", "el disco es de solo lectura"},
      {"No space left on device", "no queda espacio en el disco"},
      {"File too large", "el fichero es demasiado grande"},
      {"Input/output error", "error de lectura o escritura"},
      {"Resource temporarily unavailable", "el recurso esta ocupado"},
      {"Disk quota exceeded", "se ha superado la cuota de disco"},
      {"Too many open files", "hay demasiados ficheros abiertos"},
      {"Is a directory", "es una carpeta"},
  };
  for (const auto& [english, spanish] : reasons)
    if (reason == QLatin1String(english)) return QString::fromUtf8(spanish);
  // The table's own reasons for calling a file damaged.
  static const std::vector<Pattern> damage = {
      {QRegularExpression(QStringLiteral("^unknown version byte (\\d+)$")),
       QString::fromUtf8("tipo de tabla desconocido (byte de versión \\1)")},
      {QRegularExpression(QStringLiteral("^the header is incomplete$")), QString::fromUtf8("la cabecera está incompleta")},
      {QRegularExpression(QStringLiteral("^dBase II tables are not supported$")),
       QString::fromUtf8("las tablas de dBase II no se admiten")},
      {QRegularExpression(QStringLiteral("^the header lengths are out of range$")),
       QString::fromUtf8("las longitudes de la cabecera no son válidas")},
      {QRegularExpression(QStringLiteral("^the field list is incomplete$")),
       QString::fromUtf8("la lista de campos está incompleta")},
      {QRegularExpression(QStringLiteral("^the field list has no end mark$")),
       QString::fromUtf8("la lista de campos no tiene marca de fin")},
      {QRegularExpression(QStringLiteral("^too many fields$")), QString::fromUtf8("tiene demasiados campos")},
      {QRegularExpression(QStringLiteral("^no fields$")), QString::fromUtf8("no tiene campos")},
  };
  for (const Pattern& p : damage) {
    const QRegularExpressionMatch m = p.english.match(reason);
    if (!m.hasMatch()) continue;
    QString out = p.spanish;
    for (int i = 1; i <= m.lastCapturedIndex(); ++i) out.replace(QStringLiteral("\\%1").arg(i), m.captured(i));
    return out;
  }
  return reason;
}

const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {QRegularExpression(QStringLiteral("^The table (.+) is damaged: (.+)$")),
       QString::fromUtf8("La tabla \\1 está dañada: \\2")},
      {QRegularExpression(QStringLiteral("^The index file (.+) is damaged: (.+)$")),
       QString::fromUtf8("El fichero de índices \\1 está dañado: \\2")},
      {QRegularExpression(QStringLiteral("^The table (.+) is in use$")),
       QString::fromUtf8("La tabla \\1 está siendo utilizada por otro usuario")},
      {QRegularExpression(QStringLiteral("^The table (.+) cannot be written$")),
       QString::fromUtf8("No se puede escribir en la tabla \\1")},
      {QRegularExpression(QStringLiteral("^The index file (.+) is open read-only$")),
       QString::fromUtf8("El fichero de índices \\1 está abierto solo para lectura")},
      {QRegularExpression(QStringLiteral("^Cannot lock the index file (.+)$")),
       QString::fromUtf8("No se puede bloquear el fichero de índices \\1")},
      {QRegularExpression(QStringLiteral("^Table not found: (.+)$")), QString::fromUtf8("No se encuentra la tabla \\1")},
      {QRegularExpression(QStringLiteral("^Folder not found: (.+)$")), QString::fromUtf8("No se encuentra la carpeta \\1")},
      {QRegularExpression(QStringLiteral("^Record (\\d+) of (.+) cannot be read$")),
       QString::fromUtf8("No se puede leer el registro \\1 de \\2")},
      {QRegularExpression(QStringLiteral("^Records of (.+) cannot be read$")),
       QString::fromUtf8("No se pueden leer los registros de \\1")},
      {QRegularExpression(QStringLiteral("^Cannot add a record to (.+?)(:.*)?$")),
       QString::fromUtf8("No se puede añadir un registro a \\1")},
      {QRegularExpression(QStringLiteral("^Cannot lock the new record of (.+)$")),
       QString::fromUtf8("No se puede bloquear el registro nuevo de \\1")},
      {QRegularExpression(QStringLiteral("^Table full: (.+)$")), QString::fromUtf8("La tabla \\1 está llena")},
      // The operating-system failures: "Cannot open /d/X.DBF: Permission denied".
      {QRegularExpression(QStringLiteral("^Cannot open (.+): (.+)$")), QString::fromUtf8("No se puede abrir \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot create (.+): (.+)$")), QString::fromUtf8("No se puede crear \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot read the header of (.+): (.+)$")),
       QString::fromUtf8("No se puede leer la cabecera de \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot write the header of (.+): (.+)$")),
       QString::fromUtf8("No se puede escribir la cabecera de \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot read (.+): (.+)$")), QString::fromUtf8("No se puede leer \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot write to (.+): (.+)$")), QString::fromUtf8("No se puede escribir en \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot write (.+): (.+)$")), QString::fromUtf8("No se puede escribir \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot flush (.+): (.+)$")), QString::fromUtf8("No se puede grabar \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot lock (.+): (.+)$")), QString::fromUtf8("No se puede bloquear \\1: \\2")},
      {QRegularExpression(QStringLiteral("^Cannot pack (.+): (.+)$")), QString::fromUtf8("No se puede compactar \\1: \\2")},
  };
  return patterns;
}

}  // namespace

QString SpanishEngineMessage(const QString& engine_text) {
  // Several failures may come one per line.
  QStringList lines = engine_text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    for (const Pattern& p : Patterns()) {
      const QRegularExpressionMatch m = p.english.match(line);
      if (!m.hasMatch()) continue;
      QString out = p.spanish;
      // The last part of a "what: why" message is a reason to translate too.
      for (int i = m.lastCapturedIndex(); i >= 1; --i) {
        const bool reason = i == m.lastCapturedIndex() && p.spanish.endsWith(QStringLiteral(": \\%1").arg(i));
        out.replace(QStringLiteral("\\%1").arg(i), reason ? SpanishReason(m.captured(i)) : m.captured(i));
      }
      line = out;
      break;
    }
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace tolmo::ui
