// The value a listing hands to printdata: text, an exact number with its own
// count of decimals, a date, a logical, or a callback that yields one of them.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <variant>

#include "storage/decimal.h"

namespace tolmo::reports {

class PrintValue {
 public:
  using Callback = std::function<PrintValue()>;
  // Values with no text of their own: an object prints as "< Object >", a
  // list as "< Array >".
  struct Object {};
  struct Array {};

  PrintValue() = default;  // nothing; prints as an empty text
  PrintValue(const QString& text) : v_(text) {}
  PrintValue(const char* text) : v_(QString::fromUtf8(text)) {}
  PrintValue(int n) : v_(Number{storage::Decimal::FromInt(n), 0}) {}
  PrintValue(long long n) : v_(Number{storage::Decimal::FromInt(n), 0}) {}
  PrintValue(storage::Decimal n, int decimals) : v_(Number{n, decimals}) {}
  PrintValue(QDate date) : v_(date) {}
  PrintValue(bool flag) : v_(flag) {}
  PrintValue(Callback callback) : v_(std::move(callback)) {}
  PrintValue(Object o) : v_(o) {}
  PrintValue(Array a) : v_(a) {}

  // The value with every callback evaluated until it yields a plain value.
  PrintValue Resolved() const;
  // The printed text of a resolved value: text as it is; a number as its plain
  // decimal text with its own decimals ("-1234.50"); a date "dd-mm-yyyy" (an
  // empty date "  -  -    "); a logical "T" or "F"; "< Object >", "< Array >";
  // nothing as an empty text. A callback is resolved first.
  QString ToText() const;

  bool IsNumber() const { return std::holds_alternative<Number>(v_); }
  bool IsText() const { return std::holds_alternative<QString>(v_); }
  storage::Decimal number() const { return IsNumber() ? std::get<Number>(v_).value : storage::Decimal(); }
  int decimals() const { return IsNumber() ? std::get<Number>(v_).decimals : 0; }

 private:
  struct Number {
    storage::Decimal value;
    int decimals = 0;
  };
  std::variant<std::monostate, QString, Number, QDate, bool, Callback, Object, Array> v_;
};

}  // namespace tolmo::reports
