#include "remittances/bank_ids.h"

#include <QHash>

#include "ui/bank_accounts.h"

namespace tolmo::remittances {

namespace {

QString Compact(const QString& text) {
  QString out;
  for (QChar c : text)
    if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('.')) out += c.toUpper();
  return out;
}

bool AllDigits(const QString& s) {
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return !s.isEmpty();
}

bool IsAsciiLetter(QChar c) { return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }

// The two check digits of ISO 7064 mod 97-10 for `body` followed by
// `country` + "00".
QString CheckDigits(const QString& body, const QString& country) {
  const int r = Mod97(body + country + QStringLiteral("00"));
  if (r < 0) return QString();
  return QStringLiteral("%1").arg(98 - r, 2, 10, QLatin1Char('0'));
}

// IBAN lengths of the SEPA countries.
int IbanLength(const QString& country) {
  static const QHash<QString, int> kLengths = {
      {"AD", 24}, {"AT", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21}, {"CY", 28}, {"CZ", 24}, {"DE", 22},
      {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FR", 27}, {"GB", 22}, {"GI", 23}, {"GR", 27},
      {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IS", 26}, {"IT", 27}, {"LI", 21}, {"LT", 20}, {"LU", 20},
      {"LV", 21}, {"MC", 27}, {"MT", 31}, {"NL", 18}, {"NO", 15}, {"PL", 28}, {"PT", 25}, {"RO", 24},
      {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"VA", 22}};
  return kLengths.value(country, 0);
}

}  // namespace

QString IMPNIF(const QString& text) {
  QString out;
  for (QChar c : text)
    if (c.isLetterOrNumber()) out += c;
  return out;
}

QString FTONUMNOR(const core::Amount& amount, int /*mode*/) {
  QString s = QString::fromStdString(amount.Rounded(2).ToString(2)).trimmed();
  s.remove(QLatin1Char('.'));
  return s;
}

int Mod97(const QString& text) {
  int r = 0;
  for (QChar c : text) {
    int v;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      v = c.unicode() - '0';
      r = (r * 10 + v) % 97;
    } else if (IsAsciiLetter(c.toUpper())) {
      v = c.toUpper().unicode() - 'A' + 10;
      r = (r * 100 + v) % 97;
    } else {
      return -1;
    }
  }
  return r;
}

bool IbanIsValid(const QString& iban) {
  if (iban.size() < 4 || !IsAsciiLetter(iban[0]) || !IsAsciiLetter(iban[1])) return false;
  if (iban.size() != IbanLength(iban.left(2))) return false;
  for (QChar c : iban)
    if (!(IsAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))) return false;
  return Mod97(iban.mid(4) + iban.left(4)) == 1;
}

IbanResult IbanFromAccount(const QString& stored) {
  IbanResult r;
  const QString c = Compact(stored);
  if (c.isEmpty()) {
    r.error = QStringLiteral("sin cuenta bancaria");
    return r;
  }
  if (c.size() >= 2 && IsAsciiLetter(c[0]) && IsAsciiLetter(c[1])) {
    if (!IbanIsValid(c)) {
      r.error = QStringLiteral("IBAN erróneo");
      return r;
    }
    // A Spanish IBAN holds a Spanish account: its own digits must be right too.
    if (c.startsWith(QLatin1String("ES")) && !ui::CheckBankAccount(c.mid(4)).correct) {
      r.error = QStringLiteral("dígitos de control de la cuenta erróneos");
      return r;
    }
    r.iban = c;
    return r;
  }
  if (!AllDigits(c)) {
    r.error = QStringLiteral("la cuenta tiene caracteres que no son cifras");
    return r;
  }
  if (c.size() != 20) {
    r.error = QStringLiteral("cuenta incompleta (%1 cifras de 20)").arg(c.size());
    return r;
  }
  if (!ui::CheckBankAccount(c).correct) {
    r.error = QStringLiteral("dígitos de control de la cuenta erróneos");
    return r;
  }
  r.iban = QStringLiteral("ES") + CheckDigits(c, QStringLiteral("ES")) + c;
  return r;
}

QString CreditorIdentifier(const QString& tax_id, const QString& suffix) {
  const QString nif = IMPNIF(tax_id).toUpper();
  if (nif.isEmpty()) return QString();
  const QString digits = CheckDigits(nif, QStringLiteral("ES"));
  if (digits.isEmpty()) return QString();
  return QStringLiteral("ES") + digits + suffix + nif;
}

bool CreditorIdentifierIsValid(const QString& id) {
  // Country, check digits, three characters of business code, national id.
  if (id.size() < 8 || !IsAsciiLetter(id[0]) || !IsAsciiLetter(id[1])) return false;
  return Mod97(id.mid(7) + id.left(4)) == 1;
}

bool BicIsValid(const QString& bic) {
  // Bank (4 letters), country (2 letters), place (a letter or a digit from 2,
  // then anything but "O"), and an optional branch of 3.
  if (bic.size() != 8 && bic.size() != 11) return false;
  const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  for (int i = 0; i < bic.size(); ++i) {
    const QChar c = bic[i];
    bool ok = IsAsciiLetter(c) || digit(c);
    if (i < 6) ok = IsAsciiLetter(c);
    if (i == 6) ok = IsAsciiLetter(c) || (digit(c) && c >= QLatin1Char('2'));
    if (i == 7) ok = ok && c != QLatin1Char('O');
    if (!ok) return false;
  }
  return true;
}

QString SepaText(const QString& text, int max_length) {
  static const QString kAllowed = QStringLiteral("/-?:().,'+ ");
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  for (QChar c : decomposed) {
    if (c.category() == QChar::Mark_NonSpacing) continue;
    QChar m = c;
    if (c == QLatin1Char('&')) m = QLatin1Char('+');
    else if (c == QChar(0x00BA)) m = QLatin1Char('o');
    else if (c == QChar(0x00AA)) m = QLatin1Char('a');
    const bool ok = (m >= QLatin1Char('a') && m <= QLatin1Char('z')) || (m >= QLatin1Char('A') && m <= QLatin1Char('Z')) ||
                    (m >= QLatin1Char('0') && m <= QLatin1Char('9')) || kAllowed.contains(m);
    if (!ok) m = QLatin1Char(' ');
    if (m == QLatin1Char(' ') && (out.isEmpty() || out.endsWith(QLatin1Char(' ')))) continue;
    out += m;
  }
  out = out.trimmed();
  if (out.size() > max_length) out = out.left(max_length).trimmed();
  return out;
}

}  // namespace tolmo::remittances
