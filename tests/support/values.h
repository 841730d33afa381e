// Short spellings of the values tests write most: amounts, dates, texts,
// paths, and where the command-line program is.
#pragma once

#include <QDate>
#include <QDir>
#include <QString>
#include <filesystem>

#include "storage/decimal.h"
#include "support/test_support.h"

namespace tolmo::test {

// An amount as typed ("1234.56"); the text must be a valid amount.
inline storage::Decimal A(const char* text) { return *storage::Decimal::Parse(text); }
inline storage::Decimal D(const char* text) { return *storage::Decimal::Parse(text); }
// A date day first, as the program shows it.
inline QDate D(int d, int m, int y) { return QDate(y, m, d); }
// Spanish text written in the source as UTF-8.
inline QString U(const char* s) { return QString::fromUtf8(s); }
inline QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

inline QString Folder(const TempFolder& t) { return Q(t.path()); }

// What a run of the command-line program gave.
struct CliRun {
  int exit_code = -1;
  QString out, err;
};

#ifdef TOLMO_TEST_HELPER_DIR
// The command-line program built beside the test programs.
inline QString CliPath() { return QDir(TOLMO_TEST_HELPER_DIR).filePath("../tools/quelvora-cli"); }
#endif

}  // namespace tolmo::test
