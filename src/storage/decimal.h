// Exact decimal number: a signed 64-bit count of millionths.
//
// Every numeric field of the tables fits (N 14,3 amounts up to 9,999,999,999.999,
// N 16,5 prices, N 5,2 rates). Products and quotients go through 128-bit
// intermediates; rounding is half away from zero. Values are parsed from and
// written to field text without passing through binary floating point.
// A plain value type, safe to copy and share between threads.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolmo::storage {

class Decimal {
 public:
  static constexpr int kScaleDigits = 6;
  static constexpr int64_t kScale = 1000000;

  constexpr Decimal() = default;
  static constexpr Decimal FromMillionths(int64_t m) { Decimal d; d.m_ = m; return d; }
  static constexpr Decimal FromInt(int64_t v) { return FromMillionths(v * kScale); }
  // Parses "  -123.45", "+7", "0.5", ".5", "1,5" (comma as decimal point too).
  // Leading/trailing blanks are ignored; an all-blank text is 0. More than six
  // decimals are rounded half away from zero. nullopt for anything else,
  // including xBase's "****" overflow marker and values out of range.
  static std::optional<Decimal> Parse(std::string_view text);

  constexpr int64_t millionths() const { return m_; }
  // Integer part, truncated toward zero.
  constexpr int64_t IntegerPart() const { return m_ / kScale; }
  double ToDouble() const { return static_cast<double>(m_) / static_cast<double>(kScale); }
  constexpr bool IsZero() const { return m_ == 0; }
  constexpr bool IsNegative() const { return m_ < 0; }

  // Rounded half away from zero to `decimals` places (0..6).
  Decimal Rounded(int decimals) const;
  // Plain text with exactly `decimals` places, rounded: "-1234.50".
  std::string ToString(int decimals) const;
  // Right-aligned field text of `width` characters with `decimals` places, as a
  // dBase N field stores it. nullopt when the rounded value does not fit.
  std::optional<std::string> ToFieldText(int width, int decimals) const;

  constexpr Decimal operator-() const { return FromMillionths(-m_); }
  constexpr Decimal operator+(Decimal o) const { return FromMillionths(m_ + o.m_); }
  constexpr Decimal operator-(Decimal o) const { return FromMillionths(m_ - o.m_); }
  Decimal& operator+=(Decimal o) { m_ += o.m_; return *this; }
  Decimal& operator-=(Decimal o) { m_ -= o.m_; return *this; }
  // Product and quotient rounded half away from zero to millionths.
  Decimal operator*(Decimal o) const;
  // Division by zero gives 0 (callers check the divisor where it matters).
  Decimal operator/(Decimal o) const;
  constexpr auto operator<=>(const Decimal&) const = default;

 private:
  int64_t m_ = 0;
};

}  // namespace tolmo::storage
