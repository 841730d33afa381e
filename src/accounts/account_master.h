// The account master CUENTAS: what an account code is, how users type it and
// how line texts show it, the name and plan-group lookups, and the one balance
// update every posting routine goes through.
//
// Account codes are whole numbers of up to eight digits; a complete
// subaccount has exactly eight (10000000 to 99999999). Their first one, two,
// three and four digits are the group, subgroup, account and plan subaccount
// of the standard chart. Code 0 means "no account" everywhere.
//
// The code helpers are plain functions on texts and numbers, safe from any
// thread. Everything that opens a table works through a Workspace and belongs
// to the user-interface thread, like every table operation.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/field_values.h"
#include "core/workspace.h"

namespace tolmo::accounts {

using core::Amount;

// --- Account codes --------------------------------------------------------

inline constexpr int64_t kFirstCompleteCode = 10000000;
inline constexpr int64_t kLastCompleteCode = 99999999;

// A code of exactly eight digits, the only kind the maintenance window saves.
inline bool IsCompleteCode(int64_t code) {
  return code >= kFirstCompleteCode && code <= kLastCompleteCode;
}
// Supplier, creditor and customer accounts: the only ones whose VAT regime is
// shown and edited.
inline bool HasVatRegime(int64_t code) { return code >= 40000000 && code <= 44009999; }
// Result accounts (groups 6 and 7).
inline bool IsResultAccount(int64_t code) { return code >= 60000000; }
// Level n (1 to 8) of a code: its first n digits, i.e. code / 10^(8-n).
int64_t CodeLevel(int64_t code, int n);

// The leading number of a text as the xBase VAL reads it: blanks skipped, an
// optional sign, then digits as far as they go; 0 when there are none.
int64_t LeadingNumber(const QString& text);

// PCODCTA3: a typed code normalised on leaving a code box. With a point or a
// comma (the short form "430.1", "4310,25") the code right-aligned in 8
// characters ("43000001", "       5" for ".5"); any other text unchanged.
QString PCODCTA3(const QString& typed);

// PCODCTA1: the code a typed text names. With a point or a comma: the left
// part padded on the right with zeros to 8 digits plus the number of the right
// part (at most 8 characters of it): "430.1" 43000001, "430." 43000000, ".5"
// 5. Without: the right-trimmed text padded on the right with zeros to 8
// digits ("43" 43000000).
int64_t PCODCTA1(const QString& typed);

// The value of a typed code as the windows take it: PCODCTA3, then its leading
// number. A code typed without point or comma is not padded ("43" is 43).
int64_t TypedCodeValue(const QString& typed);

// PCODCTA2: 8 blanks for 0, else the code left-aligned in 8 characters.
QString PCODCTA2(int64_t code);

// PCODCTA4: the short form line texts carry. Of an 8-digit code whose 4th
// digit is 0, the first 3 digits, a point and the value of the last 4
// ("430.1", "572.0"); otherwise the first 4 digits, a point and the value of
// the last 4 ("4310.25"). Empty for 0. A typed text is read by PCODCTA1 first.
QString PCODCTA4(int64_t code);
QString PCODCTA4(const QString& typed);

// --- Lookups ---------------------------------------------------------------

// What CODIGOS_NOMCTA answers for a code no account has.
inline constexpr const char* kUnknownAccountName = "Codigo no dado de alta";

// CODIGOS_NOMCTA: the name (right-trimmed) of the account a code text names
// (read as TypedCodeValue); empty when its value is 0; "Codigo no dado de
// alta" when CUENTAS of `folder` (empty: the workspace's company folder) has
// no such account or cannot be opened. The workspace's selected table, and
// the record and order of CUENTAS, are as they were afterwards.
QString CODIGOS_NOMCTA(core::Workspace& workspace, const QString& code,
                       const QString& folder = QString());

// The plan entry PGCNOM finds. `code` is CODPGC as stored, four characters.
struct PlanEntry {
  QString code;
  QString short_name;  // NOMPGC1, its code page 850 letters read as such
  QString long_name;   // NOMPGC2, likewise

  // An entry of the plan was found.
  bool found() const { return !code.trimmed().isEmpty(); }
  // The template table is not there: the three texts are single blanks.
  bool table_missing() const { return code == QLatin1String(" "); }
};

// PGCNOM: the nearest plan entry above a code, trying its first `digits`
// digits (callers pass 4), then fewer while the dropped digit is 0. The code
// is written without leading blanks and padded on the right with "0" to
// `digits` characters (a longer code is cut). 43000001 finds 4300, 57200001
// finds 572 (the plan has no 5720), 43130001 finds nothing (no 4313, and its
// 4th digit is not 0). Not found: a code of four blanks and blank names.
// PGC.DBF or PGC.CDX missing from `program_folder`: three single blanks.
// The table is opened exclusively when it is not open yet, and closed again
// when this call opened it; a template table found empty is filled with the
// standard template first. The workspace's selected table is as it was.
PlanEntry PGCNOM(core::Workspace& workspace, const QString& program_folder, const QString& code,
                 int digits = 4);
PlanEntry PGCNOM(core::Workspace& workspace, const QString& program_folder, int64_t code,
                 int digits = 4);

// --- Balance updates -------------------------------------------------------

// The name given to an account that a posting names but the master lacks:
// "Alta " + the program's display name.
QString NewAccountNameForPostings();

// Adds debit - credit to SALDO of account `code` in the open account master
// `cuentas`, creating the account named `new_name` when it is missing. The
// change is a read-add-write under the account's record lock, committed
// before the lock is released; a lock that cannot be had changes nothing.
// The table's order and record are as they were afterwards. True when the
// balance was moved; nothing for code 0.
// `before_write`, when given, is told SALDO before and after, under the
// lock and before anything is written; returning false writes nothing (the
// posting service notes the move in its intent file there).
using BalanceWitness = std::function<bool(Amount before, Amount after)>;
bool AddToBalance(core::Table& cuentas, int64_t code, Amount debit, Amount credit,
                  const QString& new_name = NewAccountNameForPostings(),
                  const BalanceWitness& before_write = nullptr);

// TOLMO_SALDOCUENTA: the balance update of every posting routine (reversals
// pass their amounts negated). Opens CUENTAS of `folder` shared (empty: the
// workspace's company folder; another folder is opened under an alias of its
// own so that the company's table stays open), then AddToBalance. A missing
// account is created with the name "Alta " + display name and receives the
// posting's balance. A refused record lock is not reported: the balance
// rebuild repairs it. The workspace's selected table and its record are as
// they were afterwards. Returns whether SALDO was moved.
bool TOLMO_SALDOCUENTA(core::Workspace& workspace, int64_t code, Amount debit, Amount credit,
                       const QString& folder = QString());

// Peseta/euro conversions of the outside package's totals.
inline constexpr const char* kPesetasPerEuro = "166.386";
// An amount of a posting dated `date` (euros from 2002, pesetas before) in
// pesetas, rounded to whole pesetas when it was in euros.
Amount OutsidePesetas(Amount amount, const QDate& date);
// The same amount in euros, rounded to cents when it was in pesetas.
Amount OutsideEuros(Amount amount, const QDate& date);

// GRUPOSP_SALDOCUENTA: adds a posting to the subaccount totals of the outside
// package's table SUBCTA in `folder` (keyed by COD, the code left-aligned and
// blank-padded): a debit to SUMADB, SDBmm, NDB, NDBmm in pesetas and their
// "EU" twins in euros (mm the month of `date`), a credit likewise to the
// SUMAHB/SHB/NHB fields. A missing subaccount is appended with COD and TITULO
// ("Alta " + display name). Nothing for a code of value 0; a refused record
// lock changes nothing and is not reported. The workspace's selected table
// and its record are as they were afterwards. Returns whether any total was
// moved.
bool GRUPOSP_SALDOCUENTA(core::Workspace& workspace, const QString& folder, const QString& code,
                         Amount debit, Amount credit, const QDate& date);

}  // namespace tolmo::accounts
