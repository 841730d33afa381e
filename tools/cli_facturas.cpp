#include "cli_facturas.h"

#include <QDir>
#include <QFile>
#include <cstdio>

#include "invoicing/issued_invoice_csv.h"

namespace tolmo::cli {

int ImportIssuedInvoicesCommand(core::Workspace& ws, const QString& folder, int company, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("No se puede leer el fichero %1").arg(QDir::toNativeSeparators(path)).toLocal8Bit().constData());
    return 2;
  }
  std::vector<invoicing::CsvInvoice> invoices;
  QString error;
  if (!invoicing::ReadIssuedInvoiceCsv(file.readAll(), &invoices, &error)) {
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("El fichero %1 %2").arg(QDir::toNativeSeparators(path), error).toLocal8Bit().constData());
    return 2;
  }
  const invoicing::InvoiceImportResult r = invoicing::ImportIssuedInvoices(ws, folder, company, invoices);
  for (const QString& m : r.refusals) std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData());
  std::printf("%s\n", QStringLiteral("Facturas grabadas: %1").arg(r.written).toUtf8().constData());
  return r.refusals.isEmpty() ? 0 : 1;
}

}  // namespace tolmo::cli
