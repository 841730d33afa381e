#include "storage/decimal.h"

#include <cstdlib>

namespace tolmo::storage {

namespace {

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// a / b rounded half away from zero, both in 128 bits.
__int128 DivRound(__int128 a, __int128 b) {
  bool neg = (a < 0) != (b < 0);
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  __int128 q = a / b;
  __int128 r = a % b;
  if (r * 2 >= b) ++q;
  return neg ? -q : q;
}

constexpr __int128 kMax = static_cast<__int128>(INT64_MAX);

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\0')) --n;
  if (i == n) return Decimal();
  bool neg = false;
  if (text[i] == '-' || text[i] == '+') {
    neg = text[i] == '-';
    ++i;
    while (i < n && text[i] == ' ') ++i;  // "- 5" as some writers pad it
  }
  __int128 value = 0;
  int digits = 0, frac = 0;
  bool point = false;
  bool round_up = false, rounding_seen = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c == '.' || c == ',') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    ++digits;
    if (point) {
      if (frac == kScaleDigits) {
        if (!rounding_seen) { round_up = c >= '5'; rounding_seen = true; }
        continue;
      }
      ++frac;
    }
    value = value * 10 + (c - '0');
    if (value > kMax) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  value *= kPow10[kScaleDigits - frac];
  if (round_up) ++value;
  if (value > kMax) return std::nullopt;
  return FromMillionths(static_cast<int64_t>(neg ? -value : value));
}

Decimal Decimal::Rounded(int decimals) const {
  if (decimals >= kScaleDigits) return *this;
  if (decimals < 0) decimals = 0;
  int64_t unit = kPow10[kScaleDigits - decimals];
  return FromMillionths(static_cast<int64_t>(DivRound(m_, unit) * unit));
}

std::string Decimal::ToString(int decimals) const {
  if (decimals > kScaleDigits) decimals = kScaleDigits;
  if (decimals < 0) decimals = 0;
  int64_t m = Rounded(decimals).m_;
  bool neg = m < 0;
  uint64_t a = neg ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
  uint64_t ip = a / kScale, fp = a % kScale;
  std::string s = std::to_string(ip);
  if (decimals > 0) {
    std::string f = std::to_string(fp + kScale).substr(1);  // six digits, zero-padded
    s += '.';
    s += f.substr(0, decimals);
  }
  if (neg && a != 0) s.insert(s.begin(), '-');
  return s;
}

std::optional<std::string> Decimal::ToFieldText(int width, int decimals) const {
  std::string s = ToString(decimals);
  if (static_cast<int>(s.size()) > width) {
    // A value below one may drop its leading zero ("-.5" in width 3), as dBase does.
    if (s.size() >= 2 && s[0] == '0' && s[1] == '.' && static_cast<int>(s.size()) - 1 <= width) {
      s.erase(0, 1);
    } else if (s.size() >= 3 && s[0] == '-' && s[1] == '0' && s[2] == '.' &&
               static_cast<int>(s.size()) - 1 <= width) {
      s.erase(1, 1);
    } else {
      return std::nullopt;
    }
  }
  return std::string(width - s.size(), ' ') + s;
}

Decimal Decimal::operator*(Decimal o) const {
  __int128 p = DivRound(static_cast<__int128>(m_) * o.m_, kScale);
  if (p > kMax) p = kMax;
  if (p < -kMax) p = -kMax;
  return FromMillionths(static_cast<int64_t>(p));
}

Decimal Decimal::operator/(Decimal o) const {
  if (o.m_ == 0) return Decimal();
  __int128 q = DivRound(static_cast<__int128>(m_) * kScale, o.m_);
  if (q > kMax) q = kMax;
  if (q < -kMax) q = -kMax;
  return FromMillionths(static_cast<int64_t>(q));
}

}  // namespace tolmo::storage
