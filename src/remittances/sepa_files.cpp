#include "remittances/sepa_files.h"

#include <QXmlStreamWriter>
#include <map>

#include "remittances/bank_ids.h"
#include "remittances/remittance_text.h"

namespace tolmo::remittances {

namespace {

QString Iso(const QDate& d) { return d.toString(F("yyyy-MM-dd")); }
QString Decimal2(const core::Amount& a) { return QString::fromStdString(a.Rounded(2).ToString(2)); }

// An identifier (message, payment, end-to-end, mandate): letters, digits
// and "-" only, cut to 35.
QString SepaId(const QString& text) {
  QString out;
  for (QChar c : SepaText(text, 200))
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
      out += c;
  return out.left(35);
}

QString LineLabel(const RemittanceLine& l) { return QString::number(l.account) + F(" ") + l.name.trimmed(); }

// The remittance text of a line.
QString Remittance(const BankFileLine& b) {
  if (!b.concepts.isEmpty()) return SepaText(b.concepts.join(F(" ")), 140);
  return SepaText(b.first_concept.isEmpty() ? F("Factura ") + b.line.reference : b.first_concept, 140);
}

class Writer {
 public:
  Writer(QByteArray* out, SepaVersion v) : x_(out), v_(v) { x_.setAutoFormatting(true); }
  QXmlStreamWriter& x() { return x_; }
  void El(const QString& name, const QString& text) { x_.writeTextElement(name, text); }
  void Open(const QString& name) { x_.writeStartElement(name); }
  void Close() { x_.writeEndElement(); }
  // FinInstnId with the BIC, or "NOTPROVIDED" where the version allows it.
  void Agent(const QString& name, const QString& bic) {
    Open(name);
    Open(F("FinInstnId"));
    if (!bic.isEmpty()) {
      El(v_ == SepaVersion::k2009 ? F("BIC") : F("BICFI"), bic);
    } else {
      Open(F("Othr"));
      El(F("Id"), F("NOTPROVIDED"));
      Close();
    }
    Close();
    Close();
  }
  void Account(const QString& name, const QString& iban) {
    Open(name);
    Open(F("Id"));
    El(F("IBAN"), iban);
    Close();
    Close();
  }
  void Party(const QString& name, const QString& nm) {
    Open(name);
    El(F("Nm"), nm);
    Close();
  }

 private:
  QXmlStreamWriter x_;
  SepaVersion v_;
};

}  // namespace

QString SepaSchema(int kind, SepaVersion version) {
  if (IsPaymentKind(kind)) return version == SepaVersion::k2009 ? F("pain.001.001.03") : F("pain.001.001.09");
  return version == SepaVersion::k2009 ? F("pain.008.001.02") : F("pain.008.001.08");
}

SepaFile BuildSepaFile(const BankFileData& d, SepaVersion version, const SepaOptions& options) {
  SepaFile f;
  const bool debit = !IsPaymentKind(d.kind);
  f.schema = SepaSchema(d.kind, version);

  // Everything is checked first.
  const QString company = SepaText(d.company_name, 70);
  if (company.isEmpty()) f.problems << F("La empresa no tiene nombre");
  const QString creditor_id = CreditorIdentifier(d.company_tax_id, d.suffix);
  if (creditor_id.isEmpty()) f.problems << F("La empresa no tiene CIF");
  const IbanResult own = IbanFromAccount(d.bank_account);
  if (!own.ok())
    f.problems << F("Banco ") + QString::number(d.bank) + F(": la cuenta \"") + d.bank_account.trimmed() +
                      F("\" no da un IBAN válido (") + own.error + F(")");
  const QString bic = options.bic.trimmed().toUpper();
  if (bic.isEmpty() && version == SepaVersion::k2009)
    f.problems << F("Falta el BIC del banco de la remesa (la versión 2009 lo exige)");
  else if (!bic.isEmpty() && !BicIsValid(bic))
    f.problems << F("El BIC \"") + bic + F("\" no es válido");
  if (d.lines.empty()) f.problems << F("La remesa no tiene líneas");
  std::vector<QString> ibans;
  const core::Amount max = *core::Amount::Parse("999999999.99");
  for (const BankFileLine& b : d.lines) {
    const IbanResult r = IbanFromAccount(b.line.bank_account);
    ibans.push_back(r.iban);
    if (!r.ok())
      f.problems << LineLabel(b.line) + F(": la cuenta \"") + b.line.bank_account.trimmed() +
                        F("\" no da un IBAN válido (") + r.error + F(")");
    const core::Amount a = b.line.amount.Rounded(2);
    if (a.IsNegative() || a.IsZero() || a > max)
      f.problems << LineLabel(b.line) + F(": importe no válido (") + Decimal2(b.line.amount) + F(")");
    if (SepaText(b.line.name, 70).isEmpty()) f.problems << LineLabel(b.line) + F(": sin nombre");
  }
  if (!f.problems.isEmpty()) return f;

  const QDateTime created = options.created.isValid() ? options.created : QDateTime::currentDateTime();
  f.message_id = SepaId(F("REM-") + REM_NOM1(d.kind) + QString::number(d.number) + F("-") +
                        created.toString(F("yyyyMMddHHmmss")));
  core::Amount total;
  for (const BankFileLine& b : d.lines) total += b.line.amount.Rounded(2);
  const QString count = QString::number(d.lines.size());

  // Payment blocks: direct debits by collection date, transfers in one.
  std::map<QDate, std::vector<size_t>> blocks;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    QDate when = debit ? d.lines[i].line.due : d.date;
    if (!when.isValid()) when = d.date;
    blocks[when].push_back(i);
  }

  Writer w(&f.xml, version);
  QXmlStreamWriter& x = w.x();
  x.writeStartDocument();
  x.writeDefaultNamespace(F("urn:iso:std:iso:20022:tech:xsd:") + f.schema);
  w.Open(F("Document"));
  w.Open(debit ? F("CstmrDrctDbtInitn") : F("CstmrCdtTrfInitn"));
  w.Open(F("GrpHdr"));
  w.El(F("MsgId"), f.message_id);
  w.El(F("CreDtTm"), created.toString(F("yyyy-MM-ddTHH:mm:ss")));
  w.El(F("NbOfTxs"), count);
  w.El(F("CtrlSum"), Decimal2(total));
  w.Open(F("InitgPty"));
  w.El(F("Nm"), company);
  w.Open(F("Id"));
  w.Open(F("OrgId"));
  w.Open(F("Othr"));
  w.El(F("Id"), debit ? creditor_id : d.nif().toUpper() + d.suffix);
  w.Close();
  w.Close();
  w.Close();
  w.Close();  // InitgPty
  w.Close();  // GrpHdr

  int block_number = 0;
  for (const auto& [when, indexes] : blocks) {
    core::Amount sum;
    for (size_t i : indexes) sum += d.lines[i].line.amount.Rounded(2);
    w.Open(F("PmtInf"));
    w.El(F("PmtInfId"), SepaId(f.message_id + F("-") + QString::number(++block_number)));
    w.El(F("PmtMtd"), debit ? F("DD") : F("TRF"));
    w.El(F("NbOfTxs"), QString::number(indexes.size()));
    w.El(F("CtrlSum"), Decimal2(sum));
    w.Open(F("PmtTpInf"));
    w.Open(F("SvcLvl"));
    w.El(F("Cd"), F("SEPA"));
    w.Close();
    if (debit) {
      w.Open(F("LclInstrm"));
      w.El(F("Cd"), F("CORE"));
      w.Close();
      w.El(F("SeqTp"), F("RCUR"));
    }
    w.Close();  // PmtTpInf
    if (debit) {
      w.El(F("ReqdColltnDt"), Iso(when));
      w.Party(F("Cdtr"), company);
      w.Account(F("CdtrAcct"), own.iban);
      w.Agent(F("CdtrAgt"), bic);
      w.El(F("ChrgBr"), F("SLEV"));
      w.Open(F("CdtrSchmeId"));
      w.Open(F("Id"));
      w.Open(F("PrvtId"));
      w.Open(F("Othr"));
      w.El(F("Id"), creditor_id);
      w.Open(F("SchmeNm"));
      w.El(F("Prtry"), F("SEPA"));
      w.Close();
      w.Close();
      w.Close();
      w.Close();
      w.Close();  // CdtrSchmeId
    } else {
      if (version == SepaVersion::k2009) {
        w.El(F("ReqdExctnDt"), Iso(when));
      } else {
        w.Open(F("ReqdExctnDt"));
        w.El(F("Dt"), Iso(when));
        w.Close();
      }
      w.Party(F("Dbtr"), company);
      w.Account(F("DbtrAcct"), own.iban);
      w.Agent(F("DbtrAgt"), bic);
      w.El(F("ChrgBr"), F("SLEV"));
    }
    for (size_t i : indexes) {
      const BankFileLine& b = d.lines[i];
      const QString amount = Decimal2(b.line.amount);
      const QString end_to_end = SepaId(REM_NOM1(d.kind) + QString::number(d.number) + F("-") +
                                        QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')) + F("-") +
                                        QString::number(b.line.account));
      w.Open(debit ? F("DrctDbtTxInf") : F("CdtTrfTxInf"));
      w.Open(F("PmtId"));
      w.El(F("EndToEndId"), end_to_end);
      w.Close();
      if (debit) {
        x.writeStartElement(F("InstdAmt"));
        x.writeAttribute(F("Ccy"), F("EUR"));
        x.writeCharacters(amount);
        w.Close();
        w.Open(F("DrctDbtTx"));
        w.Open(F("MndtRltdInf"));
        w.El(F("MndtId"), SepaId(QString::number(b.line.account)));
        w.El(F("DtOfSgntr"), Iso(b.first_invoice_date.isValid() ? b.first_invoice_date : d.date));
        w.Close();
        w.Close();
        w.Agent(F("DbtrAgt"), QString());
        w.Party(F("Dbtr"), SepaText(b.line.name, 70));
        w.Account(F("DbtrAcct"), ibans[i]);
      } else {
        w.Open(F("Amt"));
        x.writeStartElement(F("InstdAmt"));
        x.writeAttribute(F("Ccy"), F("EUR"));
        x.writeCharacters(amount);
        w.Close();
        w.Close();
        w.Party(F("Cdtr"), SepaText(b.line.name, 70));
        w.Account(F("CdtrAcct"), ibans[i]);
      }
      w.Open(F("RmtInf"));
      w.El(F("Ustrd"), Remittance(b));
      w.Close();
      w.Close();  // transaction
    }
    w.Close();  // PmtInf
  }
  w.Close();
  w.Close();
  x.writeEndDocument();
  return f;
}

}  // namespace tolmo::remittances
