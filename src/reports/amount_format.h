// Amount texts the Spanish way: a point between thousands, a comma before the
// decimals. MIL is what every listing prints amounts with; the mask helpers
// give the same look to the amount boxes and grid columns of the windows.
//
// Plain functions on exact decimals; safe from any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "storage/decimal.h"

namespace tolmo::reports {

using storage::Decimal;

// `amount` rounded half away from zero to `d` decimals and written right-aligned
// in exactly `w` characters. Rather than overflow it drops decimals, then the
// thousands points, then scales by thousands with the suffix "M", "M2" ...;
// w stars when nothing fits. An empty text for w <= 0.
QString MIL(Decimal amount, int w, int d);

// The digits of |whole| grouped by three with "."; "-" in front when
// `sign_source` is negative.
QString MIL_PUNTOS(int64_t whole, Decimal sign_source);
// As above with the integer part (truncated toward zero) of `whole`.
QString MIL_PUNTOS(Decimal whole, Decimal sign_source);

// The value of a number written the Spanish way ("1.234,56" gives 1234.56):
// points removed, the comma read as the decimal point, and the leading number
// read as far as it goes; 0 when the text does not start with a number.
Decimal MILQUITAR(const QString& text);

// An amount mask of the windows, "9,999,999,999.99 " or "99,999,999,999.99 ":
// its count of integer digits and of decimals. In the European display mode the
// user sees and types "." between thousands and "," before the decimals.
struct AmountMask {
  int integer_digits = 10;
  int decimals = 2;

  // Reads a mask written with "9", "," and "." (blanks ignored).
  static AmountMask Parse(const QString& mask);
  // The mask most amount boxes use.
  static AmountMask Standard() { return Parse(QStringLiteral("9,999,999,999.99 ")); }
};

// The text an amount box shows: "-1.234,56" (no padding), rounded to the mask's
// decimals. An amount with more integer digits than the mask holds shows as
// stars, as the box cannot display it.
QString MaskedAmountText(Decimal value, const AmountMask& mask);

// An amount typed by the user, read the Spanish way without guessing: blanks
// ignored, an optional sign, "," before the decimals and "." between
// thousands. A "." is read as a thousands point only where it can be one
// (one to three digits before the first, exactly three after each, no comma
// needed); a single "." that cannot be one is the decimal sign ("10.50",
// "1210.5"); anything else ("1.2.3", "1,2.5") is refused. An empty text is 0.
// More decimals than the mask holds, or more integer digits, are refused
// rather than rounded or cut.
struct TypedAmount {
  std::optional<Decimal> value;  // set when the text was read
  QString error;                 // otherwise, the message for the user (Spanish)

  bool ok() const { return value.has_value(); }
};
TypedAmount ReadTypedAmount(const QString& text, const AmountMask& mask);

// The value of ReadTypedAmount; nullopt when it refuses the text.
std::optional<Decimal> MaskedAmountValue(const QString& text, const AmountMask& mask);

}  // namespace tolmo::reports
