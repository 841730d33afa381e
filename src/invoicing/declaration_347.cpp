/*
 * Totals the issued and received invoices of a date range per party for form 347, and renders the
 * result as the two output texts. RECLDEC_CALCULAR walks each fiscal year the range touches
 * through the company registry. It feeds every in-range invoice into an Accumulator, which finds
 * or creates the party and fills its address from CUENTAS. It then drops parties below the
 * threshold and sorts the rest by a collated key built like the tables' index keys.
 * Declaration347Columns and Declaration347Aeat only format that list, through Bytes. DeclarantOf
 * reads the declarant's tax id and name from EMPRESA on its own.
 */
#include "invoicing/declaration_347.h"

#include <QDir>
#include <algorithm>

#include "core/company_registry.h"
#include "invoicing/invoice_shared.h"
#include "invoicing/invoice_terms.h"
#include "reports/amount_format.h"
#include "storage/collation.h"
#include "storage/dbf.h"
#include "ui/tax_ids.h"

namespace tolmo::invoicing {

namespace {

using shared::FileThere;

// A code whose last five digits are zero, such as 43000000; Find splits such an account by name
// instead of pooling it.
bool IsGeneric(int64_t account) { return account % 100000 == 0; }

// Cuts to width, then pads with spaces, so the result always has exactly width characters: "ABC"
// at 5 gives "ABC  ", and "ABCDEFG" gives "ABCDE".
QString Fit(const QString& text, int width) { return text.left(width).leftJustified(width, QLatin1Char(' ')); }

QByteArray Bytes(const QString& text) {
  // Every text here comes from the tables, so it fits the code page; a
  // character that does not is written as "?", never as broken bytes.
  QString bad;
  if (auto b = core::FieldFromText(text, &bad)) return QByteArray::fromStdString(*b);
  // Reached only when the whole text failed to convert: each character is tried alone, the failing
  // ones are replaced, and the cleaned text is converted again (empty if even that fails).
  QString clean;
  for (QChar c : text) clean += core::FieldFromText(QString(c)) ? c : QLatin1Char('?');
  return QByteArray::fromStdString(core::FieldFromText(clean).value_or(std::string()));
}

// Parties are kept in order of first appearance. Find returns a reference into the vector, so the
// caller must be done with it before the next Find, because push_back may move the elements.
struct Accumulator {
  std::vector<Party347> parties;
  core::Table* accounts = nullptr;  // the current company's CUENTAS, tag 1

  Party347& Find(int64_t account, const QString& name) {
    const bool generic = IsGeneric(account);
    for (Party347& p : parties)
      if (p.account == account && (!generic || p.name.trimmed() == name.trimmed())) return p;
    Party347 p;
    p.account = account;
    p.name = name;
    // When CUENTAS did not open, or the account is not in it, the party keeps blank address
    // fields.
    if (accounts != nullptr && accounts->Seek(account)) {
      p.address = accounts->Text(QStringLiteral("DIRCTA"));
      p.postal_code = accounts->Text(QStringLiteral("CODPOS"));
      p.town = accounts->Text(QStringLiteral("POBCTA"));
      p.province = accounts->Text(QStringLiteral("PROCTA"));
      p.tax_id = accounts->Text(QStringLiteral("CIF"));
      p.phone = accounts->Text(QStringLiteral("TEL1"));
      p.fax = accounts->Text(QStringLiteral("FAX1"));
    }
    parties.push_back(p);
    return parties.back();
  }
};

// Amount in cents, zero-filled to 15 digits.
QString Cents(const Amount& a) {
  // Rounded to cents and scaled down from millionths: 1234.56 is 1234560000 millionths, divided by
  // 10000 gives 123456, written as 000000000123456.
  const int64_t cents = a.Rounded(2).millionths() / 10000;
  const QString digits = QString::number(cents < 0 ? -cents : cents).rightJustified(15, QLatin1Char('0'));
  // A negative amount keeps the 15-character width by giving the leftmost digit to the sign:
  // -12.34 gives "-" followed by 14 digits ending in 1234.
  return cents < 0 ? QLatin1Char('-') + digits.right(14) : digits;
}

QString TaxId9(const QString& id) {
  return ui::DNI_LET(id, 1).left(9).leftJustified(9, QLatin1Char(' '));
}

}  // namespace

std::vector<Party347> RECLDEC_CALCULAR(core::Workspace& ws, const Declaration347Source& source,
                                       const Declaration347Options& o) {
  Accumulator acc;
  acc.accounts = ws.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QStringLiteral("D347_CUENTAS"),
                             QStringLiteral("shared"), source.company_folder, 1);
  auto in_range = [&](const QDate& d) { return d.isValid() && d >= o.from && d <= o.to; };

  struct Pass {
    bool issued;
    const char* table;
    const char* date;
    const char* account;
    const char* name;
  };
  std::vector<Pass> passes;
  // Received invoices are read before issued ones, so a party that appears in both is created, and
  // named, by its first received invoice.
  if (o.kind != Declaration347Kind::kSales) passes.push_back({false, "FACREB", "FREG", "CODIGO", "NOMCTA"});
  if (o.kind != Declaration347Kind::kPurchases) passes.push_back({true, "FAC92", "FFAC", "CODCTA", "CLIENTE"});
  for (const Pass& pass : passes) {
    // Each calendar year from the first to the last of the range is looked up as a fiscal year;
    // rows are still filtered by their own date.
    for (int year = o.from.year(); year <= o.to.year(); ++year) {
      const QString folder = core::EMPRUTANY(ws, source.program_folder, source.company, year);
      if (folder.trimmed().isEmpty()) continue;
      const QString table = QString::fromLatin1(pass.table);
      if (!FileThere(folder, table + QStringLiteral(".DBF"))) continue;
      const QString alias = QStringLiteral("D347_%1_%2").arg(table).arg(year);
      core::Table* t = ws.ABRIRDBF(table, QStringLiteral("SIN_INDICE"), alias, QStringLiteral("shared"), folder);
      if (t == nullptr) continue;
      for (t->GoTop(); !t->eof(); t->Skip()) {
        if (!in_range(t->Date(QString::fromLatin1(pass.date)))) continue;
        Party347& p = acc.Find(t->Integer(QString::fromLatin1(pass.account)), t->Text(QString::fromLatin1(pass.name)));
        Amount amount = t->Number(QStringLiteral("TFAC"));
        if (pass.issued) {
          p.sales += amount;
        } else {
          const Amount withholding = t->Number(QStringLiteral("IMPRET"));
          if (o.add_withholding) amount += withholding;
          p.purchases += amount;
          p.withholding_mark = o.add_withholding && !withholding.IsZero();
        }
        p.volume += amount;
      }
      ws.Close(alias);
    }
  }
  ws.Close(QStringLiteral("D347_CUENTAS"));

  std::vector<Party347> out;
  for (Party347& p : acc.parties)
    if (p.volume >= o.threshold) out.push_back(std::move(p));
  // The index keys: the code as 8 characters + the name, or the other way
  // round, compared as the tables' indexes compare them.
  auto key = [&](const Party347& p) {
    const QString code = QString::number(p.account).rightJustified(8, QLatin1Char(' '));
    const QString name = Fit(p.name, 40);
    return Bytes(o.order_by_name ? name + code : code + name).toStdString();
  };
  // The sort is stable, so parties whose keys are equal (for example names that agree in their
  // first 40 characters) keep their first-appearance order.
  std::stable_sort(out.begin(), out.end(), [&](const Party347& a, const Party347& b) {
    return storage::CompareCollated(key(a), key(b)) < 0;
  });
  return out;
}

QByteArray Declaration347Columns(const std::vector<Party347>& parties, const QString& s, int fiscal_year) {
  const int dec = MDA_DEC(fiscal_year);
  QString text = QStringLiteral("CUENTA  ") + s + Fit(QStringLiteral("DESCRIPCION"), 30) + s +
                 Fit(QStringLiteral("DIRECCION"), 30) + s + QStringLiteral("CP   ") + s +
                 Fit(QStringLiteral("POBLACION"), 30) + s + Fit(QStringLiteral("PROVINCIA"), 30) + s +
                 Fit(QStringLiteral("CIF/NIF"), 15) + s + Fit(QStringLiteral("TELEFONO"), 15) + s +
                 Fit(QStringLiteral("FAX"), 15) + s + QStringLiteral("IMPORTE").rightJustified(12, QLatin1Char(' ')) +
                 s + QStringLiteral("AÑO").rightJustified(4, QLatin1Char(' ')) + s + QStringLiteral("RET.") + s +
                 QStringLiteral("DOC.").rightJustified(6, QLatin1Char(' '));
  for (const Party347& p : parties) {
    // CR LF goes before each party, so the text ends without a line break, and an empty list gives
    // the heading alone.
    text += QStringLiteral("\r\n");
    text += Fit(QString::number(p.account), 8) + s + Fit(p.name, 30) + s + Fit(p.address, 30) + s +
            Fit(p.postal_code, 5) + s + Fit(p.town, 30) + s + Fit(p.province, 30) + s + Fit(p.tax_id, 15) + s +
            Fit(p.phone, 15) + s + Fit(p.fax, 15) + s + reports::MIL(p.volume, 12, dec) + s +
            QString::number(fiscal_year).rightJustified(4, QLatin1Char(' ')) + s +
            (p.withholding_mark ? QStringLiteral("RET.") : QStringLiteral("    ")) + s +
            (!p.purchases.IsZero() ? QStringLiteral("COMPRA") : QStringLiteral("VENTA "));
  }
  return Bytes(text);
}

QByteArray Declaration347Aeat(const std::vector<Party347>& parties, int year, const QString& company_tax_id,
                              const QString& company_name) {
  const QString y = QString::number(year).rightJustified(4, QLatin1Char('0')).right(4);
  const QString declarant = TaxId9(company_tax_id);
  Amount total;
  for (const Party347& p : parties) total += p.volume;
  auto blanks = [](int n) { return QString(n, QLatin1Char(' ')); };
  auto zeros = [](int n) { return QString(n, QLatin1Char('0')); };
  QString out;
  // The widths add up to 250: 4+4+9+40+1+9+40+12+1+2+13+9+15, then blanks of 9+15+54+13. The party
  // count and the sum of all volumes are written zero-padded.
  QString head = QStringLiteral("1347") + y + declarant + Fit(company_name, 40) + QStringLiteral("D") + zeros(9) +
                 blanks(40) + zeros(12) + QStringLiteral("1") + blanks(2) + zeros(13) +
                 QString::number(parties.size()).rightJustified(9, QLatin1Char('0')) + Cents(total) + blanks(9) +
                 blanks(15) + blanks(54) + blanks(13);
  out += head + QStringLiteral("\r\n");
  for (const Party347& p : parties) {
    // Also 250 wide: 4+4+9+9+9+40+1+2+3+1+15+1+1+151. Only the first two characters of the postal
    // code are written; A is written when the party has purchases, B otherwise.
    QString r = QStringLiteral("2347") + y + declarant + TaxId9(p.tax_id) + blanks(9) + Fit(p.name, 40) +
                QStringLiteral("D") + Fit(p.postal_code, 2) + QStringLiteral("000") +
                (!p.purchases.IsZero() ? QStringLiteral("A") : QStringLiteral("B")) + Cents(p.volume) + blanks(1) +
                blanks(1) + blanks(151);
    out += r + QStringLiteral("\r\n");
  }
  return Bytes(out);
}

Company347 DeclarantOf(core::Workspace& ws, const QString& program_folder, int company) {
  Company347 c;
  core::Table* t = ws.ABRIRDBF(QStringLiteral("EMPRESA"), QString(), QStringLiteral("D347_EMPRESA"),
                               QStringLiteral("shared"), program_folder, 1);
  if (t == nullptr) return c;
  // The company number is sought on tag 1. An unmatched company leaves both fields blank; when the
  // table fails to open, the result is blank and nothing is closed.
  if (t->Seek(static_cast<int64_t>(company))) {
    c.tax_id = t->Text(QStringLiteral("CIF"));
    c.name = t->Text(QStringLiteral("EMP"));
  }
  ws.Close(QStringLiteral("D347_EMPRESA"));
  return c;
}

}  // namespace tolmo::invoicing
