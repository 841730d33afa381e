// quelvora-cli: the accountants' command line over a company's books.
//
//   quelvora-cli --carpeta PROGRAMA --empresa N asientos importar FICHERO.csv
//   quelvora-cli --carpeta PROGRAMA --empresa N facturas-emitidas importar FICHERO.csv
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
#include "journal/entry_csv.h"
#include "journal/period_totals.h"
#include "journal/posting.h"
#ifdef TOLMO_CLI_FACTURAS
#include "cli_facturas.h"
#include "cli_iva.h"
#endif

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
    "  quelvora-cli --carpeta PROGRAMA --empresa N facturas-emitidas importar FICHERO.csv\n"
    "  quelvora-cli --carpeta PROGRAMA --empresa N sumas-saldos --desde dd-mm-aaaa --hasta dd-mm-aaaa"
    " [--nivel 1-8] [--cierre]\n"
    "  quelvora-cli --carpeta PROGRAMA --empresa N resumen-iva --desde dd-mm-aaaa --hasta dd-mm-aaaa [--formato texto|csv]\n"
    "  quelvora-cli --carpeta PROGRAMA --empresa N libro-iva emitidas|recibidas --desde dd-mm-aaaa --hasta dd-mm-aaaa"
    " [--formato csv|pdf|xlsx|ods] [--salida CARPETA]\n"
    "  quelvora-cli --carpeta PROGRAMA --empresa N modelo-347 --ejercicio AAAA --importe-minimo N [--salida MOD_347.TXT]";

int Usage(const QString& problem) {
  if (!problem.isEmpty()) Err(problem);
  Err(QString::fromLatin1(kUsage));
  return kExitUsage;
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

// --- Importing entries --------------------------------------------------------

// The reasons for refusing an account column, as the import states them.
journal::AccountLookup ChartLookup(Workspace& ws, const Company& company) {
  return [&ws, &company](const QString& typed, QString* why) -> std::optional<int64_t> {
    const int64_t code = tolmo::accounts::PCODCTA1(typed);
    tolmo::core::Table* cuentas = code <= 0 ? nullptr
                                            : ws.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QString(),
                                                          QStringLiteral("shared"), company.folder, 1);
    if (cuentas == nullptr || !cuentas->Seek(code)) {
      *why = QStringLiteral("la cuenta %1 no existe en el plan de cuentas").arg(code);
      return std::nullopt;
    }
    return code;
  };
}

int ImportEntries(Workspace& ws, const Company& company, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Err(QStringLiteral("No se puede leer el fichero %1").arg(QDir::toNativeSeparators(path)));
    return kExitUsage;
  }
  std::vector<journal::CsvEntry> entries;
  QString error;
  if (!journal::ReadEntryCsv(file.readAll(), ChartLookup(ws, company), journal::kLastLineNumber, &entries,
                             &error)) {
    if (error.startsWith(QLatin1String("Linea"))) {
      Err(error);
    } else {
      Err(QStringLiteral("El fichero %1 %2").arg(QDir::toNativeSeparators(path), error));
    }
    return kExitUsage;
  }
  int status = kExitOk;
  journal::JournalTarget target;
  target.folder = company.folder;
  for (const journal::CsvEntry& e : entries) {
    const QString where = QStringLiteral("lineas %1 a %2").arg(e.first_line).arg(e.last_line);
    if (!e.refusal.isEmpty()) {
      Err(e.refusal + QStringLiteral(". Asiento de las ") + where + QStringLiteral(" no grabado"));
      status = kExitRefused;
      continue;
    }
    journal::Entry entry;
    entry.date = e.date;
    entry.company = company.number;
    for (const journal::CsvEntryLine& l : e.lines) entry.lines.push_back({l.account, l.text, l.debit, l.credit});
    const journal::PostingResult r =
        journal::PostNewEntry(ws, target, journal::NumberingVariant::kDocument, entry);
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
#ifdef TOLMO_CLI_FACTURAS
  if (rest.size() == 3 && rest[0] == QLatin1String("facturas-emitidas") && rest[1] == QLatin1String("importar"))
    return tolmo::cli::ImportIssuedInvoicesCommand(ws, company->folder, company->number, rest[2]);
  if (const int vat = tolmo::cli::VatCommand(ws, company->program_folder, company->number, company->folder, rest); vat >= 0)
    return vat;
#endif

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
        const auto d = journal::ParseCsvDate(value);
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
