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

namespace {
std::optional<Decimal> ParseGeneral(std::string_view text);
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  // Fast path for what fields hold: blanks, an optional sign, at most 18
  // digits with at most six decimals. Anything else takes the general path.
  const char* p = text.data();
  const char* e = p + text.size();
  while (p < e && *p == ' ') ++p;
  while (e > p && e[-1] == ' ') --e;
  if (p == e) return Decimal();
  bool neg = false;
  if (*p == '-') { neg = true; ++p; }
  int64_t v = 0;
  int digits = 0;
  const char* dot = nullptr;
  for (const char* q = p; q < e; ++q) {
    unsigned d = static_cast<unsigned>(*q - '0');
    if (d < 10) {
      v = v * 10 + d;
      ++digits;
    } else if (*q == '.' && !dot) {
      dot = q;
    } else {
      return ParseGeneral(text);
    }
  }
  const int frac = dot ? static_cast<int>(e - dot - 1) : 0;
  if (digits == 0 || digits > 18 || frac > kScaleDigits || digits - frac + kScaleDigits > 18)
    return ParseGeneral(text);
  v *= kPow10[kScaleDigits - frac];
  return FromMillionths(neg ? -v : v);
}

namespace {
std::optional<Decimal> ParseGeneral(std::string_view text) {
  constexpr int kScaleDigits = Decimal::kScaleDigits;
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
  // Up to 18 significant digits fit an int64 without checks; longer texts
  // (rare: wide fields of other programs) take the 128-bit path below.
  int64_t value = 0;
  int digits = 0, frac = 0;
  bool point = false, round_up = false, rounding_seen = false;
  __int128 wide = -1;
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
    if (wide < 0 && value < 100000000000000000LL) {
      value = value * 10 + (c - '0');
    } else {
      if (wide < 0) wide = value;
      wide = wide * 10 + (c - '0');
      if (wide > kMax) return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  __int128 v = wide < 0 ? static_cast<__int128>(value) : wide;
  v *= kPow10[kScaleDigits - frac];
  if (round_up) ++v;
  if (v > kMax) return std::nullopt;
  return Decimal::FromMillionths(static_cast<int64_t>(neg ? -v : v));
}
}  // namespace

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
  if (decimals > kScaleDigits) decimals = kScaleDigits;
  if (decimals < 0) decimals = 0;
  if (width <= 0 || width > 64) return std::nullopt;
  int64_t m = Rounded(decimals).m_;
  const bool neg = m < 0;
  uint64_t a = neg ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
  uint64_t ip = a / kScale, fp = (a % kScale) / static_cast<uint64_t>(kPow10[kScaleDigits - decimals]);
  // Digits are written from the right end of a buffer.
  char buf[64];
  int p = 64;
  for (int k = 0; k < decimals; ++k) { buf[--p] = static_cast<char>('0' + fp % 10); fp /= 10; }
  if (decimals > 0) buf[--p] = '.';
  const int int_start = p;
  do { buf[--p] = static_cast<char>('0' + ip % 10); ip /= 10; } while (ip);
  if (neg && a != 0) buf[--p] = '-';
  int len = 64 - p;
  if (len > width) {
    // A value below one may drop its leading zero ("-.5" in width 3), as dBase does.
    const bool zero_int = int_start - p - (neg && a != 0 ? 1 : 0) == 1 && buf[int_start - 1] == '0' && decimals > 0;
    if (!zero_int || len - 1 > width) return std::nullopt;
    if (neg && a != 0) { buf[int_start - 1] = '-'; ++p; } else { ++p; }
    len = 64 - p;
  }
  std::string out(static_cast<size_t>(width - len), ' ');
  out.append(buf + p, static_cast<size_t>(len));
  return out;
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
