// Spanish bank account texts (entity, office, check digits, number: 4, 4, 2
// and 10 digits) in their fixed forms, and their two check digits.
#pragma once

#include <QString>

namespace tolmo::ui {

// The account text in a fixed form. Its 20-character form is the text
// without blanks and "-", right-aligned in 20 (a longer rest keeps its first
// 20 characters); the parts are taken from it by position.
//   1 or 20: the 20-character form;
//   2 or 24: entity-office-check-number (23 characters);
//   3 or 30: " entity-office -check-number" and 5 blanks (30 characters);
//   any other n: the 20-character form filled with blanks or cut to n.
QString CTA_BAN_TOLMO(const QString& text, int form = 20);

// The account's check, from its 20-character form.
struct BankAccountCheck {
  QString form20;
  bool complete = false;  // entity and office of 4 characters, number of 10
  bool correct = false;   // stored check digits right, or an empty account
  QString completed;      // form20 with the computed check digits when complete
};
BankAccountCheck CheckBankAccount(const QString& text);

// Mode 2: the account with its check digits put right, when its parts are
// complete, in the form given by the length of `text` (so a text of 20, 24 or
// 30 characters comes back in that form, and a longer one as the 20
// characters filled with blanks to its length). A text shorter than 20
// characters can hold no complete account and comes back as it is.
// Mode 0 (the default): the same, after the stop message "Cuenta Bancaria
// Erronea" when the account is wrong. (Mode 1 is BankAccountIsCorrect.)
QString CTA_BAN(const QString& text, int mode = 0);

// CTA_BAN mode 1: whether the account is acceptable: its check digits are
// right, or it holds nothing but blanks and "-".
bool BankAccountIsCorrect(const QString& text);

}  // namespace tolmo::ui
