#include "reports/page_render.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace tolmo::reports {

QPageSize PageSizeForPaper(int paper, double width_mm, double height_mm) {
  if (width_mm != 0 && height_mm != 0)
    return QPageSize(QSizeF(width_mm, height_mm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  switch (paper) {
    case 1: return QPageSize(QPageSize::Letter);
    case 5: return QPageSize(QPageSize::Legal);
    case 7: return QPageSize(QPageSize::Executive);
    case 8: return QPageSize(QPageSize::A3);
    case 11: return QPageSize(QPageSize::A5);
    case 12: return QPageSize(QPageSize::B4);
    case 13: return QPageSize(QPageSize::B5);
    default: return QPageSize(QPageSize::A4);
  }
}

QSizeF PaperSizeMm(int paper, bool landscape, double width_mm, double height_mm) {
  QSizeF s = PageSizeForPaper(paper, width_mm, height_mm).size(QPageSize::Millimeter);
  return landscape ? s.transposed() : s;
}

namespace {

// Pen widths are in millimetres (the print system's tenths of a millimetre,
// ten to one).
QPen PenFor(const QColor& color, double width_mm, double dpmm) {
  QPen pen(color);
  pen.setWidthF(std::max(0.0, width_mm) * dpmm);
  return pen;
}

QRectF Box(double row1, double col1, double row2, double col2, double dpmm) {
  return QRectF(QPointF(col1 * dpmm, row1 * dpmm), QPointF(col2 * dpmm, row2 * dpmm)).normalized();
}

void DrawText(QPainter& p, const TextItem& t, double dpmm) {
  QFont font(t.font);
  font.setPointSizeF(t.size > 0 ? t.size : 12);
  font.setBold(t.bold);
  font.setItalic(t.italic);
  p.setFont(font);
  QFontMetricsF fm(font, p.device());
  const double width = fm.horizontalAdvance(t.text);
  double dx = 0;
  if (t.align == QLatin1String("R")) dx = -width;
  if (t.align == QLatin1String("C")) dx = -width / 2;
  p.save();
  // The row is the top of the line; the text turns about that corner.
  p.translate(t.col * dpmm, t.row * dpmm);
  if (t.angle != 0) p.rotate(-t.angle);
  p.setPen(t.color);
  p.drawText(QPointF(dx, fm.ascent()), t.text);
  p.restore();
}

}  // namespace

void RenderPage(QPainter& p, const RecordedPage& page, double dpmm) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  for (const PageItem& item : page.items) {
    if (const auto* t = std::get_if<TextItem>(&item)) {
      DrawText(p, *t, dpmm);
    } else if (const auto* l = std::get_if<LineItem>(&item)) {
      p.setPen(PenFor(l->color, l->pen, dpmm));
      p.drawLine(QPointF(l->col1 * dpmm, l->row1 * dpmm), QPointF(l->col2 * dpmm, l->row2 * dpmm));
    } else if (const auto* r = std::get_if<RectItem>(&item)) {
      p.setPen(PenFor(r->color, r->pen, dpmm));
      p.setBrush(QBrush(r->fill, Qt::SolidPattern));
      p.drawRect(Box(r->row1, r->col1, r->row2, r->col2, dpmm));
      p.setBrush(Qt::NoBrush);
    } else if (const auto* rr = std::get_if<RoundRectItem>(&item)) {
      const LineItem& b = rr->box;
      p.setPen(PenFor(b.color, b.pen, dpmm));
      p.setBrush(Qt::NoBrush);
      // Corner radius 10 in tenths of a millimetre.
      p.drawRoundedRect(Box(b.row1, b.col1, b.row2, b.col2, dpmm), 1.0 * dpmm, 1.0 * dpmm);
    } else if (const auto* im = std::get_if<ImageItem>(&item)) {
      QImage image(im->file);
      if (!image.isNull()) p.drawImage(Box(im->row1, im->col1, im->row2, im->col2, dpmm), image);
    }
  }
  p.restore();
}

QImage RenderPageImage(const RecordedPage& page, double dpmm) {
  QSize size(qRound(page.size_mm.width() * dpmm), qRound(page.size_mm.height() * dpmm));
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  // Point sizes follow the image's resolution, so text keeps its size in mm.
  const int dots_per_metre = qRound(dpmm * 1000);
  image.setDotsPerMeterX(dots_per_metre);
  image.setDotsPerMeterY(dots_per_metre);
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderPage(painter, page, dpmm);
  painter.end();
  return image;
}

bool PaintDocument(QPrinter& printer, const RecordedDocument& doc) {
  printer.setFullPage(true);
  printer.setDocName(doc.title);
  printer.setPageLayout(QPageLayout(PageSizeForPaper(doc.paper, doc.paper_width, doc.paper_height),
                                    doc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF()));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const double dpmm = printer.resolution() / 25.4;
  bool first = true;
  for (const RecordedPage& page : doc.pages) {
    if (!first && !printer.newPage()) {
      painter.end();
      return false;
    }
    first = false;
    RenderPage(painter, page, dpmm);
  }
  return painter.end();
}

}  // namespace tolmo::reports
