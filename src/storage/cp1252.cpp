#include "storage/cp1252.h"

#include <cstdint>

namespace tolmo::storage {

namespace {

// Unicode of bytes 0x80..0x9F.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string* s, uint32_t cp) {
  if (cp < 0x80) {
    s->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c >= 0x80 && c < 0xA0) AppendUtf8(&out, kHigh[c - 0x80]);
    else AppendUtf8(&out, c);
  }
  return out;
}

bool Utf8ToCp1252(std::string_view s, std::string* out, std::string* bad) {
  out->clear();
  out->reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { if (bad) *bad = std::string(1, static_cast<char>(c)); return false; }
    if (i + len > s.size()) { if (bad) *bad = std::string(s.substr(i)); return false; }
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80) { if (bad) *bad = std::string(s.substr(i, len)); return false; }
      cp = (cp << 6) | (d & 0x3F);
    }
    int byte = -1;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      byte = static_cast<int>(cp);
    } else {
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] == cp) { byte = 0x80 + k; break; }
    }
    if (byte < 0) { if (bad) *bad = std::string(s.substr(i, len)); return false; }
    out->push_back(static_cast<char>(byte));
    i += len;
  }
  return true;
}

}  // namespace tolmo::storage
