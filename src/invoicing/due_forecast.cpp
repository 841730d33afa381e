/*
 * Builds the collections or payments forecast, with one row per amount due in a date range, and
 * prints it. BuildForecast reads the invoice table of the session's fiscal year and of its two
 * neighbours, and turns each record into an issued or received invoice. IssuedForecastRows or
 * ReceivedForecastRows expand that invoice into rows, marking each one pending or settled by
 * comparing what was collected with the running sum of dues. Each year's amounts are converted to
 * the session year's currency, then FinishForecast filters and sorts all the rows together.
 * PrintForecast lays them out; in chart mode it spreads the amounts over four month columns plus
 * one for later dues.
 */
#include "invoicing/due_forecast.h"

#include <QDir>
#include <algorithm>
#include <map>

#include "core/company_registry.h"
#include "invoicing/invoice_shared.h"
#include "invoicing/invoice_terms.h"
#include "reports/amount_format.h"
#include "storage/collation.h"
#include "storage/dbf.h"
#include "ui/dates.h"

namespace tolmo::invoicing {

namespace {

using shared::kFont;

// Inclusive at both ends; an invalid (empty) date is never in range.
bool InRange(const QDate& d, const QDate& from, const QDate& to) { return d.isValid() && d >= from && d <= to; }

// Settled once what was collected (paid) covers the running sum; for an
// invoice whose total is not above 0, once it is at most the sum.
bool Above0(const Amount& a) { return !a.IsNegative() && !a.IsZero(); }

// Dues are settled in order. A total of 300 in three dues of 100 with 150 collected gives sums of
// 100, 200 and 300, so the first is settled and the other two pending. Credit invoices run the
// comparison the other way, because their sums fall below zero.
bool Settled(const Amount& total, const Amount& done, const Amount& sum) {
  return Above0(total) ? done >= sum : done <= sum;
}

// The single row of an invoice paid at its date: open while something is
// still pending (a credit invoice: while its pending amount is below 0).
bool CashPending(const Amount& total, const Amount& pending) {
  return Above0(total) ? Above0(pending) : pending.IsNegative();
}

bool HasFile(const QString& folder, const char* name) {
  return storage::DbfTable::FindFile(QDir(folder).filePath(QString::fromLatin1(name)).toStdString()).has_value();
}

std::string SortKey(const ForecastRequest& q, const ForecastRow& r) {
  const QString due = ui::DIA(r.due, -1008);
  // The name is upper-cased and padded or cut to 40 characters, so names compare without regard to
  // case and the parts after it start at a fixed place.
  const QString name = r.name.toUpper().leftJustified(40, QLatin1Char(' '), true);
  // Issued: the series padded to at least one character, then the number right-justified to 6;
  // received: the number alone.
  const QString doc = q.issued ? r.series.leftJustified(1) + QString::number(r.number).rightJustified(6)
                               : QString::number(r.number).rightJustified(6);
  const QString key = q.by_name ? name + due + doc : due + name + doc;
  return core::FieldFromText(key).value_or(std::string());
}

}  // namespace

QString ForecastTitle(bool issued) {
  return issued ? QStringLiteral("Cuadro prevision de cobros") : QStringLiteral("Cuadro prevision de pagos");
}

ForecastRange ForecastOpeningRange(const QDate& today) {
  const QDate first = ui::DIAINIMES(today);
  return {first, first.addDays(365)};
}

ForecastRange ForecastRangeFor(bool chart, const QDate& today) {
  // The chart spans the current month through a year after that month's end; the plain listing
  // covers the whole of the following month.
  if (chart) return {ui::DIAINIMES(today), ui::DIAFINMES(today).addDays(365)};
  const QDate next = ui::DIAMESMAS(ui::DIAINIMES(today), 1);
  return {next, ui::DIAFINMES(next)};
}

QStringList ForecastPaymentChoices() {
  // Position 0 means every form; position k+1 holds payment code k, for k from 0 to 8.
  QStringList choices{QStringLiteral("  Todas las formas de pago")};
  for (int code = 0; code <= 8; ++code)
    choices << QString::number(code) + QLatin1Char('-') + VENCI_NC(static_cast<int64_t>(code), 30);
  return choices;
}

std::vector<ForecastRow> IssuedForecastRows(const ForecastIssuedInvoice& f, const QDate& from, const QDate& to) {
  std::vector<ForecastRow> rows;
  ForecastRow base;
  base.year = f.year;
  base.series = f.series;
  base.number = f.number;
  base.date = f.date;
  base.code = f.code;
  base.name = f.name;
  base.total = f.total;
  base.payment = f.payment;
  base.days = f.days;
  const PaymentDigits digits = ReadPaymentCode(f.payment);
  const Amount collected = f.total - f.pending;
  const bool date_in = InRange(f.date, from, to);
  // An invoice without instalments is due whole at its date, less what was paid on account; the
  // on-account part gets its own row below.
  if (digits.instalments == 0 && date_in) {
    ForecastRow r = base;
    r.amount = f.total - f.on_account;
    r.due = f.date;
    r.pending = CashPending(f.total, f.pending);
    rows.push_back(r);
  }
  // The running sum starts at the on-account amount, so the instalments are settled only after it.
  Amount sum = f.on_account;
  if (!f.on_account.IsZero() && date_in) {
    ForecastRow r = base;
    r.amount = f.on_account;
    r.due = f.date;
    // Payment 0 makes this row filter and print as payment code 0, not as the invoice's own form.
    r.payment = 0;
    r.pending = !Settled(f.total, collected, sum);
    rows.push_back(r);
  }
  const PaymentDays days = PaymentDaysFromText(f.days);
  for (int n = 1; n <= digits.instalments; ++n) {
    ForecastRow r = base;
    r.due = VENCI2(f.payment, f.date, days.day1, days.day2, n);
    r.amount = VENCI3(f.payment, f.total - f.on_account, n, f.year);
    // Added before the range check, so instalments outside the range still count toward later
    // ones. Example: total 1000, 200 on account, two instalments of 400 and 300 pending give 700
    // collected and sums of 200, 600 and 1000, so only the last row is pending.
    sum += r.amount;
    if (!InRange(r.due, from, to)) continue;
    r.pending = !Settled(f.total, collected, sum);
    rows.push_back(r);
  }
  return rows;
}

std::vector<ForecastRow> ReceivedForecastRows(const ForecastReceivedInvoice& f, const QDate& from, const QDate& to,
                                              bool with_due_only) {
  std::vector<ForecastRow> rows;
  ForecastRow base;
  base.year = f.year;
  base.number = f.number;
  base.date = f.date;
  base.code = f.account;
  base.name = f.name;
  base.reference = f.reference;
  base.total = f.total;
  // An invoice without due records is one row at its date, and it is left out when only invoices
  // with dues are wanted.
  if (f.dues.empty()) {
    if (!with_due_only && InRange(f.date, from, to)) {
      ForecastRow r = base;
      r.amount = f.total;
      r.due = f.date;
      r.pending = CashPending(f.total, f.pending);
      rows.push_back(r);
    }
    return rows;
  }
  const Amount paid = f.total - f.pending;
  Amount sum;
  for (const ForecastDue& d : f.dues) {
    // As with issued instalments, each due counts toward the running sum whether it is shown or
    // not.
    sum += d.amount;
    if (!InRange(d.due, from, to)) continue;
    ForecastRow r = base;
    r.amount = d.amount;
    r.due = d.due;
    r.bank = d.bank;
    r.pending = !Settled(f.total, paid, sum);
    rows.push_back(r);
  }
  return rows;
}

void ForecastInCurrency(std::vector<ForecastRow>& rows, int year, int session_year) {
  // Rows of the session year are kept as they are; for other years, amount and total are converted
  // by MDA_PASAR and the pending flag is left unchanged.
  if (year == session_year) return;
  for (ForecastRow& r : rows) {
    r.amount = MDA_PASAR(r.amount, year, session_year);
    r.total = MDA_PASAR(r.total, year, session_year);
  }
}

void FinishForecast(std::vector<ForecastRow>& rows, const ForecastRequest& q) {
  // Issued rows are filtered by payment form (a negative payment_form keeps all), and with
  // with_due_only the rows without instalments are dropped. Received rows are filtered by bank
  // when one is asked for. The account filter for received invoices is applied while reading.
  std::erase_if(rows, [&](const ForecastRow& r) {
    if (q.issued) {
      const PaymentDigits d = ReadPaymentCode(r.payment);
      if (q.payment_form >= 0 && d.form != q.payment_form) return true;
      if (q.with_due_only && d.instalments == 0) return true;
    } else if (q.bank != 0 && r.bank != q.bank) {
      return true;
    }
    return false;
  });
  std::vector<std::pair<std::string, ForecastRow>> keyed;
  keyed.reserve(rows.size());
  // Each key is built once per row and carried with it, so the comparator never rebuilds it; the
  // stable sort keeps reading order (year, then record) among equal keys.
  for (ForecastRow& r : rows) keyed.emplace_back(SortKey(q, r), std::move(r));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return storage::CompareCollated(a.first, b.first) < 0; });
  rows.clear();
  for (auto& k : keyed) rows.push_back(std::move(k.second));
}

std::vector<ForecastRow> BuildForecast(core::Workspace& ws, const core::Session& session, const ForecastRequest& q,
                                       const ForecastProgress& progress) {
  std::vector<ForecastRow> rows;
  if (!q.from.isValid() || !q.to.isValid()) return rows;
  // Only the session's year and the years before and after it are read, whatever the range.
  for (int year = session.EJERANY - 1; year <= session.EJERANY + 1; ++year) {
    const QString folder = core::EMPRUTANY(ws, session.RUTAPROGRAMA, session.NUMEMP, year);
    if (folder.trimmed().isEmpty()) continue;
    // A year of received invoices also needs the dues table, and both tables' index files, or it
    // is skipped.
    if (q.issued ? !HasFile(folder, "FAC92.DBF")
                 : !(HasFile(folder, "FACREB.DBF") && HasFile(folder, "FACREB.CDX") &&
                     HasFile(folder, "FACVTO.DBF") && HasFile(folder, "FACVTO.CDX")))
      continue;
    const QString table = q.issued ? QStringLiteral("FAC92") : QStringLiteral("FACREB");
    const QString alias = QStringLiteral("PRV_%1_%2").arg(table).arg(year);
    const QString dues_alias = QStringLiteral("PRV_FACVTO_%1").arg(year);
    core::Table* t = ws.ABRIRDBF(table, QStringLiteral("SIN_INDICE"), alias, QStringLiteral("shared"), folder);
    if (t == nullptr) continue;
    // The received invoices' due dates by registration number, in record
    // order within each.
    std::map<int64_t, std::vector<std::pair<int64_t, ForecastDue>>> dues;
    if (!q.issued) {
      core::Table* v =
          ws.ABRIRDBF(QStringLiteral("FACVTO"), QStringLiteral("SIN_INDICE"), dues_alias, QStringLiteral("shared"), folder);
      // Without the dues, every invoice of the year would look as if it had no dues, so the whole
      // year is skipped after closing the invoice table.
      if (v == nullptr) {
        ws.Close(alias);
        continue;
      }
      for (v->GoTop(); !v->eof(); v->Skip()) {
        ForecastDue d;
        d.due = v->Date(QStringLiteral("FVTO"));
        d.amount = v->Number(QStringLiteral("IMPORTE"));
        d.bank = v->Integer(QStringLiteral("BANCO"));
        dues[v->Integer(QStringLiteral("NREG"))].emplace_back(v->Integer(QStringLiteral("NEMP")), d);
      }
      ws.Close(dues_alias);
    }
    auto add = [&](std::vector<ForecastRow> part) {
      ForecastInCurrency(part, year, session.EJERANY);
      for (ForecastRow& r : part) rows.push_back(std::move(r));
    };
    const int count = static_cast<int>(t->RecordCount());
    int done = 0;
    for (t->GoTop(); !t->eof(); t->Skip()) {
      // Progress counts every record, including received invoices that the account filter then
      // drops.
      if (progress) progress(year, ++done, count);
      if (q.issued) {
        ForecastIssuedInvoice f;
        f.year = year;
        f.series = t->Text(QStringLiteral("SERFAC"));
        f.number = t->Integer(QStringLiteral("NFAC"));
        f.date = t->Date(QStringLiteral("FFAC"));
        f.code = t->Integer(QStringLiteral("COD"));
        f.name = t->Text(QStringLiteral("CLIENTE"));
        f.total = t->Number(QStringLiteral("TFAC"));
        f.pending = t->Number(QStringLiteral("PEND"));
        f.on_account = t->Number(QStringLiteral("ACTA"));
        f.payment = t->Integer(QStringLiteral("FPAGO"));
        f.days = t->Text(QStringLiteral("DPAGO"));
        add(IssuedForecastRows(f, q.from, q.to));
      } else {
        ForecastReceivedInvoice f;
        f.account = t->Integer(QStringLiteral("CODIGO"));
        if (q.account != 0 && f.account != q.account) continue;
        f.year = year;
        f.number = t->Integer(QStringLiteral("NREG"));
        f.date = t->Date(QStringLiteral("FREG"));
        f.name = t->Text(QStringLiteral("NOMCTA"));
        f.reference = t->Text(QStringLiteral("REF"));
        f.total = t->Number(QStringLiteral("TFAC"));
        f.pending = t->Number(QStringLiteral("PEND"));
        const int64_t company = t->Integer(QStringLiteral("NEMP"));
        // A due applies when its registration number matches and its company number equals the
        // invoice's; a zero on either side matches any.
        if (auto it = dues.find(f.number); it != dues.end())
          for (const auto& [nemp, d] : it->second)
            if (company == 0 || nemp == 0 || nemp == company) f.dues.push_back(d);
        add(ReceivedForecastRows(f, q.from, q.to, q.with_due_only));
      }
    }
    ws.Close(alias);
  }
  FinishForecast(rows, q);
  return rows;
}

int ForecastColumn(const ForecastRequest& q, const QDate& due) {
  if (!q.chart) return 0;
  const QDate first = ui::DIAINIMES(q.from);
  // Column c holds dues before the first day of the month c+1 months after the month of from. With
  // from in March, a May due lands in column 2, and anything from July on lands in column 4.
  for (int column = 0; column < 4; ++column)
    if (due < ui::DIAMESMAS(first, column + 1)) return column;
  return 4;
}

QStringList ForecastAmountHeadings(const ForecastRequest& q) {
  // One heading per amount column, so the count matches PrintForecast's amount_cols: five in chart
  // mode, one otherwise.
  if (!q.chart) return {QStringLiteral("Importe")};
  QStringList headings;
  const QDate first = ui::DIAINIMES(q.from);
  for (int column = 0; column < 4; ++column) headings << ui::MES(ui::DIAMESMAS(first, column));
  headings << QStringLiteral("Posterior");
  return headings;
}

void PrintForecast(reports::TPRINTBASE& p, const std::vector<ForecastRow>& rows, const ForecastRequest& q,
                   const QString& program_name, const QString& company, const QDate& today, int decimals) {
  const QString R = QStringLiteral("R"), C = QStringLiteral("C");
  const double size = 10;
  // Chart mode prints landscape with five amount columns 20 mm apart; otherwise it prints portrait
  // with one column.
  const double width = q.chart ? 297 : 210;
  const double height = q.chart ? 210 : 297;
  const double line_end = q.chart ? 270 : 190;
  const double pay_col = q.chart ? 252 : 172;
  const std::vector<double> amount_cols = q.chart ? std::vector<double>{170, 190, 210, 230, 250} : std::vector<double>{170};
  const QStringList headings = ForecastAmountHeadings(q);
  const QString settled_mark = q.issued ? QStringLiteral("c") : QStringLiteral("p");
  int page = 0;
  // Starts a page and draws the heading block; each call raises the page number, which the
  // continuation note uses.
  auto frame = [&] {
    ++page;
    p.beginpage();
    p.printdata(20, 20, program_name, kFont, size);
    p.printdata(20, width - 20, QStringLiteral("Hoja: ") + QString::number(page), kFont, size, false, {}, R);
    p.printdata(25, 20, ui::DIA(today, 10), kFont, size);
    p.printdata(25, width / 2, company, kFont, size, false, {}, C);
    p.printdata(32, width / 2, ForecastTitle(q.issued), kFont, 18, false, {}, C);
    p.printdata(40, 20, QStringLiteral("Desde fecha: ") + ui::DIA(q.from, 10), kFont, size);
    p.printdata(45, 20, QStringLiteral("Hasta fecha: ") + ui::DIA(q.to, 10), kFont, size);
    p.printdata(55, 35, q.issued ? QStringLiteral("Factura") : QStringLiteral("Registro"), kFont, size, false, {}, R);
    p.printdata(55, 37, QStringLiteral("Fecha"), kFont, size);
    p.printdata(55, 65, q.issued ? QStringLiteral("Codigo") : QStringLiteral("Factura"), kFont, size, false, {}, R);
    p.printdata(55, 67, q.issued ? QStringLiteral("Cliente") : QStringLiteral("Proveedor"), kFont, size);
    p.printdata(55, 130, QStringLiteral("Fecha vto."), kFont, size);
    for (size_t i = 0; i < amount_cols.size(); ++i)
      p.printdata(55, amount_cols[i], headings[static_cast<qsizetype>(i)], kFont, size, false, {}, R);
    p.printdata(55, pay_col, q.issued ? QStringLiteral("F.Cobro") : QStringLiteral("Banco"), kFont, size);
    p.printline(59, 15, 59, line_end);
  };
  // Column totals are never reset at a page break, so each page's Sumas is the running total
  // carried so far, and the final line is the grand total.
  std::vector<Amount> totals(amount_cols.size());
  auto sums = [&](double row, const QString& label) {
    const double left = amount_cols[0] - 40;
    p.printline(row - 1, left, row - 1, line_end);
    p.printdata(row, left, label, kFont, size, true);
    Amount grand;
    for (size_t i = 0; i < amount_cols.size(); ++i) {
      p.printdata(row, amount_cols[i], reports::MIL(totals[i], 14, decimals), kFont, size, true, {}, R);
      grand += totals[i];
    }
    // Only the chart prints a total across its columns, at the right edge.
    if (q.chart) p.printdata(row, 270, reports::MIL(grand, 14, decimals), kFont, size, true, {}, R);
  };
  p.begindoc(ForecastTitle(q.issued));
  p.setpreviewsize(q.chart ? 1 : 2);
  frame();
  const double last_row = height - 35;
  double row = 64;
  for (const ForecastRow& r : rows) {
    // Breaks once the line would reach 35 mm above the bottom, after printing the carried sums and
    // the next page's number.
    if (row >= last_row) {
      sums(row, QStringLiteral("Sumas"));
      p.printdata(row + 10, width / 2, QStringLiteral("Sigue en la hoja: ") + QString::number(page + 1), kFont, size,
                  false, {}, C);
      p.endpage();
      frame();
      row = 64;
    }
    if (q.issued) {
      p.printdata(row, 35, QString::number(r.number) + QLatin1Char('-') + r.series, kFont, size, false, {}, R);
      p.printdata(row, 65, QString::number(r.code), kFont, size, false, {}, R);
    } else {
      p.printdata(row, 35, QString::number(r.number), kFont, size, false, {}, R);
      QString invoice = r.reference.left(10);
      while (invoice.endsWith(QLatin1Char(' '))) invoice.chop(1);
      p.printdata(row, 65, invoice, kFont, size, false, {}, R);
    }
    p.printdata(row, 37, ui::DIA(r.date, 8), kFont, size);
    p.printdata(row, 67, r.name, kFont, size);
    p.printdata(row, 130, ui::DIA(r.due, 8), kFont, size);
    const int column = ForecastColumn(q, r.due);
    const double at = amount_cols[static_cast<size_t>(column)];
    p.printdata(row, at, reports::MIL(r.amount, 11, decimals), kFont, size, false, {}, R);
    // The settled mark is drawn left-aligned at the amount's right edge, so it follows the figure.
    if (!r.pending) p.printdata(row, at, settled_mark, kFont, size);
    totals[static_cast<size_t>(column)] += r.amount;
    if (q.issued)
      p.printdata(row, pay_col, VENCI_NC(static_cast<int64_t>(ReadPaymentCode(r.payment).form), 8), kFont, size);
    else
      p.printdata(row, pay_col, QString::number(r.bank), kFont, size);
    // Rows are 5 mm apart.
    row += 5;
  }
  sums(row, QStringLiteral("Total"));
  p.endpage();
  p.enddoc();
}

}  // namespace tolmo::invoicing
