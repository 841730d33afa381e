// The rules of the account window (WinCueDat1) without its widgets: what
// "Guardar" refuses, how it writes the record, and when the code box takes
// input. The window fills an AccountFields from its boxes and shows what
// comes back; the rules are tested from tables of cases without a screen
// (the pattern is described in journal/entry_draft.h).
//
// User-interface thread only, like every table operation.
#pragma once

#include <QString>
#include <cstdint>

#include "core/table.h"

namespace tolmo::accounts {

// The boxes of the window as typed.
struct AccountFields {
  QString code;  // T_CodCta as shown (normalised on leaving: "43000001")
  QString name, street, postal_code, town, province, country;
  int regime = -1;  // C_Regimen position; -1 when none is chosen
  QString tax_id, phone, fax, bank_account;
};

// What saving refuses before anything is written.
struct AccountSaveCheck {
  QString refusal;  // empty: saving may go on
  QString title;    // of the refusal's box
  QString field;    // the box to put the focus in (its object name), or empty

  bool refused() const { return !refusal.isEmpty(); }
};

// The code must be exactly eight digits of a complete code; every text must
// be one the tables' code page can hold.
AccountSaveCheck CheckAccountSave(const AccountFields& fields);

enum class AccountWrite {
  kSaved,
  kLocked,  // the record is being used by another copy: nothing written
  kFailed,  // the table could not be written
};

// Writes the account of `fields` into CUENTAS (open, in code order): the
// record of that code, or a new one. SALDO is never written here. Takes the
// record lock and releases it. Call only after CheckAccountSave passed.
AccountWrite WriteAccount(core::Table& cuentas, const AccountFields& fields);

// The message when WriteAccount did not save (title "Error").
QString AccountNotSavedMessage();

// Whether the code box takes input: only while editing and no existing
// account is on screen (a code that was not found may be typed again).
inline bool CodeBoxOpen(bool editing, bool account_loaded) { return editing && !account_loaded; }

}  // namespace tolmo::accounts
