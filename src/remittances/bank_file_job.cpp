#include "remittances/bank_file_job.h"

#include <QDir>
#include <QSaveFile>
#include <algorithm>

#include "remittances/remittance_text.h"

namespace tolmo::remittances {

namespace {}  // namespace

QStringList BankFileFormatCaptions() {
  return {F("NORMA-19 Recibos domiciliados a la vista"), F("NORMA-32 Recibos domiciliados al vencimiento"),
          F("NORMA-58 Descuento de recibos domiciliados"), F("NORMA-34-1 Cheques y transferencias"),
          F("SEPA XML 2019 (pain.008.001.08 adeudos / pain.001.001.09 transferencias)"),
          F("SEPA XML 2009 (pain.008.001.02 adeudos / pain.001.001.03 transferencias)")};
}

BankFileFormat ProposedFormat(int kind) {
  if (kind == 3 || kind == 4) return BankFileFormat::kN32;
  if (IsPaymentKind(kind)) return BankFileFormat::kN34;
  return BankFileFormat::kN19;
}

QString BankFileName(BankFileFormat format) {
  switch (format) {
    case BankFileFormat::kN19: return F("Rem_n19.txt");
    case BankFileFormat::kN32: return F("Rem_n32.txt");
    case BankFileFormat::kN58: return F("Rem_n58.txt");
    case BankFileFormat::kN34: return F("Rem_n34.txt");
    case BankFileFormat::kSepa: return F("Rem_sepa.xml");
    case BankFileFormat::kSepa2009: return F("Rem_sepa2009.xml");
  }
  return F("Rem_n19.txt");
}

QString WithBankFileName(const QString& path, BankFileFormat format) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.left(cut + 1) + BankFileName(format);
}

QString DefaultBankFilePath(const QString& program_folder) {
  return QDir::toNativeSeparators(QDir(program_folder.trimmed()).filePath(BankFileName(BankFileFormat::kN19)));
}

QString BankFileClipboardTitle(int number, int kind) { return F("Remesa ") + RemittanceName(number, kind); }

QString SepaMandateNote() {
  return F("SEPA: las remesas de cobro salen como adeudos directos CORE y las de pago como transferencias. "
           "Como mandato se usa el código de cuenta del cliente y como fecha de firma la de su primera factura "
           "del ejercicio.");
}

BankFileOutcome WriteBankFile(core::Workspace& ws, const BankFileSource& source, const BankFileRequest& request) {
  BankFileOutcome out;
  QString error;
  const auto data = LoadBankFileData(ws, source, request.kind, request.number, request.order, &error);
  if (!data) {
    out.message = error;
    return out;
  }
  out.total = data->total();
  if (request.format == BankFileFormat::kSepa || request.format == BankFileFormat::kSepa2009) {
    const SepaFile sepa = BuildSepaFile(
        *data, request.format == BankFileFormat::kSepa2009 ? SepaVersion::k2009 : SepaVersion::k2019, request.sepa);
    if (!sepa.ok()) {
      out.message = F("No se ha grabado el fichero. Corrija estos datos:\n") + sepa.problems.join(QLatin1Char('\n'));
      return out;
    }
    out.bytes = sepa.xml;
    out.records = static_cast<int>(data->lines.size());
  } else {
    out.bytes = FlatBankFile(*data, request.format);
    out.records = static_cast<int>(out.bytes.count("\r\n"));
  }
  QSaveFile file(request.path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out.bytes) != out.bytes.size() || !file.commit()) {
    out.message = F("No se puede escribir el fichero ") + QDir::toNativeSeparators(request.path);
    out.bytes.clear();
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace tolmo::remittances
