// Pages recorded by the printer kinds and their painting onto any Qt paint
// device: the printer, the on-screen preview, an image.
#pragma once

#include <QImage>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <variant>
#include <vector>

#include "reports/tprint.h"

class QPainter;
class QPrinter;

namespace tolmo::reports {

struct RoundRectItem {
  LineItem box;
};

using PageItem = std::variant<TextItem, LineItem, RectItem, RoundRectItem, ImageItem>;

struct RecordedPage {
  QSizeF size_mm;  // width and height as the page is seen (landscape already applied)
  std::vector<PageItem> items;
};

struct RecordedDocument {
  QString title;
  bool landscape = false;
  int paper = 9;
  double paper_width = 0;  // user-defined paper in mm, 0 when none
  double paper_height = 0;
  int quality = 0;
  int preview_scale = 3;  // 1..5
  std::vector<RecordedPage> pages;
};

// The page size for a Windows paper code (1 Letter, 5 Legal, 7 Executive,
// 8 A3, 9 A4, 11 A5, 12 B4, 13 B5; A4 for any other), or the user-defined
// size when both width and height are non-zero.
QPageSize PageSizeForPaper(int paper, double width_mm, double height_mm);
// Its width and height in millimetres, swapped for landscape.
QSizeF PaperSizeMm(int paper, bool landscape, double width_mm, double height_mm);

// Paints one page; `dots_per_mm` is the device's resolution. Font sizes follow
// the device's logical resolution, which must match it.
void RenderPage(QPainter& painter, const RecordedPage& page, double dots_per_mm);
// The page drawn on white at the given resolution.
QImage RenderPageImage(const RecordedPage& page, double dots_per_mm);
// Paints every page on a printer that is already set up (name or output file);
// false when the printer cannot be opened.
bool PaintDocument(QPrinter& printer, const RecordedDocument& doc);

}  // namespace tolmo::reports
