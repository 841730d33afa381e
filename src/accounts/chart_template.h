// The standard chart template: the groups, subgroups, accounts and plan
// subaccounts of the 1990 Spanish general accounting plan (groups 1 to 7),
// kept once per installation in the table PGC of the program folder. It names
// the plan entry an account code belongs to ("Grupo" in the account window);
// company charts are never built from it.
//
// The template texts are stored in the DOS code page 850, unlike every other
// text of the program; the conversions below are the one place that knows it.
//
// The rows are constant data, safe from any thread; the table operations
// belong to the user-interface thread.
#pragma once

#include <QString>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/workspace.h"

namespace tolmo::accounts {

// One template row. `code` has 1 to 4 digits; `short_name` is null when it is
// the long name itself.
struct TemplateRow {
  const char* code;
  const char* long_name;   // UTF-8, at most 100 characters
  const char* short_name = nullptr;  // UTF-8, at most 40 characters

  QString Code() const { return QString::fromLatin1(code); }
  QString LongName() const { return QString::fromUtf8(long_name); }
  QString ShortName() const { return QString::fromUtf8(short_name ? short_name : long_name); }
};

// The 682 rows in the order PGCACT appends them: group by group in code
// order, except the subaccount 2158, which follows the account 251.
std::span<const TemplateRow> ChartTemplateRows();
inline constexpr int kTemplateRowCount = 682;

// Code page 850 bytes as text (every byte has its character).
QString FromCodePage850(std::string_view bytes);
// Text as code page 850 bytes; nullopt when a character has no place there.
std::optional<std::string> ToCodePage850(const QString& text);

// PGCACT: appends every template row to the open table PGC (CODPGC
// left-aligned and blank-padded to 4, names in code page 850). It neither
// empties the table nor looks for existing codes. Returns the number of rows
// written; fewer than kTemplateRowCount when an append failed (a lock
// conflict in shared use), which ends the run.
int PGCACT(core::Table& pgc);

// Fills the open table PGC with the template when it has no visible record.
// True when it loaded the template.
bool LoadTemplateIfEmpty(core::Table& pgc);

// For start-up and a fresh installation: opens PGC of `program_folder`
// exclusively (when it is not open already) and loads the template when the
// table is empty, closing it again if it opened it. False when the table or
// its index is missing or cannot be had exclusively; nothing is asked or
// shown. The workspace's selected table is as it was.
bool EnsureChartTemplate(core::Workspace& workspace, const QString& program_folder);

}  // namespace tolmo::accounts
