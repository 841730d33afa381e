#include "ui/tax_ids.h"

#include <QStringList>
#include <optional>

#include "ui/dialogs.h"
#include "ui/padding.h"

namespace tolmo::ui {
namespace {

const QString kDniLetters = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE");

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QString Cleaned(const QString& id) {
  QString out;
  for (const QChar c : id.toUpper()) {
    if (IsDigit(c) || c.isLetter()) out += c;
  }
  return out;
}

// The letter of a personal id for the number written by the leading digits
// of `digits` (any length: the remainder is taken digit by digit); nullopt
// when that number is 0.
std::optional<QChar> PersonalLetter(const QString& digits) {
  int remainder = 0;
  bool nonzero = false;
  for (const QChar c : digits) {
    if (!IsDigit(c)) break;
    const int d = c.digitValue();
    nonzero = nonzero || d != 0;
    remainder = (remainder * 10 + d) % 23;
  }
  if (!nonzero) return std::nullopt;
  return kDniLetters[remainder];
}

struct Check {
  QString cleaned;
  bool wrong = false;
  QString corrected;  // what mode 0 returns without asking, or offers
  bool ask = false;   // a personal id with a different letter
};

int DigitSum(int n) {
  while (n > 9) n = n / 10 + n % 10;
  return n;
}

// Foreigners' and company ids: a leading letter, then seven characters.
Check CheckLetterId(const QString& cleaned) {
  Check check{cleaned, false, cleaned, false};
  const QChar first = cleaned[0];
  const QChar last = cleaned.back();
  const QString body = cleaned.mid(1, 7);

  // Foreigners' ids: the personal-id letter of the seven digits, after the
  // prefix digit the initial letter stands for (X 0, Y 1, Z 2).
  const int nie_prefix = QStringLiteral("XYZ").indexOf(first);
  if (nie_prefix >= 0) {
    const auto letter = PersonalLetter(QString::number(nie_prefix) + body);
    check.wrong = !letter || last != *letter;
    return check;
  }

  int d[8] = {0};  // d[1] .. d[7]; anything but a digit counts as 0
  for (int i = 0; i < body.size(); ++i) d[i + 1] = IsDigit(body[i]) ? body[i].digitValue() : 0;
  const int a = d[2] + d[4] + d[6];
  int b = 0;
  for (int i : {1, 3, 5, 7}) b += DigitSum(2 * d[i]);
  const int control = 10 - (a + b) % 10;  // 1 .. 10
  const QChar as_letter = QChar('A' + control - 1);
  const QChar as_digit = QChar('0' + control % 10);

  // Entities whose ids always end in a letter, those always in a digit, and
  // the rest, whose ids may carry either.
  static const QString kLetterOnly = QStringLiteral("KLMNPQRSW");
  static const QString kEither = QStringLiteral("CDFGJUV");
  if (kLetterOnly.contains(first)) {
    check.wrong = last != as_letter;
  } else if (kEither.contains(first)) {
    check.wrong = last != as_letter && last != as_digit;
  } else {
    check.wrong = last != as_digit;
  }
  return check;
}

Check CheckId(const QString& id) {
  const QString cleaned = Cleaned(id);
  if (!cleaned.isEmpty() && !IsDigit(cleaned[0])) return CheckLetterId(cleaned);

  Check check{cleaned, false, cleaned, false};
  QString number = cleaned;
  std::optional<QChar> given;
  if (!number.isEmpty() && !IsDigit(number.back())) {
    given = number.back();
    number.chop(1);
  }
  const auto letter = PersonalLetter(number);
  if (!letter) return check;  // a number of 0 is left as it is
  if (!given) {
    check.corrected = number + *letter;
  } else if (*given != *letter) {
    check.wrong = true;
    check.ask = true;
    check.corrected = number + *letter;
  }
  return check;
}

}  // namespace

QString DNI_LET(const QString& id, int mode) {
  if (mode != 0) return PadRight(Cleaned(id), id.size());
  const Check check = CheckId(id);
  if (!check.ask) return check.corrected;
  const QStringList lines = {
      QStringLiteral("D.N.I. Nacional erroneo"),
      id.trimmed() + QStringLiteral(" DNI erroneo "),
      check.corrected + QStringLiteral(" DNI correcto"),
      QString(),
      QString::fromUtf8("¿Desea modificar en DNI?"),
  };
  const bool change = Dialogs().Question(lines.join(QLatin1Char('\n')), QStringLiteral("error"));
  return change ? check.corrected : check.cleaned;
}

bool TaxIdIsWrong(const QString& id) { return CheckId(id).wrong; }

}  // namespace tolmo::ui
