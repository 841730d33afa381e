#include "accounts/chart_template.h"

#include <QDir>

#include "accounts/selection_keeper.h"
#include "storage/dbf.h"

namespace tolmo::accounts {

namespace {

// Code page 850, bytes 0x80 to 0xFF.
constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

bool SetCp850(core::Table& table, const char* field, const QString& text) {
  storage::DbfTable& dbf = table.cursor().table();
  const int i = dbf.FieldIndex(field);
  const std::optional<std::string> bytes = ToCodePage850(text);
  return i >= 0 && bytes && dbf.SetBytes(i, *bytes, /*truncate=*/true).ok();
}

bool TemplateFileExists(const QString& folder, const QString& name) {
  return storage::DbfTable::FindFile(QDir(folder).filePath(name).toStdString()).has_value();
}

}  // namespace

QString FromCodePage850(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text.append(b < 0x80 ? QChar(b) : QChar(kHighHalf[b - 0x80]));
  }
  return text;
}

std::optional<std::string> ToCodePage850(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u < 0x80) {
      bytes.push_back(static_cast<char>(u));
      continue;
    }
    int found = -1;
    for (int i = 0; i < 128; ++i) {
      if (kHighHalf[i] == u) {
        found = i;
        break;
      }
    }
    if (found < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(0x80 + found));
  }
  return bytes;
}

int PGCACT(core::Table& pgc) {
  int written = 0;
  for (const TemplateRow& row : ChartTemplateRows()) {
    if (!pgc.Append()) break;
    // The template's own rows: ASCII codes and names the code page holds.
    (void)pgc.SetText(QStringLiteral("CODPGC"), row.Code().leftJustified(4, QLatin1Char(' ')));
    (void)SetCp850(pgc, "NOMPGC1", row.ShortName());
    (void)SetCp850(pgc, "NOMPGC2", row.LongName());
    // Each record is written when the next one is appended; in shared use
    // every row is committed before its lock goes with the next append.
    if (pgc.shared() && !pgc.Commit()) break;
    ++written;
  }
  // In exclusive use the last row is written here.
  if (!pgc.Commit() && written > 0) --written;
  pgc.Unlock();
  return written;
}

bool LoadTemplateIfEmpty(core::Table& pgc) {
  pgc.GoTop();
  if (!pgc.eof()) return false;
  return PGCACT(pgc) > 0;
}

bool EnsureChartTemplate(core::Workspace& workspace, const QString& program_folder) {
  if (!TemplateFileExists(program_folder, QStringLiteral("PGC.DBF")) ||
      !TemplateFileExists(program_folder, QStringLiteral("PGC.CDX")))
    return false;
  if (core::Table* open = workspace.Find(QStringLiteral("PGC"))) {
    SelectionKeeper keep_selection(workspace);
    PositionKeeper keep_position(*open);
    LoadTemplateIfEmpty(*open);
    return true;
  }
  // A workspace of its own: no retry question when another copy has the
  // table, which then fills it itself or already has.
  core::Workspace own;
  core::Table* pgc = own.ABRIRDBF(QStringLiteral("PGC"), QString(), QStringLiteral("PGC"),
                                  QStringLiteral("exclusive"), program_folder);
  if (pgc == nullptr) return false;
  LoadTemplateIfEmpty(*pgc);
  own.CLOSETABLES();
  return true;
}

}  // namespace tolmo::accounts
