// The "PDFPrint" output kind: the document is written as a PDF file with
// libharu, named after the document title, in `output_folder`. Millimetres
// become points with the factor 2.83; texts use the PDF base fonts in the
// Windows-1252 encoding.
#pragma once

#include <QString>

#include "reports/tprint.h"

namespace tolmo::reports {

class TPDFPRINT : public TPRINTBASE {
 public:
  TPDFPRINT();
  ~TPDFPRINT() override;

  // The file begindoc chose: the title (with the characters a file name cannot
  // hold replaced) + ".pdf".
  const QString& file_name() const { return file_; }
  // The libharu page size chosen by selprinter (3 = A4) and the orientation.
  int paper_size() const { return paper_size_; }
  bool landscape() const { return landscape_; }

  // Whether a file written without preview is announced to the user ("Fichero
  // grabado en:"). Off for callers that hand the file on themselves; never
  // shown where there is no screen (the command line).
  bool announce_file = true;

  // The base font for a font name and the bold and italic flags: Helvetica,
  // Courier and Symbol by name, Times for any other.
  static QString PdfFontName(const QString& font, bool bold, bool italic);
  // The libharu page size for a Windows paper code: the first row of the paper
  // table with that code, A4 when there is none.
  static int PaperSizeForCode(int paper);

 protected:
  void initx() override;
  void selprinterx(const PrinterRequest& r) override;
  void begindocx(const QString& title) override;
  void enddocx() override;
  void beginpagex(double width_mm, double height_mm) override;
  void printdatax(const TextItem& t) override;
  void printimagex(const ImageItem& i) override;
  void printlinex(const LineItem& l) override;
  void printrectanglex(const RectItem& r) override;
  void releasex() override;

 private:
  void Free();

  // libharu's document and current page, kept opaque here.
  void* pdf_ = nullptr;
  void* page_ = nullptr;
  float page_height_ = 0;
  bool preview_ = false;
  bool landscape_ = false;
  int paper_size_ = 3;
  QString file_;
};

}  // namespace tolmo::reports
