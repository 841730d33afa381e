#include "invoicing/vat_summary.h"

#include <algorithm>

#include "invoicing/invoice_terms.h"
#include "reports/amount_format.h"
#include "ui/dates.h"

namespace tolmo::invoicing {

namespace {

const Amount kThousand = Amount::FromInt(1000);
const Amount kSurchargeOffset = Amount::FromInt(800);

Amount KeyOf(int regime, const Amount& rate, bool surcharge) {
  Amount key = Amount::FromInt(regime) * kThousand + rate;
  return surcharge ? key + kSurchargeOffset : key;
}

void AddRow(std::vector<VatSummaryRow>& rows, bool issued, int regime, const Amount& rate,
            bool surcharge, const Amount& base, const Amount& amount) {
  const Amount key = KeyOf(regime, rate, surcharge);
  for (VatSummaryRow& r : rows) {
    if (r.issued == issued && r.key == key) {
      r.base += base;
      r.amount += amount;
      return;
    }
  }
  VatSummaryRow r;
  r.key = key;
  r.regime = regime;
  r.rate = rate;
  r.base = base;
  r.amount = amount;
  r.surcharge = surcharge;
  r.issued = issued;
  rows.push_back(r);
}

QString Spaces(int n) { return QString(n, QLatin1Char(' ')); }

// An account number from a row's key: keys carry the rate, which may have
// decimals; the account takes it rounded.
int64_t AccountPlus(int64_t base, const Amount& value) {
  return base + value.Rounded(0).IntegerPart();
}

core::Table* OpenForReading(core::Workspace& ws, const QString& table, const QString& folder,
                            QString* error) {
  // An alias of our own without index: the summary walks the records in
  // file order and leaves alone whatever another window has open.
  core::Table* t = ws.ABRIRDBF(table, QStringLiteral("SIN_INDICE"), QStringLiteral("IVAR_") + table,
                               QStringLiteral("shared"),
                               folder.isEmpty() ? std::optional<QString>() : std::optional<QString>(folder));
  if (!t && error) {
    if (!error->isEmpty()) error->append(QLatin1Char('\n'));
    error->append(QStringLiteral("No se puede abrir %1").arg(table));
  }
  return t;
}

}  // namespace

QString VatSummaryRow::KindText() const {
  return surcharge ? QStringLiteral("REQ") : QStringLiteral("IVA");
}
QString VatSummaryRow::TypeText() const {
  return issued ? QStringLiteral("Emitidas") : QStringLiteral("Recibidas");
}

void AddVatInvoice(std::vector<VatSummaryRow>& rows, const VatInvoice& f) {
  const VatSummaryBand& b1 = f.bands[0];
  AddRow(rows, f.issued, f.regime, b1.rate, false, b1.base, b1.amount);
  if (!f.single_band) {
    for (int i = 1; i < 3; ++i) {
      const VatSummaryBand& b = f.bands[i];
      // An issued band counts by its VAT, a received one by its base: a
      // received 0 % band still shows its base.
      if (f.issued ? !b.amount.IsZero() : !b.base.IsZero())
        AddRow(rows, f.issued, f.regime, b.rate, false, b.base, b.amount);
    }
  }
  if (!f.surcharge_rate.IsZero()) {
    Amount base = b1.base;
    if (!f.issued) base = b1.base + f.bands[1].base + f.bands[2].base;
    AddRow(rows, f.issued, f.regime, f.surcharge_rate, true, base, f.surcharge_amount);
  }
  // An intra-community acquisition: the buyer owes the VAT it deducts.
  if (!f.issued && f.regime == 2) AddRow(rows, true, 2, b1.rate, false, b1.base, b1.amount);
}

void SortVatRows(std::vector<VatSummaryRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const VatSummaryRow& a, const VatSummaryRow& b) {
    if (a.issued != b.issued) return a.issued;
    return a.key < b.key;
  });
}

std::vector<VatSummaryRow> IVALRES_CALCULAR(core::Workspace& ws, const QDate& from, const QDate& to,
                                            const QString& folder, const VatProgress& progress,
                                            QString* error) {
  std::vector<VatSummaryRow> rows;
  auto in_range = [&](const QDate& d) { return d.isValid() && d >= from && d <= to; };

  if (core::Table* t = OpenForReading(ws, QStringLiteral("FAC92"), folder, error)) {
    const bool single = !t->FieldExists(QStringLiteral("BIMPT2"));
    const int total = static_cast<int>(t->RecordCount());
    int done = 0;
    for (t->GoTop(); !t->eof(); t->Skip()) {
      if (progress) progress(QStringLiteral("FAC92"), ++done, total);
      if (!in_range(t->Date(QStringLiteral("FFAC")))) continue;
      VatInvoice f;
      f.issued = true;
      f.single_band = single;
      f.regime = static_cast<int>(t->Integer(QStringLiteral("REGIMEN")));
      f.bands[0] = {t->Number("BIMP"), t->Number("IVA"), t->Number("IMPIVA")};
      if (!single) {
        f.bands[1] = {t->Number("BIMPT2"), t->Number("IVAT2"), t->Number("IMPIVAT2")};
        f.bands[2] = {t->Number("BIMPT3"), t->Number("IVAT3"), t->Number("IMPIVAT3")};
      }
      f.surcharge_rate = t->Number("REQ");
      f.surcharge_amount = t->Number("IMPREQ");
      AddVatInvoice(rows, f);
    }
    ws.Close(t->alias());
  }
  if (core::Table* t = OpenForReading(ws, QStringLiteral("FACREB"), folder, error)) {
    const int total = static_cast<int>(t->RecordCount());
    int done = 0;
    for (t->GoTop(); !t->eof(); t->Skip()) {
      if (progress) progress(QStringLiteral("FACREB"), ++done, total);
      if (!in_range(t->Date(QStringLiteral("FREG")))) continue;
      VatInvoice f;
      f.issued = false;
      f.regime = static_cast<int>(t->Integer(QStringLiteral("REGIMEN")));
      f.bands[0] = {t->Number("BIMP"), t->Number("IVA"), t->Number("CUOTA")};
      f.bands[1] = {t->Number("BIMPT2"), t->Number("IVAT2"), t->Number("CUOTAT2")};
      f.bands[2] = {t->Number("BIMPT3"), t->Number("IVAT3"), t->Number("CUOTAT3")};
      f.surcharge_rate = t->Number("REQ");
      f.surcharge_amount = t->Number("IMPREQ");
      AddVatInvoice(rows, f);
    }
    ws.Close(t->alias());
  }
  SortVatRows(rows);
  return rows;
}

DateRange QuarterDates(int year, int quarter) {
  quarter = std::clamp(quarter, 1, 4);
  const QDate from(year, (quarter - 1) * 3 + 1, 1);
  return {from, from.addMonths(3).addDays(-1)};
}

int DefaultQuarter(int year, const QDate& today) {
  if (today.year() != year) return 4;
  const int m = today.month();
  if (m <= 4) return 1;
  if (m <= 7) return 2;
  if (m <= 10) return 3;
  return 4;
}

VatTotals TotalsOf(const std::vector<VatSummaryRow>& rows) {
  VatTotals t;
  for (const VatSummaryRow& r : rows) (r.issued ? t.issued : t.received) += r.amount;
  return t;
}

QStringList IvaSummaryText(const std::vector<VatSummaryRow>& rows, const QDate& from,
                           const QDate& to, int year) {
  using reports::MIL;
  const int dec = MDA_DEC(year);
  const QString currency = MDA_NOM2(year);
  auto money = [&](const Amount& a) { return MIL(a, 12, dec); };
  QStringList out;
  out << Spaces(3) + QStringLiteral("Resumen de I.V.A.  del ") + ui::DIA(from, 10) +
             QStringLiteral(" al ") + ui::DIA(to, 10);
  out << QStringLiteral(" ");
  out << QStringLiteral("Tipo Fac. Regimen  Tipo Iva     Base Imp.         Cuota");
  out << QString(55, QLatin1Char('-'));
  Amount issued_total, received_total;
  int type = -1;  // -1 none yet, 1 issued, 0 received
  int regime = -1;
  for (const VatSummaryRow& r : rows) {
    const int row_type = r.issued ? 1 : 0;
    bool new_group = false;
    if (row_type != type) {
      if (r.issued) {
        out << QStringLiteral("Facturas Emitidas");
      } else {
        out << Spaces(10) + QStringLiteral("Total ") + currency +
                   QStringLiteral(" Facturas emitidas  ") + money(issued_total);
        out << QString();
        out << QStringLiteral("Facturas Recibidas");
      }
      type = row_type;
      new_group = true;
    }
    if (new_group || r.regime != regime) {
      out << Spaces(8) + MIL(Amount::FromInt(r.regime), 3, 0) + QLatin1Char('-') +
                 (r.issued ? REGIVAEMI(r.regime) : REGIVAREC(r.regime));
      regime = r.regime;
    }
    out << (r.surcharge ? Spaces(13) + QStringLiteral("Recargo ") : Spaces(8)) + MIL(r.rate, 5, 2) +
               QLatin1Char('%') + Spaces(2) + money(r.base) + Spaces(2) + money(r.amount);
    (r.issued ? issued_total : received_total) += r.amount;
  }
  const QString received_line =
      Spaces(10) + QStringLiteral("Total ") + currency + QStringLiteral(" Facturas Recibidas ") + money(received_total);
  out << received_line;
  out << QString();
  out << Spaces(10) + QStringLiteral("Total ") + currency + QStringLiteral(" Facturas Emitidas  ") + money(issued_total);
  out << received_line;
  out << Spaces(10) + QString(45, QLatin1Char('-'));
  out << Spaces(10) + QStringLiteral("Diferencia") + Spaces(23) + money(issued_total - received_total);
  return out;
}

QString SettlementText(const QDate& from, const QDate& to) {
  const bool quarter = from.isValid() && to.isValid() && from.day() == 1 &&
                       (from.month() - 1) % 3 == 0 && to == from.addMonths(3).addDays(-1);
  if (quarter)
    return QStringLiteral("Traspaso IVA %1T/%2").arg((from.month() - 1) / 3 + 1).arg(to.year(), 4, 10, QLatin1Char('0'));
  return QStringLiteral("Traspaso IVA ") + ui::DIA(from, 6) + QStringLiteral(" a ") + ui::DIA(to, 6);
}

journal::Entry SettlementEntry(const std::vector<VatSummaryRow>& rows, const QDate& from,
                               const QDate& to, const QDate& dma2, int company) {
  journal::Entry e;
  e.date = (dma2.isValid() && to > dma2) ? dma2 : to;
  e.company = company;
  const QString text = SettlementText(from, to);
  Amount difference;  // debit - credit of the lines written
  for (const VatSummaryRow& r : rows) {
    if (r.amount.IsZero()) continue;
    journal::JournalLine l;
    l.text = text;
    if (r.issued) {
      l.account = r.surcharge ? AccountPlus(47700100, r.rate) : AccountPlus(47700000, r.key);
      l.debit = r.amount;
    } else {
      l.account = r.surcharge ? AccountPlus(47200100, r.rate) : AccountPlus(47200000, r.key);
      l.credit = r.amount;
    }
    difference += l.debit - l.credit;
    e.lines.push_back(l);
  }
  journal::JournalLine balance;
  balance.text = text;
  if (difference.IsNegative()) {
    balance.account = 47000000;
    balance.debit = -difference;
  } else {
    balance.account = 47500000;
    balance.credit = difference;
  }
  e.lines.push_back(balance);
  return e;
}

journal::PostingResult PostSettlement(core::Workspace& ws, const QString& folder,
                                      const std::vector<VatSummaryRow>& rows, const QDate& from,
                                      const QDate& to, const QDate& dma2, int company) {
  journal::JournalTarget target;
  target.folder = folder;
  return journal::PostNewEntry(ws, target, journal::NumberingVariant::kDocument,
                               SettlementEntry(rows, from, to, dma2, company));
}

QString SettlementDoneMessage(int64_t number, const QDate& date) {
  return QStringLiteral("Asiento realizado con exito\nAsiento: %1\nFecha: %2").arg(number).arg(ui::DIA(date, 10));
}

}  // namespace tolmo::invoicing
