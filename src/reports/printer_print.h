// The printer output kinds, "HbPrinter" and "MiniPrint": pages are recorded
// in millimetres and, at enddoc, either shown in the page preview (which can
// print them) or sent to the printer through Qt's print system. Both kinds
// share the drawing; they differ where the listings can tell: "MiniPrint"
// refuses an empty printer name when printing, and only "HbPrinter" takes a
// preview zoom and a pen colour from setcolor.
#pragma once

#include "reports/page_render.h"
#include "reports/print_services.h"
#include "reports/tprint.h"

namespace tolmo::reports {

class PagePrinterKind : public TPRINTBASE {
 public:
  const RecordedDocument& document() const { return doc_; }
  const PrinterChoice& destination() const { return to_; }
  bool previewing() const { return preview_; }

 protected:
  void initx() override;
  void selprinterx(const PrinterRequest& r) override;
  void begindocx(const QString& title) override;
  void enddocx() override;
  void beginpagex(double width_mm, double height_mm) override;
  void endpagex() override;
  void releasex() override;
  void printdatax(const TextItem& t) override;
  void printimagex(const ImageItem& i) override;
  void printlinex(const LineItem& l) override;
  void printrectanglex(const RectItem& r) override;
  void printroundrectanglex(const LineItem& l) override;
  QString getdefprinterx() override;

  virtual bool EmptyNameFails() const = 0;
  void Add(PageItem item);

  RecordedDocument doc_;
  PrinterChoice to_;
  bool preview_ = false;
  bool page_open_ = false;
};

class THBPRINTER : public PagePrinterKind {
 public:
  THBPRINTER();

 protected:
  void initx() override;
  void begindocx(const QString& title) override;
  void setcolorx(const QColor& color) override;
  void setpreviewsizex(int scale) override;
  bool EmptyNameFails() const override { return false; }
};

class TMINIPRINT : public PagePrinterKind {
 public:
  TMINIPRINT();

 protected:
  void initx() override;
  bool EmptyNameFails() const override { return true; }
};

}  // namespace tolmo::reports
