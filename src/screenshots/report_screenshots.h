// Pictures of the engine's windows for the documentation: the print-options
// panel and the page preview of a sample listing, drawn off screen and saved
// as PNG files.
#pragma once

#include <QString>

class QWidget;

namespace tolmo::reports {

// Saves what the widget shows (laid out at its size) as a PNG; false when the
// file cannot be written.
bool SaveWidgetPng(QWidget& widget, const QString& path);

// The print-options panel in a 400 x 160 selection window like the ledger's,
// with `printers` as the installed printers (the first one the company's).
bool SavePrintOptionsScreenshot(const QString& path, const QStringList& printers);

// The page preview of a two-page sample listing, showing its first page.
bool SavePrintPreviewScreenshot(const QString& path);

// The text preview window of the plain-text kind with the same sample.
bool SaveTextPreviewScreenshot(const QString& path);

}  // namespace tolmo::reports
