// Remittances in their tables: saving the editor's lines into REMESA,
// deleting a remittance with its REMLIN concept lines, and the reads the
// editor needs (an account's name and bank account, the bank carry-over from
// earlier remittances, the issued invoices of the due-date import).
//
// A new remittance takes its number and writes its lines while the REMESA
// table lock keeps every other copy from doing the same, so two copies never
// share a number. Nothing here talks to the user: what happened comes back
// as data, with the Spanish message for the window to show.
//
// User-interface thread only, like every table operation.
#pragma once

#include <QDate>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/session.h"
#include "core/workspace.h"
#include "remittances/remittance_draft.h"

namespace tolmo::remittances {

struct [[nodiscard]] RemittanceSaveResult {
  bool ok = false;
  int number = 0;       // the remittance's number (given now for a new one)
  int written = 0;      // REMESA lines written
  QString message;      // for the user when not ok
};

// Saves remittance `header` (number 0: a new one) with `lines` (as
// RemittanceDraft::LinesToWrite gives them) into REMESA of `folder` (empty:
// the company folder). A new remittance gets the highest number of its kind
// + 1 (1 for the first). An existing one has its lines replaced whole: the
// new lines are written before the old ones go, so a failure half-way never
// loses the remittance. The REMLIN lines of `removed_lines` are deleted.
// Refused, with nothing written, when the table lock cannot be had within
// `lock_wait`. `numbered`, when given, is called with the number once it is
// taken and before any line is written (the tests widen that moment).
RemittanceSaveResult SaveRemittance(core::Workspace& ws, const RemittanceHeader& header,
                                    const std::vector<RemittanceLine>& lines,
                                    const std::vector<int>& removed_lines, const QString& folder = QString(),
                                    std::chrono::milliseconds lock_wait = std::chrono::seconds(10),
                                    const std::function<void(int number)>& numbered = nullptr);

struct [[nodiscard]] RemittanceDeleteResult {
  bool ok = false;
  int lines = 0;    // REMESA records deleted
  int concepts = 0; // REMLIN lines deleted
  QString message;
};

// Deletes every REMESA record and every REMLIN line of remittance (kind,
// number) of `folder`, each under its record lock; a record another copy
// holds stays (ok is then false and the message says so). Its journal entry
// is not touched.
RemittanceDeleteResult DeleteRemittance(core::Workspace& ws, int kind, int number,
                                        const QString& folder = QString());

// The REMLIN lines of remittance (kind, number) [, line], in key order.
QStringList ConceptLines(core::Workspace& ws, int kind, int number, int line, const QString& folder = QString());

// The account `code` of CUENTAS in `folder` (empty: the company folder);
// nullopt when it is not there.
std::optional<AccountDetails> ReadAccount(core::Workspace& ws, int64_t code, const QString& folder = QString());

// The bank carry-over: the bank account and cheque number or town of the
// most recent remittance line (latest remittance date; of equal dates, the
// last in index order) of `account` that has a bank account, in the
// company-year of the session, else in each of up to five previous fiscal
// years, newest first, stopping at the first whose REMESA or its index file
// is missing. Nullopt when none has one.
std::optional<CarriedBank> FindCarriedBank(core::Workspace& ws, const core::Session& session, int64_t account);

// The issued invoices of the fiscal years before, of and after the session's
// (those whose FAC92 and its index file exist), each with its customer's
// details from the same year's chart. `progress` is told the year being read
// and the invoices read so far out of the table's records.
using ImportProgress = std::function<void(int year, int done, int count)>;
std::vector<DueInvoice> ReadDueInvoices(core::Workspace& ws, const core::Session& session,
                                        const ImportProgress& progress = nullptr);

}  // namespace tolmo::remittances
