// The posting intent: what the posting service is about to do to a journal
// table and the account balances, written to a small side file of the
// company folder (APUNTES.PEN, CIERRE.PEN) and flushed to disk before the
// first line is touched. The service writes it, and clears it, only while it
// holds the journal table's lock; so whoever takes that lock and finds an
// intent knows its writer is gone (killed, or failed half-way) and must
// complete it (or take it back) before posting or reading whole entries.
//
// The tables keep their format: peers reading them see what they always saw.
// The file is text, one item a line, ending at the first NUL byte (the file
// keeps its size and is written over in place; an empty intent is a NUL at
// the start). The items before the "FIN" line are the intent, written at
// once; after it come the markers, one per balance moved, written just
// before the move, so that a completion can tell whether a move was made
// ("before" and "after" of SALDO), and "DESHACER" when the writer decided to
// take its entry back.
//
// Plain file work, no tables: the posting service (posting.cpp) applies it.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/field_values.h"

namespace tolmo::journal {

struct IntentLine {
  int line_number = 0;  // APU
  int64_t account = 0;  // CODCTA
  QString text;         // NOMAPU
  core::Amount debit, credit;
};

struct IntentBalance {
  int64_t account = 0;
  core::Amount amount;  // added to SALDO
};

// A balance move as made: SALDO before and after.
struct BalanceMark {
  int64_t account = 0;
  core::Amount before, after;
};

struct PostingIntent {
  int64_t number = 0;    // NASI of the lines written and removed
  uint32_t base = 0;     // records in the table before the new lines
  QDate date;            // FECHA of the new lines
  int company = 0;       // NEMP of the new lines
  int balance_mode = 0;  // the BalanceUpdate of the posting, as a number
  std::vector<IntentLine> lines;      // new lines, at records base+1, base+2 ...
  std::vector<uint32_t> removed;      // records of the old lines to delete
  std::vector<IntentBalance> balances;

  // Read back only.
  std::vector<BalanceMark> marks;
  bool take_back = false;
};

// The side file of one journal table, kept open by the process.
class IntentFile {
 public:
  // The intent file of the journal table at `table_path` ("…/APUNTES.DBF"
  // gives "…/APUNTES.PEN"). Opens (creates) it on first use; reused for the
  // life of the process.
  static IntentFile* For(const QString& table_path, QString* error);

  // Writes the intent and flushes it to disk. False (with *error) when it
  // could not be made durable: nothing may be posted then.
  bool Write(const PostingIntent& intent, QString* error);
  // Appends a balance marker (no flush: a process that dies after writing it
  // leaves it readable; see the file's notes on power loss in the README).
  bool Mark(const BalanceMark& mark);
  // Appends the decision to take the entry back, flushed.
  bool MarkTakeBack();
  // The pending intent; nullopt when there is none (or only a part of one
  // was written: then nothing of it was done, and Clear() forgets it).
  std::optional<PostingIntent> Read(bool* torn = nullptr);
  // Forgets the intent: the posting is whole.
  bool Clear();
  bool empty();

  // While a copy waits for the journal table's lock it shows so here, so
  // that a copy posting entry after entry gives way only when someone waits.
  void StartWaiting();
  void StopWaiting();
  bool SomeoneWaiting();

  const QString& path() const { return path_; }

 private:
  IntentFile(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
  bool Append(const QByteArray& bytes, bool flush);

  QString path_;
  int fd_ = -1;
  int64_t size_ = 0;  // bytes written by this process since the last clear
  bool waiting_ = false;
};

// Test-only kill points: the posting service calls the hook at every step of
// an entry (after the intent, each line, each removal, each balance, the
// flush, the clear). Null in the program.
using PostingStepHook = void (*)(const char* step);
void SetPostingStepHook(PostingStepHook hook);
void PostingStep(const char* step);

}  // namespace tolmo::journal
