// The identifiers a bank file carries: the tax id reduced to its digits and
// letters, amounts in cents, IBANs (ISO 13616) built from the 20-digit
// Spanish accounts, the SEPA creditor identifier, BICs, and texts brought to
// the SEPA character set.
//
// Plain functions, no tables.
#pragma once

#include <QString>

#include "core/field_values.h"

namespace tolmo::remittances {

// IMPNIF: the digits and letters of `text` in order, everything else dropped.
QString IMPNIF(const QString& text);

// FTONUMNOR(amount, 1): the amount in cents as digits (two decimals, rounded;
// no decimal point, no leading blanks). A negative amount keeps its "-".
QString FTONUMNOR(const core::Amount& amount, int mode = 1);

// The ISO 7064 mod 97-10 remainder of `text` (digits, and letters counted as
// 10 for A ... 35 for Z); -1 when it holds anything else.
int Mod97(const QString& text);

// An IBAN built from, or checked in, a stored account text.
struct IbanResult {
  QString iban;   // the electronic form (no blanks), when ok
  QString error;  // why there is none: "sin cuenta", "cuenta incompleta" ...
  bool ok() const { return error.isEmpty(); }
};

// The IBAN of a stored bank account. A text that starts with two letters is
// an IBAN as typed (blanks and "-" dropped, upper case) and must pass its
// check digits; anything else must be a complete 20-digit Spanish account
// whose own control digits are right, and gets "ES" and its check digits.
IbanResult IbanFromAccount(const QString& stored);

// Whether `iban` (electronic form) has a known length for its country, only
// letters and digits, and right check digits.
bool IbanIsValid(const QString& iban);

// The SEPA creditor identifier: "ES", two check digits over the national id
// and "ES00", the three-character business code `suffix`, and the national
// id (the tax id reduced by IMPNIF). Empty when the tax id holds nothing.
QString CreditorIdentifier(const QString& tax_id, const QString& suffix);
// Whether a creditor identifier's check digits are right.
bool CreditorIdentifierIsValid(const QString& id);

// Whether `bic` is a BIC of 8 or 11 characters (bank, country, place, branch).
bool BicIsValid(const QString& bic);

// `text` in the SEPA character set (a-z A-Z 0-9 / - ? : ( ) . , ' + and the
// blank): accented letters lose their accents, "Ñ" becomes "N", "&" "+",
// "º" "o", "ª" "a", anything else a blank; runs of blanks are kept single,
// the ends trimmed and the result cut to `max_length` characters.
QString SepaText(const QString& text, int max_length);

}  // namespace tolmo::remittances
