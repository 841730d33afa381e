// The entry being typed in the entry editor, and the editor's rules: the
// lines, the running difference, what a new line and a new entry's date
// default to, what a typed account or amount does to a line, and what saving
// refuses and asks. No widget here: the window (WinAsiDat1) shows a draft in
// its grid and forwards every edit to it, so the rules are tested from tables
// of cases without a screen.
//
// The pattern, for every editor that keeps a document on screen until it is
// saved (invoices, remittances, the year-end entries):
//   - a plain class `<thing>_draft.h` holds the document being typed and
//     answers every question the window would otherwise decide in a slot;
//     what it checks or asks comes back as data (texts to show, questions to
//     ask, the row and column to go to), never as a message box;
//   - the window holds the draft, forwards each edit to it, then redraws the
//     rows it changed from the draft; the grid is a view, never the only copy;
//   - while the window redraws, one guard object (QSignalBlocker on the grid)
//     keeps its own changes from coming back as user edits;
//   - the window asks the dialog service the questions the draft returns and
//     hands the draft's document to the posting service.
//
// User-interface thread only (like the window that owns it); no table access.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "journal/posting.h"

namespace tolmo::journal {

// One row of the editor's grid.
struct DraftLine {
  int64_t account = 0;  // CODCTA; 0 while the row has no account
  QString name;         // the account's name ("Descripcion"); empty when the chart lacks it
  QString text;         // NOMAPU
  Amount debit;
  Amount credit;

  bool operator==(const DraftLine&) const = default;
};

// An account of the chart as the editor shows it.
struct DraftAccount {
  QString name;
  Amount balance;
};
// Looks an account up in the chart; nullopt when it is not there.
using AccountLookup = std::function<std::optional<DraftAccount>(int64_t code)>;

// What saving must do before the entry is handed to the posting service.
struct SaveCheck {
  // Set: saving stops with this message (title "error"), nothing asked.
  QString refusal;
  // Otherwise these yes/no questions are asked in order; a "no" stops.
  QStringList questions;

  bool refused() const { return !refusal.isEmpty(); }
};

// The result of typing into the "Cuenta" cell.
struct AccountTyping {
  bool accepted = false;  // the row now has the account
  int64_t code = 0;       // the code read from the text (also when refused)
  QString message;        // refused: what to tell the user ("La cuenta ... no existe")
};

class EntryDraft {
 public:
  const std::vector<DraftLine>& lines() const { return lines_; }
  int size() const { return static_cast<int>(lines_.size()); }
  const DraftLine& line(int row) const { return lines_.at(static_cast<size_t>(row)); }
  // The running difference: sum of debits minus sum of credits.
  Amount Difference() const;
  bool Balanced() const { return Difference().IsZero(); }

  void Clear() { lines_.clear(); }
  void SetLines(std::vector<DraftLine> lines) { lines_ = std::move(lines); }

  // The text a new row proposes: "Asiento de apertura" in entry 1; the last
  // row's text; with no rows, `last_journal_text` (the text of the journal's
  // last line), or empty.
  QString NewLineText(int64_t entry_number, const std::optional<QString>& last_journal_text) const;
  // Appends a row that balances the entry so far (a negative difference is
  // proposed as a debit, a positive one as a credit) with the text above.
  // Returns its row.
  int AddLine(int64_t entry_number, const std::optional<QString>& last_journal_text);
  // Removes a row; false when there is none at `row`.
  bool RemoveLine(int row);
  // The row to select after removing `removed`: the same position, or the
  // last row when it was the last; -1 when no row is left.
  int RowAfterRemoving(int removed) const;

  // Typing into "Cuenta": the text is read with the account-code shorthand
  // and looked up; a known account fills the code and name, anything else
  // leaves the row as it was. An empty text is no account at all.
  AccountTyping TypeAccount(int row, const QString& typed, const AccountLookup& lookup);
  // An account chosen in the picker.
  void SetAccount(int row, int64_t code, const QString& name);
  void SetText(int row, const QString& text);
  // Typing an amount into "Debe" / "Haber": a non-zero amount clears the
  // other side, so that a row never carries both.
  void SetDebit(int row, Amount value);
  void SetCredit(int row, Amount value);

  // What "Guardar" checks and asks, for an entry dated `date` in the fiscal
  // year first..last (null dates: no bound).
  SaveCheck CheckSave(const QDate& date, const QDate& first, const QDate& last) const;
  // The entry to hand to the posting service.
  Entry ToEntry(const QDate& date, int company) const;

 private:
  std::vector<DraftLine> lines_;
};

// The date of a new entry: the journal's last line's date when it lies in
// first..last, otherwise the earlier of today and `last`.
QDate NewEntryDate(const std::optional<QDate>& last_line, const QDate& today, const QDate& first,
                   const QDate& last);
// The date shown for an entry number that has no lines: the earlier of today
// and `first`.
QDate MissingEntryDate(const QDate& today, const QDate& first);

// The message for an account code typed in the grid that the chart lacks.
QString UnknownAccountMessage(const QString& typed);

}  // namespace tolmo::journal
