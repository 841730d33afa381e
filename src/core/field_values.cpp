#include "core/field_values.h"

#include "storage/cp1252.h"

namespace tolmo::core {

QString TextFromField(std::string_view bytes) {
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
  return QString::fromStdString(storage::Cp1252ToUtf8(bytes));
}

std::optional<std::string> FieldFromText(const QString& text, QString* bad) {
  std::string out, offending;
  if (!storage::Utf8ToCp1252(text.toStdString(), &out, &offending)) {
    if (bad) *bad = QString::fromStdString(offending);
    return std::nullopt;
  }
  return out;
}

QDate DateFromDbf(const storage::DbfDate& d) {
  if (d.empty()) return QDate();
  return QDate(d.year, d.month, d.day);
}

storage::DbfDate DbfFromDate(const QDate& d) {
  if (!d.isValid()) return storage::DbfDate{};
  return storage::DbfDate{d.year(), d.month(), d.day()};
}

QString DateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString(); }

std::optional<Amount> AmountFromText(const QString& text) {
  return Amount::Parse(text.trimmed().toStdString());
}

}  // namespace tolmo::core
