// Index key expressions: the small xBase expression language the tags of our
// tables use, compiled once against a table's field list and evaluated on raw
// record buffers.
//
// The language: field names, numeric and quoted text literals, + - * / with
// parentheses, STR(n[, width[, decimals]]), DTOS(date), UPPER(text) and
// SERIE(series, number[, line[, mode]]). "+" joins texts, adds numbers and
// moves a date by days. Text results have a fixed width known at compile
// time, which is the key length of a character tag.
//
// A compiled KeyExpression is immutable: it may be shared and evaluated by
// several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/dbf.h"
#include "storage/decimal.h"
#include "storage/status.h"

namespace tolmo::storage {

enum class KeyType : uint8_t {
  kCharacter,  // stored bytes, blank padded, Spanish Windows-1252 order
  kNumeric,    // 8-byte transformed IEEE double
  kDate,       // Julian day number, encoded like a number
};

// Length of numeric and date keys.
inline constexpr int kNumericKeyLength = 8;

// The 8-byte key of a number: the IEEE-754 double big-endian, with the sign
// bit flipped for values >= 0 and every bit inverted for negative ones, so
// that keys compare like the numbers with memcmp. -0 is stored as +0.
void EncodeNumericKey(double value, uint8_t out[kNumericKeyLength]);
std::string NumericKey(double value);
double DecodeNumericKey(const uint8_t in[kNumericKeyLength]);
// Key of a date given as its Julian day number (0 for an empty date).
std::string DateKey(int64_t julian_day);

// Julian day number of a stored "yyyymmdd" date; 0 for a blank or invalid
// date.
int64_t JulianDayOfText(std::string_view eight);

// SERIE(series, number, line, mode): the key of an invoice and its lines.
// Mode other than 2/-2: the first character of the series after leading
// blanks (a blank when empty), the number right-aligned in 10 characters and,
// when given, the line right-aligned in 3. Mode 2/-2: the byte following the
// series letter and 13 blanks, a key above every key of that series.
std::string SERIE(std::string_view series, Decimal number,
                     std::optional<Decimal> line = std::nullopt, int mode = 0);

class KeyExpression {
 public:
  ~KeyExpression();
  KeyExpression(const KeyExpression&) = delete;
  KeyExpression& operator=(const KeyExpression&) = delete;

  // Compiles `text` against the fields of a table. On failure *out is empty
  // and the status says why, quoting the expression: kUnsupported for a
  // function this program does not know (a function of another program),
  // kInvalidArgument for an unknown field, a syntax error or mixed types.
  static Status Compile(std::string_view text, const std::vector<FieldInfo>& fields,
                        std::unique_ptr<KeyExpression>* out);

  // The expression as written.
  const std::string& text() const;
  KeyType type() const;
  // Bytes of the key: the text width for character keys, 8 otherwise.
  int key_length() const;

  // Writes the key of `record` (a whole record buffer, deletion mark first,
  // at least as long as the fields it was compiled against) into
  // out[0..key_length()), as the index stores it. Unreadable numbers count as
  // 0 and invalid dates as empty, as the xBase programs do.
  void Evaluate(const char* record, char* out) const;
  std::string Key(std::string_view record) const;

  // Whether the key reads field number `field` (an index into the field list).
  bool UsesField(int field) const;

  struct Node;

 private:
  KeyExpression();
  struct Rep;
  std::unique_ptr<Rep> rep_;
};

}  // namespace tolmo::storage
