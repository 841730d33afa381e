#include "invoicing/invoice_terms.h"

#include <algorithm>
#include <array>

#include "ui/dates.h"

namespace tolmo::invoicing {

namespace {

using i128 = __int128;

i128 Pow10(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// n / d rounded half away from zero (d != 0).
i128 DivRound(i128 n, i128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  const bool negative = n < 0;
  const i128 mag = negative ? -n : n;
  i128 q = mag / d;
  if ((mag % d) * 2 >= d) ++q;
  return negative ? -q : q;
}

constexpr int kMaxDecimals = storage::Decimal::kScaleDigits;

}  // namespace

Amount MulDivRounded(Amount a, Amount b, Amount c, int decimals) {
  if (c.IsZero()) return Amount();
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  // (a/1e6)(b/1e6)/(c/1e6) = a·b / (c·1e6), in units of 10^-decimals.
  const i128 num = static_cast<i128>(a.millionths()) * b.millionths() * Pow10(decimals);
  const i128 den = static_cast<i128>(c.millionths()) * storage::Decimal::kScale;
  const i128 units = DivRound(num, den);
  return Amount::FromMillionths(static_cast<int64_t>(units * Pow10(kMaxDecimals - decimals)));
}

// --- Payment code ------------------------------------------------------------

PaymentDigits ReadPaymentCode(const QString& text) {
  // The text without leading blanks, three blanks after it: its first four
  // characters are the digits, a blank (or anything else) counting as 0.
  QString t = text;
  while (t.startsWith(QLatin1Char(' '))) t.remove(0, 1);
  t += QStringLiteral("   ");
  std::array<int, 4> d{};
  for (int i = 0; i < 4; ++i) {
    const QChar c = i < t.size() ? t.at(i) : QLatin1Char(' ');
    d[i] = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
  }
  return PaymentDigits{d[0], d[1], d[2], d[3]};
}

PaymentDigits ReadPaymentCode(int64_t code) { return ReadPaymentCode(QString::number(code)); }

QString PaymentFormName(int form) {
  static const char* const kNames[] = {"Contado", "Reposicion", "Transferencia", "Giro",
                                       "Talon",   "Pagare",     "Reembolso",     "Contado Leasing",
                                       "Contado Metalico"};
  if (form < 0 || form > 8) return QStringLiteral("ERROR");
  return QString::fromLatin1(kNames[form]);
}

QString VENCI1(int64_t code) {
  const PaymentDigits p = ReadPaymentCode(code);
  QString text = PaymentFormName(p.form);
  if (p.instalments > 0 && p.form > 0) {
    int days = 15 * p.first;
    text += QLatin1Char(' ') + QString::number(days);
    for (int n = 2; n <= p.instalments; ++n) {
      days += 15 * p.step;
      text += QLatin1Char(',') + QString::number(days);
    }
    text += QStringLiteral(" dias");
  }
  return text;
}

QDate VENCI2(int64_t code, const QDate& date, int day1, int day2, int n) {
  if (!date.isValid()) return QDate();
  const PaymentDigits p = ReadPaymentCode(code);
  QDate base = date.addDays(15 * p.first);
  if (n > 1) base = base.addDays(static_cast<qint64>(n - 1) * 15 * p.step);
  if (day1 > 0 || day2 > 0) {
    // Bring the date back near the invoice's day of the month before looking
    // for the payment day, so that instalments keep the invoice's rhythm.
    const QDate invoice_month(date.year(), date.month(), 1);
    const QDate base_month(base.year(), base.month(), 1);
    int64_t m = invoice_month.daysTo(base_month);
    m -= static_cast<int64_t>(DivRound(m, 30)) * 30;
    base = base.addDays(m - 7);
    int d = std::min(date.day(), 30);
    const int larger = std::max(day1, day2);
    if (larger > 28 && d > 28) d = larger;
    const int other = d > 15 ? d - 15 : d + 15;
    base = ui::MESDIA(base, d, other);
  }
  return ui::MESDIA(base, day1, day2);
}

Amount VENCI3(int64_t code, Amount amount, int n, int year) {
  const PaymentDigits p = ReadPaymentCode(code);
  if (p.instalments == 0 || n < 1 || n > p.instalments) return Amount();
  const Amount share =
      MulDivRounded(amount, Amount::FromInt(1), Amount::FromInt(p.instalments), MDA_DEC(year));
  if (n < p.instalments) return share;
  return amount - share * Amount::FromInt(p.instalments - 1);
}

QString VENCI_NC(const QString& text, int width) {
  width = std::max(width, 0);
  QString t = text;
  if (t.size() > width) {
    const int dias = t.indexOf(QStringLiteral(" dias"));
    if (dias >= 0) t = t.left(dias);
  }
  if (t.size() > width) {
    const int blank = t.indexOf(QLatin1Char(' '));
    if (blank > 4) t = t.left(4) + t.mid(blank);
  }
  if (t.size() > width) {
    if (width > 0 && (t.contains(QLatin1Char(' ')) || t.contains(QLatin1Char('.'))))
      t = t.left(width - 1) + QLatin1Char('+');
    else
      t = t.left(width);
  }
  return t.leftJustified(width, QLatin1Char(' '));
}

QString VENCI_NC(int64_t code, int width) { return VENCI_NC(VENCI1(code), width); }

std::array<int, 4> PaymentCodeOptions(int64_t code) {
  const PaymentDigits p = ReadPaymentCode(code);
  const std::array<int, 4> digits{p.form, p.instalments, p.first, p.step};
  constexpr std::array<int, 4> kOptions{9, 7, 10, 10};
  std::array<int, 4> options{};
  for (int i = 0; i < 4; ++i) options[i] = digits[i] < kOptions[i] ? digits[i] : 0;
  return options;
}

int64_t PaymentCodeFromOptions(const std::array<int, 4>& options) {
  if (options[0] == 0) return 0;
  return options[0] * 1000 + options[1] * 100 + options[2] * 10 + options[3];
}

PaymentDays PaymentDaysFromText(const QString& dpago) {
  const QString t = dpago.leftJustified(4, QLatin1Char(' '));
  return PaymentDays{t.mid(0, 2).trimmed().toInt(), t.mid(2, 2).trimmed().toInt()};
}

QString PaymentDaysText(int day1, int day2) {
  const auto two = [](int d) {
    return QStringLiteral("%1").arg(std::clamp(d, 0, 99), 2, 10, QLatin1Char('0'));
  };
  return two(day1) + two(day2);
}

std::vector<ScheduleRow> InvoiceSchedule(int64_t code, const QDate& date, int day1, int day2,
                                         Amount on_account, Amount total, int year) {
  std::vector<ScheduleRow> rows;
  const auto add = [&](Amount amount, const QDate& due) {
    ScheduleRow r;
    r.position = static_cast<int>(rows.size()) + 1;
    r.amount = amount;
    r.due = due;
    r.days = (date.isValid() && due.isValid()) ? static_cast<int>(date.daysTo(due)) : 0;
    rows.push_back(r);
  };
  if (!on_account.IsZero()) add(on_account, date);
  const Amount rest = total - on_account;
  const PaymentDigits p = ReadPaymentCode(code);
  for (int n = 1; n <= p.instalments; ++n)
    add(VENCI3(code, rest, n, year), VENCI2(code, date, day1, day2, n));
  if (p.instalments == 0) add(rest, date);
  return rows;
}

QString ReceivedDueDaysText(const std::vector<int>& days) {
  if (days.empty()) return QStringLiteral("Contado");
  QString text = QStringLiteral("Vto.");
  for (size_t i = 0; i < days.size(); ++i) {
    if (i > 0) text += QLatin1Char(',');
    text += QString::number(days[i]);
  }
  return text + QStringLiteral(" dias");
}

// --- VAT regimes ---------------------------------------------------------------

namespace {

const char* const kIssuedRegimes[] = {
    "Devengado en Regimen General", "Devengado Operaciones Intracomunit.",
    "Entregas Intracomunitarias Exentas", "Devengado en Exportaciones",
    "Devengado inversion sujeto pasivo"};
const char* const kReceivedRegimes[] = {
    "Deducible en Operaciones Interiores", "Deducible en Importaciones",
    "Deducible Adquisicion Intracomunit.", "Compensa.Reg.Esp.Agricola,Ganaderia",
    "Regulacion de Inversiones",           "Deducible inversion sujeto pasivo"};

template <size_t N>
QString RegimeName(const char* const (&names)[N], int code) {
  if (code < 0 || code >= static_cast<int>(N)) return QStringLiteral("Error");
  return QString::fromLatin1(names[code]).leftJustified(35, QLatin1Char(' '));
}

template <size_t N>
QStringList RegimeList(const char* const (&names)[N]) {
  QStringList list;
  for (size_t i = 0; i < N; ++i) list << RegimeName(names, static_cast<int>(i));
  return list;
}

}  // namespace

QString REGIVAEMI(int code) { return RegimeName(kIssuedRegimes, code); }
QString REGIVAREC(int code) { return RegimeName(kReceivedRegimes, code); }
QStringList REGIVAEMI() { return RegimeList(kIssuedRegimes); }
QStringList REGIVAREC() { return RegimeList(kReceivedRegimes); }

// --- Currency -------------------------------------------------------------------

namespace {
constexpr int kFirstEuroYear = 2002;
}

Amount PesetasPerEuro() { return Amount::FromMillionths(166386000); }

QString MDA_NOM1(int year) {
  return year >= kFirstEuroYear ? QStringLiteral("EURO") : QStringLiteral("PTAS");
}
QString MDA_NOM2(int year) {
  return year >= kFirstEuroYear ? QStringLiteral("EUROS  ") : QStringLiteral("PESETAS");
}
int MDA_DEC(int year, int extra) { return (year >= kFirstEuroYear ? 2 : 0) + extra; }
int MDA_SIDEC(int year) { return MDA_DEC(year) != 0 ? 1 : 0; }

Amount PTA_EURO(Amount x, int year, int extra) {
  return MulDivRounded(x, Amount::FromInt(1), PesetasPerEuro(), MDA_DEC(year, extra));
}

Amount EURO_PTA(Amount x) {
  return MulDivRounded(x, PesetasPerEuro(), Amount::FromInt(1), 0);
}

Amount MDA_PTA(Amount x, int year, int extra) {
  if (year < kFirstEuroYear) return x;
  return MulDivRounded(x, PesetasPerEuro(), Amount::FromInt(1), extra);
}

Amount MDA_EURO(Amount x, int year, int session_year, int extra) {
  if (year >= kFirstEuroYear) return x;
  return MulDivRounded(x, Amount::FromInt(1), PesetasPerEuro(), MDA_DEC(session_year, extra));
}

Amount MDA_PASAR(Amount x, int year, int session_year, int extra) {
  return session_year >= kFirstEuroYear ? MDA_EURO(x, year, session_year, extra)
                                        : MDA_PTA(x, year, extra);
}

}  // namespace tolmo::invoicing
