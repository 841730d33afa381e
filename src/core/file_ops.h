// File operations the company-folder code shares: paths as the user sees
// them, replacing a file in one step, and making a folder's changes durable.
#pragma once

#include <QString>

namespace tolmo::core {

// `path` cleaned ("a//b/./c" → "a/b/c") and with the system's separators.
QString NativePath(const QString& path);

// Renames `from` over `to` in one step, replacing it (QFile::rename refuses
// to replace); false when the system refused.
bool RenameOver(const QString& from, const QString& to);

// Makes the entries of `folder` (new, renamed and removed files) durable.
void SyncFolder(const QString& folder);

}  // namespace tolmo::core
