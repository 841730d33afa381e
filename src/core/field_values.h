// Conversions between field bytes (Windows-1252, fixed width) and the values the
// rest of the program works with: QString texts, exact amounts, QDate dates.
// The one place where texts are converted, padded and cut to a field's width.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "storage/dbf.h"
#include "storage/decimal.h"

namespace tolmo::core {

using Amount = storage::Decimal;

// Field bytes → text (trailing blanks removed).
QString TextFromField(std::string_view bytes);
// Text → Windows-1252 bytes; nullopt when the text holds a character the code
// page cannot hold (`bad` receives it, for the message).
std::optional<std::string> FieldFromText(const QString& text, QString* bad = nullptr);

QDate DateFromDbf(const storage::DbfDate& d);
storage::DbfDate DbfFromDate(const QDate& d);

// A date as the program writes it for the user, dd-mm-aaaa; empty for no date.
QString DateText(const QDate& d);

// "1234.5" style parsing of user or file input into an amount; nullopt when invalid.
std::optional<Amount> AmountFromText(const QString& text);

}  // namespace tolmo::core
