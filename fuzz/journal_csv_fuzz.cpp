// Reads arbitrary bytes as an entry import file: any input gives entries or a
// refusal, never a crash, and every entry it accepts balances and has a date.
#include <cstdint>
#include <cstdlib>

#include "journal/entry_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  auto lookup = [](const QString& typed, QString* why) -> std::optional<int64_t> {
    bool ok = false;
    const qlonglong code = QString(typed).remove(QLatin1Char('.')).remove(QLatin1Char(',')).toLongLong(&ok);
    if (!ok || code <= 0) {
      *why = QStringLiteral("no existe");
      return std::nullopt;
    }
    return code;
  };
  std::vector<tolmo::journal::CsvEntry> entries;
  QString error;
  if (!tolmo::journal::ReadEntryCsv(bytes, lookup, 999, &entries, &error)) return 0;
  for (const auto& e : entries) {
    if (!e.refusal.isEmpty()) continue;
    tolmo::core::Amount debit, credit;
    for (const auto& l : e.lines) {
      debit += l.debit;
      credit += l.credit;
    }
    if (debit != credit || !e.date.isValid() || e.lines.empty()) std::abort();
  }
  return 0;
}
