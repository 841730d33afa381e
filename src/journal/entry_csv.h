// The text file of journal entries that the command line imports: lines of
// date (dd-mm-yyyy), account as typed in the program, line text, debit and
// credit, separated by commas or semicolons (the same in the whole file) and
// optionally quoted; a blank line ends an entry. UTF-8, with or without BOM.
//
// Reading only checks the file's own rules (columns, dates, amounts, texts
// the tables can hold, one date per entry, balance); which accounts exist is
// asked of the caller. It touches no table, so it can read any file safely.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/field_values.h"

namespace tolmo::journal {

struct CsvEntryLine {
  int64_t account = 0;
  QString text;
  core::Amount debit, credit;
};

// One entry of the file, or the reason it is refused (naming its line).
struct CsvEntry {
  int first_line = 0, last_line = 0;  // lines of the file, 1-based
  QDate date;
  std::vector<CsvEntryLine> lines;
  QString refusal;  // empty when the entry can be posted
  // What is posted otherwise than written (a text cut to the field's 40
  // characters), naming the line.
  QStringList warnings;
};

// The width of the line text in the journal.
inline constexpr int kCsvTextWidth = 40;

// The account code an account column names, or nullopt with *why set ("la
// cuenta 43000099 no existe en el plan de cuentas"). Called only with texts
// that have the form of a typed code.
using CsvAccountLookup = std::function<std::optional<int64_t>(const QString& typed, QString* why)>;

// Reads a whole file. False, with *error, when the file as a whole cannot be
// read (not UTF-8, or a first line that is not five columns). Entries longer
// than `max_lines` lines are refused, and so are lines holding a control
// character (a NUL, a tab, ...) in any column.
bool ReadEntryCsv(const QByteArray& bytes, const CsvAccountLookup& account, int max_lines,
                  std::vector<CsvEntry>* entries, QString* error);

// The pieces, for the command line's other uses and for tests.
std::optional<QDate> ParseCsvDate(const QString& text);      // dd-mm-yyyy exactly
std::optional<core::Amount> ParseCsvAmount(const QString& text);  // -digits[.,]dd; empty is 0
bool IsTypedAccountCode(const QString& text);                // "43000001", "430.1", ".5"
bool SplitCsvLine(const QString& line, QChar delimiter, QStringList* fields, QString* error);

// Reads the import file at `path` whole: refused (false, *error in Spanish
// naming the file) when it is not a regular file (a folder, a FIFO, a
// device), cannot be read or holds more than `limit` bytes. Nothing is
// opened before the kind of file is known.
bool ReadImportFile(const QString& path, qint64 limit, QByteArray* bytes, QString* error);

}  // namespace tolmo::journal
