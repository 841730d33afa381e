#include "screenshots/report_screenshots.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QPixmap>
#include <QVBoxLayout>

#include "reports/dos_print.h"
#include "reports/page_render.h"
#include "reports/print_options.h"
#include "reports/print_preview.h"
#include "reports/print_services.h"
#include "reports/printer_print.h"
#include "screenshots/sample_listing.h"

namespace tolmo::reports {

namespace {

// Printers of the picture's make-believe machine; previews are caught instead
// of shown.
class PictureServices : public PrintServices {
 public:
  QStringList printers;
  RecordedDocument document;
  QString text_file;
  QByteArray text;

  QStringList Printers() override { return printers; }
  QString DefaultPrinter() override { return printers.isEmpty() ? QString() : printers.front(); }
  void ShowPreview(const RecordedDocument& doc, const PrinterChoice&) override { document = doc; }
  void ShowTextPreview(const QString& file, const QString&) override {
    text_file = file;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) text = f.readAll();
  }
  bool OpenFile(const QString&) override { return true; }
};

class ScopedServices {
 public:
  explicit ScopedServices(PrintServices& s) { InstallPrintServices(&s); }
  ~ScopedServices() { InstallPrintServices(nullptr); }
};

}  // namespace

bool SaveWidgetPng(QWidget& widget, const QString& path) {
  widget.ensurePolished();
  if (widget.layout()) widget.layout()->activate();
  QPixmap pixmap = widget.grab();
  return pixmap.save(path, "PNG");
}

bool SavePrintOptionsScreenshot(const QString& path, const QStringList& printers) {
  PictureServices services;
  services.printers = printers;
  ScopedServices installed(services);
  QDialog window;
  window.setObjectName(QStringLiteral("W_Imp1"));
  window.setWindowTitle(QStringLiteral("Imprimir: Mayor de subcuenta"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
  layout->addWidget(new PrintOptionsPanel(printers.isEmpty() ? QString() : printers.front(), &window));
  window.resize(400, 160);
  return SaveWidgetPng(window, path);
}

bool SavePrintPreviewScreenshot(const QString& path) {
  PictureServices services;
  ScopedServices installed(services);
  THBPRINTER p;
  if (!PrintSampleListing(p)) return false;
  PagePreviewWindow window(services.document, PrinterChoice());
  window.resize(700, 860);
  return SaveWidgetPng(window, path);
}

bool SaveTextPreviewScreenshot(const QString& path) {
  PictureServices services;
  ScopedServices installed(services);
  TDOSPRINT p;
  p.output_folder = QDir::tempPath();
  if (!PrintSampleListing(p)) return false;
  // The work file is gone once the document ends; show a copy of its text.
  QString copy = QDir::temp().filePath(QStringLiteral("muestra-preview.prn"));
  QFile f(copy);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(services.text);
  f.close();
  TextPreviewWindow window(copy, QString());
  window.resize(900, 700);
  bool ok = SaveWidgetPng(window, path);
  QFile::remove(copy);
  return ok;
}

}  // namespace tolmo::reports
