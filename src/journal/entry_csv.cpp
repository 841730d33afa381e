#include "journal/entry_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <QStringDecoder>

namespace tolmo::journal {

using core::Amount;

// A date written exactly as dd-mm-yyyy.
std::optional<QDate> ParseCsvDate(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{4})$"));
  const auto m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  if (!d.isValid()) return std::nullopt;
  return d;
}

// An amount of the file: an optional minus sign, digits, and at most two
// decimals after a point or a comma; no thousands separators. Empty is 0.
std::optional<Amount> ParseCsvAmount(const QString& text) {
  if (text.isEmpty()) return Amount();
  static const QRegularExpression form(QStringLiteral("^-?\\d{1,10}([.,]\\d{1,2})?$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  QString plain = text;
  plain.replace(QLatin1Char(','), QLatin1Char('.'));
  return Amount::Parse(plain.toStdString());
}

// An account code as typed in the program: digits, or the short form with a
// point or a comma between the plan part and the own number.
bool IsTypedAccountCode(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{1,8}|\\d{0,8}[.,]\\d{1,8})$"));
  return form.match(text).hasMatch();
}

// Splits one line by `delimiter`, honouring quotes ("" inside quotes is one
// quote). False, with *error set, on a quote left open or text after a
// closing quote.
bool SplitCsvLine(const QString& line, QChar delimiter, QStringList* fields, QString* error) {
  fields->clear();
  QString field;
  bool quoted = false, was_quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (quoted) {
      if (c == QLatin1Char('"')) {
        if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
          field += c;
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == delimiter) {
      fields->push_back(was_quoted ? field : field.trimmed());
      field.clear();
      was_quoted = false;
    } else if (c == QLatin1Char('"')) {
      if (was_quoted || !field.trimmed().isEmpty()) {
        *error = QStringLiteral("comillas en medio de una columna");
        return false;
      }
      field.clear();
      quoted = was_quoted = true;
    } else if (was_quoted) {
      if (!c.isSpace()) {
        *error = QStringLiteral("texto detras de las comillas de cierre");
        return false;
      }
    } else {
      field += c;
    }
  }
  if (quoted) {
    *error = QStringLiteral("comillas sin cerrar");
    return false;
  }
  fields->push_back(was_quoted ? field : field.trimmed());
  return true;
}

namespace {

bool IsBlank(const QStringList& fields) {
  for (const QString& f : fields)
    if (!f.isEmpty()) return false;
  return true;
}

// The delimiter that splits the first line into five columns.
bool ChooseDelimiter(const QString& line, QChar* delimiter) {
  int fitting = 0;
  for (QChar d : {QLatin1Char(','), QLatin1Char(';')}) {
    QStringList fields;
    QString ignored;
    if (SplitCsvLine(line, d, &fields, &ignored) && fields.size() == 5) {
      *delimiter = d;
      ++fitting;
    }
  }
  return fitting == 1;
}

void AddLine(int number, const QStringList& fields, const CsvAccountLookup& account, int max_lines,
             CsvEntry* e) {
  auto refuse = [&](const QString& why) { e->refusal = QStringLiteral("Linea %1: %2").arg(number).arg(why); };
  if (fields.size() != 5) {
    refuse(QStringLiteral("tiene %1 columnas y debe tener 5 (fecha, cuenta, texto, debe, haber)")
               .arg(fields.size()));
    return;
  }
  const auto date = ParseCsvDate(fields[0]);
  if (!date) {
    refuse(QStringLiteral("la fecha \"%1\" no es valida (dd-mm-aaaa)").arg(fields[0]));
    return;
  }
  if (e->lines.empty()) {
    e->date = *date;
  } else if (*date != e->date) {
    refuse(QStringLiteral("la fecha %1 no es la del asiento (%2); separe los asientos con una linea en blanco")
               .arg(fields[0], e->date.toString(QStringLiteral("dd-MM-yyyy"))));
    return;
  }
  if (!IsTypedAccountCode(fields[1])) {
    refuse(QStringLiteral("la cuenta \"%1\" no es valida").arg(fields[1]));
    return;
  }
  QString why;
  const std::optional<int64_t> code = account(fields[1], &why);
  if (!code) {
    refuse(why);
    return;
  }
  for (const QString& f : fields)
    for (const QChar c : f)
      if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
        refuse(QStringLiteral("la columna \"%1\" tiene un caracter de control (codigo %2), que no se puede guardar")
                   .arg(QString(f).replace(c, QLatin1Char('?')))
                   .arg(c.unicode()));
        return;
      }
  QString bad;
  if (!core::FieldFromText(fields[2], &bad)) {
    refuse(QStringLiteral("el caracter \"%1\" del texto no se puede guardar").arg(bad));
    return;
  }
  const auto debit = ParseCsvAmount(fields[3]);
  if (!debit) {
    refuse(QStringLiteral("el importe del debe \"%1\" no es valido").arg(fields[3]));
    return;
  }
  const auto credit = ParseCsvAmount(fields[4]);
  if (!credit) {
    refuse(QStringLiteral("el importe del haber \"%1\" no es valido").arg(fields[4]));
    return;
  }
  if (e->lines.size() >= static_cast<size_t>(max_lines)) {
    refuse(QStringLiteral("el asiento tiene mas de %1 lineas").arg(max_lines));
    return;
  }
  if (fields[2].size() > kCsvTextWidth)
    e->warnings << QStringLiteral("Linea %1: el texto se graba recortado a %2 caracteres: \"%3\"")
                       .arg(number)
                       .arg(kCsvTextWidth)
                       .arg(fields[2].left(kCsvTextWidth));
  e->lines.push_back({*code, fields[2], *debit, *credit});
}

void CheckBalance(CsvEntry* e) {
  if (!e->refusal.isEmpty()) return;
  Amount debit, credit;
  for (const CsvEntryLine& l : e->lines) {
    debit += l.debit;
    credit += l.credit;
  }
  if (debit != credit)
    e->refusal = QStringLiteral("Lineas %1 a %2: el asiento esta descuadrado (debe %3, haber %4)")
                     .arg(e->first_line)
                     .arg(e->last_line)
                     .arg(QString::fromStdString(debit.ToString(2)), QString::fromStdString(credit.ToString(2)));
}

}  // namespace

bool ReadEntryCsv(const QByteArray& bytes, const CsvAccountLookup& account, int max_lines,
                  std::vector<CsvEntry>* entries, QString* error) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decode(bytes);
  if (decode.hasError()) {
    *error = QStringLiteral("no esta en UTF-8");
    return false;
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QStringList lines = text.split(QLatin1Char('\n'));

  QChar delimiter;
  CsvEntry current;
  auto finish = [&] {
    if (current.first_line != 0) {
      CheckBalance(&current);
      entries->push_back(std::move(current));
    }
    current = CsvEntry();
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    QString line = lines.at(i);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().isEmpty()) {
      finish();
      continue;
    }
    if (delimiter.isNull() && !ChooseDelimiter(line, &delimiter)) {
      *error = QStringLiteral("Linea %1: se esperaban 5 columnas (fecha, cuenta, texto, debe, haber) "
                              "separadas por comas o por puntos y coma")
                   .arg(number);
      return false;
    }
    QStringList fields;
    QString problem;
    const bool split = SplitCsvLine(line, delimiter, &fields, &problem);
    if (split && IsBlank(fields)) {
      finish();
      continue;
    }
    if (current.first_line == 0) current.first_line = number;
    current.last_line = number;
    if (!current.refusal.isEmpty()) continue;
    if (!split) {
      current.refusal = QStringLiteral("Linea %1: %2").arg(number).arg(problem);
      continue;
    }
    AddLine(number, fields, account, max_lines, &current);
  }
  finish();
  return true;
}

bool ReadImportFile(const QString& path, qint64 limit, QByteArray* bytes, QString* error) {
  const QString shown = QDir::toNativeSeparators(path);
  const QByteArray name = QFile::encodeName(path);
  auto os_error = [&](int err) {
    *error = QStringLiteral("No se puede leer el fichero %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(err)));
    return false;
  };
  auto not_regular = [&](mode_t mode) {
    const QString what = S_ISDIR(mode)    ? QStringLiteral("es una carpeta")
                         : S_ISFIFO(mode) ? QStringLiteral("es una tuberia (FIFO)")
                         : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("es un dispositivo")
                                                          : QStringLiteral("no es un fichero normal");
    *error = QStringLiteral("El fichero %1 %2: se espera un fichero de texto").arg(shown, what);
    return false;
  };
  auto too_large = [&] {
    *error = QStringLiteral("El fichero %1 es demasiado grande (mas de %2 MB)").arg(shown).arg(limit >> 20);
    return false;
  };
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);
  if (st.st_size > limit) return too_large();
  // Non-blocking, so that a FIFO put in its place meanwhile cannot block
  // the open; what was opened is looked at again.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    const int err = errno;
    ::close(fd);
    return S_ISREG(opened.st_mode) ? os_error(err) : not_regular(opened.st_mode);
  }
  bytes->clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return os_error(err);
    }
    if (n == 0) break;
    if (bytes->size() + n > limit) {
      ::close(fd);
      return too_large();
    }
    bytes->append(buf, n);
  }
  ::close(fd);
  return true;
}

}  // namespace tolmo::journal
