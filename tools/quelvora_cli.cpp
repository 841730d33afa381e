// quelvora-cli: the accountants' command line over a company's books.
//
//   quelvora-cli --carpeta PROGRAMA --empresa N asientos importar FICHERO.csv
//   quelvora-cli --carpeta PROGRAMA --empresa N sumas-saldos --desde FECHA --hasta FECHA
//                [--nivel 1-8] [--cierre]
//
// The company folder is found in the registry EMPRESA of the program folder.
// Tables are opened shared and written under locks only, so copies of the
// program may stay open on the same folder.
//
// The import posts each entry of the file through the posting service, with
// the balances in step. Its lines have five columns: date (dd-mm-yyyy),
// account as typed in the program (short forms such as 430.1 included), line
// text, debit, credit; a blank line ends an entry. Columns are separated by
// commas or by semicolons (the same in the whole file), and may be quoted.
// An entry with a line that cannot be read, an account the chart lacks, lines
// of different dates or debits and credits that do not balance is refused
// whole, with a message naming its line; the other entries are posted.
//
// Exit status: 0 when everything was done, 1 when an entry was refused or
// could not be posted (or posted without moving a balance, which the balance
// rebuild then puts right), 2 when the command could not run at all.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_master.h"
#include "core/company_registry.h"
#include "core/workspace.h"
#include "journal/period_totals.h"
#include "journal/posting.h"

namespace {

using tolmo::core::Amount;
using tolmo::core::Workspace;
namespace journal = tolmo::journal;

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

void Err(const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stderr);
  std::fputc('\n', stderr);
}

void Out(const QString& text) {
  std::fputs(text.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
}

const char* const kUsage =
    "Uso:\n"
    "  quelvora-cli --carpeta PROGRAMA --empresa N asientos importar FICHERO.csv\n"
    "  quelvora-cli --carpeta PROGRAMA --empresa N sumas-saldos --desde dd-mm-aaaa --hasta dd-mm-aaaa"
    " [--nivel 1-8] [--cierre]";

int Usage(const QString& problem) {
  if (!problem.isEmpty()) Err(problem);
  Err(QString::fromLatin1(kUsage));
  return kExitUsage;
}

// A date written exactly as dd-mm-yyyy.
std::optional<QDate> ParseDate(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{4})$"));
  const auto m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  if (!d.isValid()) return std::nullopt;
  return d;
}

// An amount of the file: an optional minus sign, digits, and at most two
// decimals after a point or a comma; no thousands separators. Empty is 0.
std::optional<Amount> ParseAmount(const QString& text) {
  if (text.isEmpty()) return Amount();
  static const QRegularExpression form(QStringLiteral("^-?\\d{1,10}([.,]\\d{1,2})?$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  QString plain = text;
  plain.replace(QLatin1Char(','), QLatin1Char('.'));
  return Amount::Parse(plain.toStdString());
}

// An account code as typed in the program: digits, or the short form with a
// point or a comma between the plan part and the own number.
bool IsTypedCode(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{1,8}|\\d{0,8}[.,]\\d{1,8})$"));
  return form.match(text).hasMatch();
}

// --- The company -------------------------------------------------------------

struct Company {
  QString program_folder;
  QString folder;
  int number = 0;
};

// The folder of company-year `number` from the registry; a folder copied from
// another system may differ from RUTA in the case of its letters.
std::optional<Company> FindCompany(Workspace& ws, const QString& program_folder, int number,
                                   QString* error) {
  if (!QFileInfo(program_folder).isDir()) {
    *error = QStringLiteral("No existe la carpeta del programa %1").arg(QDir::toNativeSeparators(program_folder));
    return std::nullopt;
  }
  const QString folder = tolmo::core::EMPRUTANY(ws, program_folder, number, 0);
  if (folder.isEmpty()) {
    *error = QStringLiteral("No se puede abrir el registro de empresas EMPRESA de %1")
                 .arg(QDir::toNativeSeparators(program_folder));
    return std::nullopt;
  }
  if (folder.trimmed().isEmpty()) {
    *error = QStringLiteral("La empresa %1 no existe en el registro de empresas").arg(number);
    return std::nullopt;
  }
  QString found = folder;
  QFileInfo info(folder);
  if (!info.isDir()) {
    const QString name = info.fileName();
    for (const QString& entry : QDir(program_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (entry.compare(name, Qt::CaseInsensitive) == 0) found = QDir(program_folder).filePath(entry);
  }
  if (!QFileInfo(found).isDir() || QDir::cleanPath(found) == QDir::cleanPath(program_folder)) {
    *error = QStringLiteral("No existe la carpeta %1 de la empresa %2")
                 .arg(QDir::toNativeSeparators(folder))
                 .arg(number);
    return std::nullopt;
  }
  return Company{program_folder, found, number};
}

// --- CSV reading --------------------------------------------------------------

struct CsvLine {
  int number = 0;  // line of the file, 1-based
  QStringList fields;
};

// Splits one line by `delimiter`, honouring quotes ("" inside quotes is one
// quote). False, with *error set, on a quote left open or text after a
// closing quote.
bool SplitLine(const QString& line, QChar delimiter, QStringList* fields, QString* error) {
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

bool IsBlank(const QStringList& fields) {
  for (const QString& f : fields)
    if (!f.isEmpty()) return false;
  return true;
}

// One entry of the file as read: its lines, or the reason it is refused.
struct FileEntry {
  int first_line = 0, last_line = 0;
  journal::Entry entry;
  QString refusal;  // empty when the entry can be posted
};

class ImportReader {
 public:
  ImportReader(Workspace& ws, const Company& company) : ws_(ws), company_(company) {}

  // Reads the whole file; false (with *error) when it cannot be read at all.
  bool Read(const QString& path, std::vector<FileEntry>* entries, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("No se puede leer el fichero %1").arg(QDir::toNativeSeparators(path));
      return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) {
      *error = QStringLiteral("El fichero %1 no esta en UTF-8").arg(QDir::toNativeSeparators(path));
      return false;
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));

    QChar delimiter;
    FileEntry current;
    auto finish = [&] {
      if (current.first_line != 0) {
        Check(&current);
        entries->push_back(std::move(current));
      }
      current = FileEntry();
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
      const bool split = SplitLine(line, delimiter, &fields, &problem);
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
      AddLine(number, fields, &current);
    }
    finish();
    return true;
  }

 private:
  // The delimiter that splits the first line into five columns.
  static bool ChooseDelimiter(const QString& line, QChar* delimiter) {
    int fitting = 0;
    for (QChar d : {QLatin1Char(','), QLatin1Char(';')}) {
      QStringList fields;
      QString ignored;
      if (SplitLine(line, d, &fields, &ignored) && fields.size() == 5) {
        *delimiter = d;
        ++fitting;
      }
    }
    return fitting == 1;
  }

  void AddLine(int number, const QStringList& fields, FileEntry* e) {
    auto refuse = [&](const QString& why) { e->refusal = QStringLiteral("Linea %1: %2").arg(number).arg(why); };
    if (fields.size() != 5) {
      refuse(QStringLiteral("tiene %1 columnas y debe tener 5 (fecha, cuenta, texto, debe, haber)")
                 .arg(fields.size()));
      return;
    }
    const auto date = ParseDate(fields[0]);
    if (!date) {
      refuse(QStringLiteral("la fecha \"%1\" no es valida (dd-mm-aaaa)").arg(fields[0]));
      return;
    }
    if (e->entry.lines.empty()) {
      e->entry.date = *date;
    } else if (*date != e->entry.date) {
      refuse(QStringLiteral("la fecha %1 no es la del asiento (%2); separe los asientos con una linea en blanco")
                 .arg(fields[0], e->entry.date.toString(QStringLiteral("dd-MM-yyyy"))));
      return;
    }
    if (!IsTypedCode(fields[1])) {
      refuse(QStringLiteral("la cuenta \"%1\" no es valida").arg(fields[1]));
      return;
    }
    const int64_t code = tolmo::accounts::PCODCTA1(fields[1]);
    if (!AccountExists(code)) {
      refuse(QStringLiteral("la cuenta %1 no existe en el plan de cuentas").arg(code));
      return;
    }
    QString bad;
    if (!tolmo::core::FieldFromText(fields[2], &bad)) {
      refuse(QStringLiteral("el caracter \"%1\" del texto no se puede guardar").arg(bad));
      return;
    }
    const auto debit = ParseAmount(fields[3]);
    if (!debit) {
      refuse(QStringLiteral("el importe del debe \"%1\" no es valido").arg(fields[3]));
      return;
    }
    const auto credit = ParseAmount(fields[4]);
    if (!credit) {
      refuse(QStringLiteral("el importe del haber \"%1\" no es valido").arg(fields[4]));
      return;
    }
    if (e->entry.lines.size() >= static_cast<size_t>(journal::kLastLineNumber)) {
      refuse(QStringLiteral("el asiento tiene mas de %1 lineas").arg(journal::kLastLineNumber));
      return;
    }
    e->entry.lines.push_back({code, fields[2], *debit, *credit});
  }

  void Check(FileEntry* e) {
    e->entry.company = company_.number;
    if (!e->refusal.isEmpty()) return;
    Amount debit, credit;
    for (const journal::JournalLine& l : e->entry.lines) {
      debit += l.debit;
      credit += l.credit;
    }
    if (debit != credit)
      e->refusal = QStringLiteral("Lineas %1 a %2: el asiento esta descuadrado (debe %3, haber %4)")
                       .arg(e->first_line)
                       .arg(e->last_line)
                       .arg(QString::fromStdString(debit.ToString(2)),
                            QString::fromStdString(credit.ToString(2)));
  }

  bool AccountExists(int64_t code) {
    if (code <= 0) return false;
    tolmo::core::Table* cuentas =
        ws_.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QString(), QStringLiteral("shared"), company_.folder, 1);
    return cuentas != nullptr && cuentas->Seek(code);
  }

  Workspace& ws_;
  const Company& company_;
};

int ImportEntries(Workspace& ws, const Company& company, const QString& path) {
  std::vector<FileEntry> entries;
  QString error;
  if (!ImportReader(ws, company).Read(path, &entries, &error)) {
    Err(error);
    return kExitUsage;
  }
  int status = kExitOk;
  journal::JournalTarget target;
  target.folder = company.folder;
  for (const FileEntry& e : entries) {
    const QString where = QStringLiteral("lineas %1 a %2").arg(e.first_line).arg(e.last_line);
    if (!e.refusal.isEmpty()) {
      Err(e.refusal + QStringLiteral(". Asiento de las ") + where + QStringLiteral(" no grabado"));
      status = kExitRefused;
      continue;
    }
    const journal::PostingResult r =
        journal::PostNewEntry(ws, target, journal::NumberingVariant::kDocument, e.entry);
    if (!r.ok()) {
      QString message = r.message;
      message.replace(QLatin1Char('\n'), QStringLiteral(": "));
      if (r.invalid_line > 0)
        message += QStringLiteral(" (linea %1 del fichero)").arg(e.first_line + r.invalid_line - 1);
      Err(QStringLiteral("Asiento de las ") + where + QStringLiteral(" no grabado: ") + message);
      status = kExitRefused;
      continue;
    }
    Out(QStringLiteral("Asiento %1 grabado (%2)").arg(r.number).arg(where));
    if (!r.message.isEmpty()) {
      // Posted, but a balance could not be moved: the rebuild must put it right.
      QString message = r.message;
      Err(QStringLiteral("Asiento %1: ").arg(r.number) + message.replace(QLatin1Char('\n'), QStringLiteral(". ")));
      status = kExitRefused;
    }
  }
  return status;
}

// --- Sums and balances ------------------------------------------------------------

QString CsvField(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
    return text;
  QString quoted = text;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvAmount(const Amount& a) { return QString::fromStdString(a.ToString(2)); }

int SumsAndBalances(Workspace& ws, const Company& company, const QDate& from, const QDate& to, int level,
                    bool closing) {
  journal::PeriodTotalsRequest request;
  request.folder = company.folder;
  int64_t divisor = 1;
  for (int i = level; i < 8; ++i) divisor *= 10;
  request.divisor = divisor;
  request.from_code = 0;
  request.to_code = 99999999 / divisor;  // "99999999" cut to the level's digits
  request.from_date = from;
  request.to_date = to;
  request.mode = closing ? journal::PeriodMode::kWithYearEnd : journal::PeriodMode::kJournal;
  const journal::PeriodTotalsResult r = journal::FIC_CIERRE(ws, request);
  if (!r.ok) {
    Err(r.message);
    return kExitUsage;
  }
  Out(QStringLiteral("Codigo,Descripcion,Saldo inicial,Debe,Haber,Saldo"));
  for (const journal::PeriodTotalsRow& row : r.rows)
    Out(QStringList{QString::number(row.code), CsvField(row.name), CsvAmount(row.brought_forward),
                    CsvAmount(row.debit), CsvAmount(row.credit), CsvAmount(row.balance())}
            .join(QLatin1Char(',')));
  ws.Close(QStringLiteral("FINTOLC"));
  return kExitOk;
}

int Run(const QStringList& args) {
  QString program_folder, company_text;
  QStringList rest;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if ((a == QLatin1String("--carpeta") || a == QLatin1String("--empresa")) && rest.isEmpty()) {
      if (i + 1 >= args.size()) return Usage(QStringLiteral("Falta el valor de ") + a);
      (a == QLatin1String("--carpeta") ? program_folder : company_text) = args.at(++i);
    } else {
      rest << a;
    }
  }
  if (program_folder.isEmpty()) return Usage(QStringLiteral("Falta --carpeta"));
  bool number_ok = false;
  const int number = company_text.toInt(&number_ok);
  if (!number_ok || number < 1 || number > 999)
    return Usage(QStringLiteral("--empresa debe ser un numero de empresa de 1 a 999"));
  if (rest.isEmpty()) return Usage(QString());

  Workspace ws;
  QString error;
  const auto company = FindCompany(ws, QDir::cleanPath(program_folder), number, &error);
  if (!company) {
    Err(error);
    return kExitUsage;
  }
  ws.SetCompanyFolder(company->folder);
  ws.SetDefaultFolder(company->folder);

  if (rest.size() == 3 && rest[0] == QLatin1String("asientos") && rest[1] == QLatin1String("importar"))
    return ImportEntries(ws, *company, rest[2]);

  if (rest[0] == QLatin1String("sumas-saldos")) {
    std::optional<QDate> from, to;
    int level = 8;
    bool closing = false;
    for (qsizetype i = 1; i < rest.size(); ++i) {
      const QString& a = rest.at(i);
      if (a == QLatin1String("--cierre")) {
        closing = true;
        continue;
      }
      if (i + 1 >= rest.size()) return Usage(QStringLiteral("Falta el valor de ") + a);
      const QString value = rest.at(++i);
      if (a == QLatin1String("--desde") || a == QLatin1String("--hasta")) {
        const auto d = ParseDate(value);
        if (!d) return Usage(QStringLiteral("La fecha \"%1\" no es valida (dd-mm-aaaa)").arg(value));
        (a == QLatin1String("--desde") ? from : to) = d;
      } else if (a == QLatin1String("--nivel")) {
        bool ok = false;
        level = value.toInt(&ok);
        if (!ok || level < 1 || level > 8) return Usage(QStringLiteral("--nivel debe ser de 1 a 8"));
      } else {
        return Usage(QStringLiteral("Opcion desconocida: ") + a);
      }
    }
    if (!from || !to) return Usage(QStringLiteral("Faltan --desde y --hasta"));
    return SumsAndBalances(ws, *company, *from, *to, level, closing);
  }
  return Usage(QStringLiteral("Orden desconocida: ") + rest.join(QLatin1Char(' ')));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  return Run(args);
}
