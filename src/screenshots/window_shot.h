// What the screenshot runs share: saving a window's picture and writing the
// sample amounts.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "screenshots/report_screenshots.h"
#include "storage/decimal.h"

namespace tolmo::screenshots {

// Saves `window` as folder/name and adds the file to `written` when saved.
inline void Save(QWidget& window, const QString& folder, const QString& name, QStringList* written) {
  const QString path = QDir(folder).filePath(name);
  if (reports::SaveWidgetPng(window, path)) written->append(path);
}

// A sample amount as typed.
inline storage::Decimal A(const char* text) { return *storage::Decimal::Parse(text); }

}  // namespace tolmo::screenshots
