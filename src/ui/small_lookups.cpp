#include "ui/small_lookups.h"

#include <QStringList>

#include "ui/dialogs.h"

namespace tolmo::ui {

int LIM_CAM() {
  static const QStringList kItems = {
      QStringLiteral(" #  ALMUADILLA  # "), QStringLiteral(" ; PUNTO Y COMA ; "),
      QStringLiteral(" ,     COMA     , "), QStringLiteral(" *  ASTERISCO   * "),
      QStringLiteral("     ESPACIO      "), QStringLiteral("    TABULACION    "),
  };
  static const int kCodes[] = {35, 59, 44, 42, 32, 9};
  const auto chosen =
      Dialogs().ChooseItem(QStringLiteral("Limitador de campo"), QStringLiteral("Limitador"), kItems, 0);
  if (!chosen || *chosen < 0 || *chosen >= kItems.size()) return 35;
  return kCodes[*chosen];
}

storage::Decimal CAJA_UNI(const QString& description, storage::Decimal quantity, int mode) {
  using storage::Decimal;
  constexpr int kMark = 28;  // position 29, counted from 0
  const QChar at_mark = description.size() > kMark ? description[kMark] : QChar();
  if (mode == 3) return Decimal::FromInt(at_mark == QLatin1Char('/') ? 2 : 1);

  QChar kind;
  if (description.lastIndexOf(QLatin1Char('x')) == kMark) {
    kind = QLatin1Char('x');
  } else if (description.lastIndexOf(QLatin1Char('/')) == kMark) {
    kind = QLatin1Char('/');
  } else {
    return Decimal();
  }

  // The digits just before the mark, walking back at most to position 2.
  int start = kMark;
  const auto is_digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  while (start > 1 && is_digit(description[start - 1])) --start;
  // Longer runs are no pack size; keeping them out also keeps N in range.
  const int64_t pack = kMark - start <= 9 ? description.mid(start, kMark - start).toLongLong() : 0;
  const Decimal n = Decimal::FromInt(pack);
  if (mode == 2) return n;
  // No number before the mark: nothing to convert (and no division by 0).
  if (pack == 0) return Decimal();
  return kind == QLatin1Char('x') ? quantity / n : quantity * n;
}

}  // namespace tolmo::ui
