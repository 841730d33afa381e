#include "cli_iva.h"

#include <QSaveFile>
#include <QMap>
#include <cstdio>
#include <optional>

#include "invoicing/declaration_347.h"
#include "invoicing/invoice_terms.h"
#include "invoicing/vat_books.h"
#include "invoicing/vat_summary.h"
#include "reports/print_services.h"
#include "ui/dialogs.h"

namespace tolmo::cli {

namespace {

using core::Amount;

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
    "  quelvora-cli --carpeta PROGRAMA --empresa N resumen-iva --desde dd-mm-aaaa --hasta dd-mm-aaaa"
    " [--formato texto|csv]\n"
    "  quelvora-cli --carpeta PROGRAMA --empresa N libro-iva emitidas|recibidas --desde dd-mm-aaaa"
    " --hasta dd-mm-aaaa [--regimen N] [--formato csv|pdf|xlsx|ods] [--salida CARPETA]\n"
    "  quelvora-cli --carpeta PROGRAMA --empresa N modelo-347 --ejercicio AAAA --importe-minimo N"
    " [--salida MOD_347.TXT] [--formato aeat|columnas] [--separador S]";

int Usage(const QString& problem) {
  if (!problem.isEmpty()) Err(problem);
  Err(QString::fromLatin1(kUsage));
  return 2;
}

std::optional<QDate> ParseDate(const QString& text) {
  const QDate d = QDate::fromString(text, QStringLiteral("dd-MM-yyyy"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

// Options "--name value" after the command word; nullopt on a repeated,
// unknown or valueless option (the message already given).
std::optional<QMap<QString, QString>> Options(const QStringList& args, const QStringList& known) {
  QMap<QString, QString> out;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (!known.contains(a)) {
      Usage(QStringLiteral("Opcion desconocida: ") + a);
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      Usage(QStringLiteral("Falta el valor de ") + a);
      return std::nullopt;
    }
    out[a] = args.at(++i);
  }
  return out;
}

// The fiscal year of company-year `company` (0 when the registry lacks it).
int FiscalYear(core::Workspace& ws, const QString& program_folder, int company) {
  core::Table* t = ws.ABRIRDBF(QStringLiteral("EMPRESA"), QString(), QStringLiteral("CLI_EMPRESA"),
                               QStringLiteral("shared"), program_folder, 1);
  int year = 0;
  if (t != nullptr && t->Seek(static_cast<int64_t>(company))) year = static_cast<int>(t->Integer(QStringLiteral("EJERCICIO")));
  ws.Close(QStringLiteral("CLI_EMPRESA"));
  return year;
}

QString Csv(const Amount& a) { return QString::fromStdString(a.ToString(2)); }

int Summary(core::Workspace& ws, const QString& program_folder, int company, const QString& folder,
            const QStringList& args) {
  const auto o = Options(args, {QStringLiteral("--desde"), QStringLiteral("--hasta"), QStringLiteral("--formato")});
  if (!o) return 2;
  const auto from = ParseDate(o->value(QStringLiteral("--desde")));
  const auto to = ParseDate(o->value(QStringLiteral("--hasta")));
  if (!from || !to) return Usage(QStringLiteral("Faltan --desde y --hasta (dd-mm-aaaa)"));
  const QString format = o->value(QStringLiteral("--formato"), QStringLiteral("texto"));
  if (format != QLatin1String("texto") && format != QLatin1String("csv"))
    return Usage(QStringLiteral("--formato debe ser texto o csv"));
  QString error;
  const auto rows = invoicing::IVALRES_CALCULAR(ws, *from, *to, folder, nullptr, &error);
  if (!error.isEmpty()) Err(error);
  if (rows.empty()) {
    Err(QStringLiteral("No hay datos en los parametros introducidos"));
    return 1;
  }
  if (format == QLatin1String("csv")) {
    Out(QStringLiteral("Tipo Fac.,Regimen,Tipo Iva,Base Imp.,Cuota,IVA"));
    for (const auto& r : rows)
      Out(QStringList{r.TypeText(), QString::number(r.regime), Csv(r.rate), Csv(r.base), Csv(r.amount), r.KindText()}
              .join(QLatin1Char(',')));
    return 0;
  }
  int year = FiscalYear(ws, program_folder, company);
  if (year == 0) year = to->year();
  for (const QString& line : invoicing::IvaSummaryText(rows, *from, *to, year)) Out(line);
  return 0;
}

int Declaration(core::Workspace& ws, const QString& program_folder, int company, const QString& folder,
                const QStringList& args) {
  const auto o = Options(args, {QStringLiteral("--ejercicio"), QStringLiteral("--importe-minimo"),
                                QStringLiteral("--salida"), QStringLiteral("--formato"), QStringLiteral("--separador")});
  if (!o) return 2;
  bool ok = false;
  const int year = o->value(QStringLiteral("--ejercicio")).toInt(&ok);
  if (!ok || year < 1900 || year > 9999) return Usage(QStringLiteral("--ejercicio debe ser un año de cuatro cifras"));
  const auto threshold = core::AmountFromText(o->value(QStringLiteral("--importe-minimo"), QStringLiteral("0")));
  if (!threshold || threshold->IsNegative()) return Usage(QStringLiteral("--importe-minimo debe ser un importe"));
  const QString format = o->value(QStringLiteral("--formato"), QStringLiteral("aeat"));
  if (format != QLatin1String("aeat") && format != QLatin1String("columnas"))
    return Usage(QStringLiteral("--formato debe ser aeat o columnas"));
  const QString separator = o->value(QStringLiteral("--separador"), QStringLiteral("#"));
  const QString path = o->value(QStringLiteral("--salida"), QStringLiteral("MOD_347.TXT"));

  invoicing::Declaration347Options options;
  options.from = QDate(year, 1, 1);
  options.to = QDate(year, 12, 31);
  options.threshold = *threshold;
  const auto parties = invoicing::RECLDEC_CALCULAR(ws, {program_folder, company, folder}, options);
  if (parties.empty()) {
    Err(QStringLiteral("No hay datos en las fechas introducidas"));
    return 1;
  }
  QByteArray bytes;
  if (format == QLatin1String("aeat")) {
    const invoicing::Company347 declarant = invoicing::DeclarantOf(ws, program_folder, company);
    bytes = invoicing::Declaration347Aeat(parties, year, declarant.tax_id, declarant.name);
  } else {
    int fiscal_year = FiscalYear(ws, program_folder, company);
    if (fiscal_year == 0) fiscal_year = year;
    bytes = invoicing::Declaration347Columns(parties, separator, fiscal_year);
  }
  // Written whole or not at all: a failed run leaves the previous file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    Err(QStringLiteral("No se puede escribir %1").arg(path));
    return 2;
  }
  Out(QStringLiteral("%1: %2 declarados").arg(path).arg(parties.size()));
  return 0;
}

// Without a screen: messages go to the error output, questions get "no",
// and the files the listing writes are only noted, never opened.
class ConsoleServices : public ui::DialogService, public reports::PrintServices {
 public:
  QStringList written;
  void Message(ui::MessageKind, const QString& text, const QString&) override { Err(text); }
  bool Question(const QString& text, const QString&, bool) override {
    Err(text);
    return false;
  }
  int ThreeButtons(const QString&, const QStringList&, const QString&, const QString&, const QString&) override {
    return 0;
  }
  std::optional<QString> InputText(const QString&, const QString&, const QString&) override { return std::nullopt; }
  std::optional<int> ChooseItem(const QString&, const QString&, const QStringList&, int) override {
    return std::nullopt;
  }
  QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
  QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
  QString FolderName(const QString&, const QString&) override { return {}; }
  void ShowWait(const QString&) override {}
  void HideWait() override {}
  bool OpenFile(const QString& path) override {
    written << path;
    return true;
  }
};

int Book(core::Workspace& ws, const QString& program_folder, int company, const QString& folder,
         const QStringList& args) {
  if (args.size() < 2 || (args[1] != QLatin1String("emitidas") && args[1] != QLatin1String("recibidas")))
    return Usage(QStringLiteral("libro-iva necesita emitidas o recibidas"));
  const auto o = Options(args.mid(1), {QStringLiteral("--desde"), QStringLiteral("--hasta"), QStringLiteral("--regimen"),
                                       QStringLiteral("--formato"), QStringLiteral("--salida")});
  if (!o) return 2;
  invoicing::VatBookRequest request;
  request.issued = args[1] == QLatin1String("emitidas");
  const auto from = ParseDate(o->value(QStringLiteral("--desde")));
  const auto to = ParseDate(o->value(QStringLiteral("--hasta")));
  if (!from || !to) return Usage(QStringLiteral("Faltan --desde y --hasta (dd-mm-aaaa)"));
  request.from = *from;
  request.to = *to;
  if (o->contains(QStringLiteral("--regimen"))) {
    bool ok = false;
    request.regime = o->value(QStringLiteral("--regimen")).toInt(&ok);
    if (!ok || request.regime < 0 || request.regime > (request.issued ? 4 : 5))
      return Usage(QStringLiteral("--regimen no es un regimen de IVA"));
  }
  const QMap<QString, QString> kinds = {{QStringLiteral("csv"), QStringLiteral("CSVPrint")},
                                        {QStringLiteral("pdf"), QStringLiteral("PDFPrint")},
                                        {QStringLiteral("xlsx"), QStringLiteral("ExcelPrint")},
                                        {QStringLiteral("ods"), QStringLiteral("CalcPrint")}};
  const QString format = o->value(QStringLiteral("--formato"), QStringLiteral("csv"));
  if (!kinds.contains(format)) return Usage(QStringLiteral("--formato debe ser csv, pdf, xlsx u ods"));
  const invoicing::VatBook book = invoicing::BuildVatBook(ws, request, folder);
  if (book.records.empty()) {
    Err(QStringLiteral("No hay datos en las fechas introducidas"));
    return 1;
  }
  ConsoleServices console;
  ui::ScopedDialogs dialogs(console);
  reports::InstallPrintServices(&console);
  auto p = reports::TPRINT(kinds.value(format));
  p->output_folder = o->value(QStringLiteral("--salida"), QStringLiteral("."));
  p->init();
  p->setunits(QStringLiteral("MM"), 4);
  // "Preview" is what hands the written file over (here: notes its name).
  p->selprinter(false, true, false, 9);
  int status = 2;
  if (!p->lprerror) {
    invoicing::VatBookPrint print;
    print.today = QDate::currentDate();
    print.fiscal_year = FiscalYear(ws, program_folder, company);
    if (print.fiscal_year == 0) print.fiscal_year = request.to.year();
    invoicing::PrintVatBook(*p, book, request, print);
    status = 0;
  }
  p->release();
  reports::InstallPrintServices(nullptr);
  for (const QString& f : console.written) Out(f);
  return console.written.isEmpty() ? 2 : status;
}

}  // namespace

int VatCommand(core::Workspace& ws, const QString& program_folder, int company, const QString& folder,
               const QStringList& args) {
  if (args.isEmpty()) return -1;
  if (args[0] == QLatin1String("resumen-iva")) return Summary(ws, program_folder, company, folder, args);
  if (args[0] == QLatin1String("libro-iva")) return Book(ws, program_folder, company, folder, args);
  if (args[0] == QLatin1String("modelo-347")) return Declaration(ws, program_folder, company, folder, args);
  return -1;
}

}  // namespace tolmo::cli
