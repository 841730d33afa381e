#include "ui/bank_accounts.h"

#include "ui/dialogs.h"
#include "ui/padding.h"

namespace tolmo::ui {
namespace {

QString Form20(const QString& text) {
  QString packed = text;
  packed.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
  return PadLeft(packed, 20);
}

// Anything but a digit counts as 0.
int DigitAt(const QString& s, int i) {
  const QChar c = s[i];
  return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.digitValue() : 0;
}

int CheckDigit(int sum) {
  const int d = 11 - sum % 11;
  return d == 10 ? 1 : d == 11 ? 0 : d;
}

}  // namespace

QString CTA_BAN_TOLMO(const QString& text, int form) {
  const QString f = Form20(text);
  const QString entity = f.mid(0, 4);
  const QString office = f.mid(4, 4);
  const QString check = f.mid(8, 2);
  const QString number = f.mid(10, 10);
  const QString dash = QStringLiteral("-");
  switch (form) {
    case 1:
    case 20: return f;
    case 2:
    case 24: return entity + dash + office + dash + check + dash + number;
    case 3:
    case 30:
      return QStringLiteral(" ") + entity + dash + office + QStringLiteral(" -") + check + dash +
             number + Blanks(5);
    default: return PadRight(f, form);
  }
}

BankAccountCheck CheckBankAccount(const QString& text) {
  BankAccountCheck result;
  result.form20 = Form20(text);
  result.completed = result.form20;
  const QString& f = result.form20;
  result.complete = f.mid(0, 4).trimmed().size() == 4 && f.mid(4, 4).trimmed().size() == 4 &&
                    f.mid(10, 10).trimmed().size() == 10;
  if (!result.complete) {
    QString rest = text;
    rest.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    result.correct = rest.isEmpty();
    return result;
  }
  static const int kBankWeights[] = {4, 8, 5, 10, 9, 7, 3, 6};
  static const int kNumberWeights[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
  int a = 0;
  for (int i = 0; i < 8; ++i) a += DigitAt(f, i) * kBankWeights[i];
  int b = 0;
  for (int i = 0; i < 10; ++i) b += DigitAt(f, 10 + i) * kNumberWeights[i];
  const QString digits = QString::number(CheckDigit(a)) + QString::number(CheckDigit(b));
  result.completed = f.left(8) + digits + f.mid(10);
  result.correct = f.mid(8, 2) == digits;
  return result;
}

QString CTA_BAN(const QString& text, int mode) {
  const BankAccountCheck check = CheckBankAccount(text);
  if (mode == 0 && !check.correct) MsgStop(QStringLiteral("Cuenta Bancaria Erronea"));
  // Cutting the 20-character form to a shorter text would drop what was
  // typed; such a text holds no complete account anyway.
  if (text.size() < 20) return text;
  return CTA_BAN_TOLMO(check.completed, static_cast<int>(text.size()));
}

bool BankAccountIsCorrect(const QString& text) { return CheckBankAccount(text).correct; }

}  // namespace tolmo::ui
