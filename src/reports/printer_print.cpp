#include "reports/printer_print.h"

#include "ui/dialogs.h"

namespace tolmo::reports {

void PagePrinterKind::initx() { aprinters = Printing().Printers(); }

QString PagePrinterKind::getdefprinterx() { return Printing().DefaultPrinter(); }

void PagePrinterKind::selprinterx(const PrinterRequest& r) {
  aprinters = Printing().Printers();
  preview_ = r.preview;
  to_ = PrinterChoice();
  if (r.select) {
    QString initial = r.printer.isEmpty() ? Printing().DefaultPrinter() : r.printer;
    auto choice = Printing().ChoosePrinter(initial, r.landscape);
    if (!choice) {
      lprerror = true;  // dialog cancelled: the listing ends quietly
      return;
    }
    to_ = *choice;
  } else {
    QString name = r.printer;
    // A preview needs no printer, so a machine without any still previews.
    if (name.isEmpty() && EmptyNameFails() && !r.preview) {
      lprerror = true;
      return;
    }
    if (name.isEmpty()) name = Printing().DefaultPrinter();
    to_.printer = name;
    if (!r.preview && !aprinters.contains(name)) {
      // Tell the user rather than end without a word: nothing would be printed.
      ui::MsgStop(aprinters.isEmpty() ? QStringLiteral("No hay ninguna impresora instalada")
                                      : QStringLiteral("No se puede abrir la impresora ") + name);
      lprerror = true;
      return;
    }
  }
  cprinter = to_.printer;
  doc_ = RecordedDocument();
  doc_.landscape = r.landscape;
  doc_.paper = r.paper == 0 ? 9 : r.paper;
  doc_.paper_width = r.paper_width;
  doc_.paper_height = r.paper_height;
  doc_.quality = r.quality;
}

void PagePrinterKind::begindocx(const QString& title) {
  doc_.title = title;
  doc_.pages.clear();
  page_open_ = false;
}

void PagePrinterKind::beginpagex(double, double) {
  // A page size of its own is for the PDF kind only; printed pages take the
  // paper chosen in selprinter.
  RecordedPage page;
  page.size_mm = PaperSizeMm(doc_.paper, doc_.landscape, doc_.paper_width, doc_.paper_height);
  doc_.pages.push_back(page);
  page_open_ = true;
}

void PagePrinterKind::endpagex() { page_open_ = false; }

void PagePrinterKind::Add(PageItem item) {
  if (doc_.pages.empty()) beginpagex(0, 0);
  doc_.pages.back().items.push_back(std::move(item));
}

void PagePrinterKind::printdatax(const TextItem& t) { Add(t); }
void PagePrinterKind::printimagex(const ImageItem& i) { Add(i); }
void PagePrinterKind::printlinex(const LineItem& l) { Add(l); }
void PagePrinterKind::printrectanglex(const RectItem& r) { Add(r); }
void PagePrinterKind::printroundrectanglex(const LineItem& l) { Add(RoundRectItem{l}); }

void PagePrinterKind::enddocx() {
  page_open_ = false;
  if (preview_) {
    Printing().ShowPreview(doc_, to_);
    return;
  }
  if (!Printing().PrintPages(doc_, to_))
    ui::MsgStop(QStringLiteral("No se puede abrir la impresora ") + to_.printer);
}

void PagePrinterKind::releasex() {
  doc_.pages.clear();
  page_open_ = false;
}

THBPRINTER::THBPRINTER() { cprintlibrary = QStringLiteral("HBPRINTER"); }

void THBPRINTER::initx() {
  cprintlibrary = QStringLiteral("HBPRINTER");
  PagePrinterKind::initx();
}

void THBPRINTER::begindocx(const QString& title) {
  PagePrinterKind::begindocx(title);
  doc_.preview_scale = 2;
}

void THBPRINTER::setcolorx(const QColor&) {
  // Every drawing call already carries its colour (acolor by default).
}

void THBPRINTER::setpreviewsizex(int scale) { doc_.preview_scale = scale; }

TMINIPRINT::TMINIPRINT() { cprintlibrary = QStringLiteral("MINIPRINT"); }

void TMINIPRINT::initx() {
  cprintlibrary = QStringLiteral("MINIPRINT");
  PagePrinterKind::initx();
}

}  // namespace tolmo::reports
