#include "reports/amount_format.h"

#include <string>

namespace tolmo::reports {

namespace {

const Decimal kThousand = Decimal::FromInt(1000);

QString RightAligned(const QString& text, int w) {
  return QString(w - text.size(), QLatin1Char(' ')) + text;
}

// The first `d` digits after the decimal point of an amount already rounded to
// d places.
QString DecimalDigits(Decimal rounded, int d) {
  std::string s = rounded.ToString(d);
  auto point = s.find('.');
  return point == std::string::npos ? QString() : QString::fromStdString(s.substr(point + 1));
}

}  // namespace

QString MIL_PUNTOS(int64_t whole, Decimal sign_source) {
  uint64_t a = whole < 0 ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
  QString digits = QString::number(a);
  QString out;
  int n = digits.size();
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char('.');
    out += digits[i];
  }
  if (sign_source.IsNegative()) out.prepend(QLatin1Char('-'));
  return out;
}

QString MIL_PUNTOS(Decimal whole, Decimal sign_source) {
  return MIL_PUNTOS(whole.IntegerPart(), sign_source);
}

QString MIL(Decimal amount, int w, int d) {
  if (w <= 0) return QString();
  if (d < 0) d = 0;
  if (d > Decimal::kScaleDigits) d = Decimal::kScaleDigits;
  amount = amount.Rounded(d);

  if (d > 0) {
    // Drop decimals when the grouped text would not fit but its whole part would.
    std::string plain = amount.ToString(d);
    int k = static_cast<int>(plain.find('.'));
    int expected = k + (k - 1) / 3 + d + 1;
    if (expected > w && expected - d <= w) {
      d = w - (expected - d);
      amount = amount.Rounded(d);
    }
  }

  QString text = MIL_PUNTOS(amount, amount);
  if (d > 0) text += QLatin1Char(',') + DecimalDigits(amount, d);
  if (text.size() <= w) return RightAligned(text, w);

  QString without_points = text;
  without_points.remove(QLatin1Char('.'));
  if (without_points.size() <= w) return RightAligned(without_points, w);

  Decimal whole = amount.Rounded(0);
  text = MIL_PUNTOS(whole, whole);
  if (text.size() <= w) return RightAligned(text, w);
  QString plain = QString::fromStdString(whole.ToString(0));
  if (plain.size() <= w) return RightAligned(plain, w);

  if (w >= 4) {
    Decimal v = whole;
    int divisions = 0;
    while (plain.size() > 4) {
      v = (v / kThousand).Rounded(0);
      ++divisions;
      QString suffix = divisions == 1 ? QStringLiteral("M")
                       : w == 4       ? QStringLiteral("****")
                                      : QStringLiteral("M") + QString::number(divisions);
      QString grouped = MIL_PUNTOS(v, v) + suffix;
      if (grouped.size() <= w) return RightAligned(grouped, w);
      plain = QString::fromStdString(v.ToString(0));
      if (plain.size() + suffix.size() <= w) return RightAligned(plain + suffix, w);
    }
  }
  return QString(w, QLatin1Char('*'));
}

Decimal MILQUITAR(const QString& text) {
  QString s = text;
  s.remove(QLatin1Char('.'));
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  s = s.trimmed();
  // The leading number, as far as it goes.
  int i = 0;
  QString number;
  if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) number += s[i++];
  bool point = false, digits = false;
  for (; i < s.size(); ++i) {
    QChar c = s[i];
    if (c.isDigit() && c.unicode() < 128) {
      number += c;
      digits = true;
    } else if (c == QLatin1Char('.') && !point) {
      number += c;
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return Decimal();
  return Decimal::Parse(number.toStdString()).value_or(Decimal());
}

AmountMask AmountMask::Parse(const QString& mask) {
  AmountMask m;
  m.integer_digits = 0;
  m.decimals = 0;
  bool after_point = false;
  for (QChar c : mask) {
    if (c == QLatin1Char('.')) after_point = true;
    if (c != QLatin1Char('9')) continue;
    if (after_point)
      ++m.decimals;
    else
      ++m.integer_digits;
  }
  return m;
}

QString MaskedAmountText(Decimal value, const AmountMask& mask) {
  Decimal r = value.Rounded(mask.decimals);
  QString whole = QString::number(r.IntegerPart() < 0 ? -r.IntegerPart() : r.IntegerPart());
  if (whole.size() > mask.integer_digits) {
    int grouped = mask.integer_digits + (mask.integer_digits - 1) / 3;
    return QString(grouped + (mask.decimals > 0 ? mask.decimals + 1 : 0), QLatin1Char('*'));
  }
  QString text = MIL_PUNTOS(r, r);
  if (mask.decimals > 0) text += QLatin1Char(',') + DecimalDigits(r, mask.decimals);
  return text;
}

std::optional<Decimal> MaskedAmountValue(const QString& text, const AmountMask& mask) {
  QString s = text;
  s.remove(QLatin1Char(' '));
  if (s.isEmpty()) return Decimal();
  QString plain;
  int i = 0;
  if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
    if (s[0] == QLatin1Char('-')) plain += QLatin1Char('-');
    ++i;
  }
  int whole_digits = 0, decimals = 0;
  bool comma = false;
  for (; i < s.size(); ++i) {
    QChar c = s[i];
    if (c.unicode() >= '0' && c.unicode() <= '9') {
      plain += c;
      if (comma)
        ++decimals;
      else
        ++whole_digits;
    } else if (c == QLatin1Char('.') && !comma) {
      continue;  // thousands point
    } else if (c == QLatin1Char(',') && !comma) {
      comma = true;
      plain += QLatin1Char('.');
    } else {
      return std::nullopt;
    }
  }
  if (whole_digits + decimals == 0) return std::nullopt;
  if (decimals > mask.decimals) return std::nullopt;
  // Leading zeros do not count against the mask's digits.
  QString whole = plain.section(QLatin1Char('.'), 0, 0);
  whole.remove(QLatin1Char('-'));
  while (whole.size() > 1 && whole[0] == QLatin1Char('0')) whole.remove(0, 1);
  if (whole.size() > mask.integer_digits) return std::nullopt;
  return Decimal::Parse(plain.toStdString());
}

}  // namespace tolmo::reports
