// The plain-text output kind, "DosPrint": pages are laid out on a character
// grid in a work file in the temporary folder, then shown in a text preview
// or sent unchanged to the printer through the system's print service.
//
// In "ROWCOL" units rows and columns are used directly as line and column. In
// "MM" units (every listing) a row becomes row / cunitslin lines and a column
// column / 2.54 characters (ten characters to the inch), so a page laid out
// in millimetres fits an 80-column printer; texts are trimmed there, and a
// horizontal rule that falls on a line holding text gets its own line above
// it (rules are drawn at the top of a row).
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "reports/tprint.h"

class QPlainTextEdit;
class QPushButton;

namespace tolmo::reports {

class TDOSPRINT : public TPRINTBASE {
 public:
  TDOSPRINT();
  ~TDOSPRINT() override;

  // The text written so far (pages end with a form feed).
  const QByteArray& output() const { return output_; }

 protected:
  bool UsesMillimetreGeometry() const override { return false; }
  void initx() override;
  void setunitsx(const QString& units, double mm_per_row) override;
  void selprinterx(const PrinterRequest& r) override;
  void begindocx(const QString& title) override;
  void enddocx() override;
  void beginpagex(double width_mm, double height_mm) override;
  void endpagex() override;
  void printdatax(const TextItem& t) override;
  void printlinex(const LineItem& l) override;

 private:
  int Line(double row) const;
  int Column(double col) const;
  void Put(int line, int column, const QString& text);

  struct Rule {
    int line;
    int c1, c2;
  };
  QStringList page_;  // the current page, one text per line
  std::vector<Rule> rules_;
  bool page_open_ = false;
  QByteArray output_;
  QString printer_;
};

// Sends a file to a printer through the print service, with a stop message
// when it cannot. True when the job was accepted.
bool PrintTextFile(const QString& file, const QString& printer);

// The text preview window "PRINT_PREVIEW": the file read-only in Courier New
// on white, with "X" (close), "+ +" and "- -" (font size), "P" (print), "S"
// (search) and "N" (next occurrence).
class TextPreviewWindow : public QDialog {
  Q_OBJECT

 public:
  TextPreviewWindow(const QString& file, const QString& printer, QWidget* parent = nullptr);
  ~TextPreviewWindow() override;

  int font_size() const { return font_size_; }
  void Grow();
  void Shrink();
  // Asks for the text and finds it from the top.
  void Search();
  // Finds the next occurrence, ignoring case; at the end "End search" and "N"
  // is disabled.
  void FindNext();
  void Print();

 private:
  void ApplyFont();

  QString file_;
  QString printer_;
  QString search_;
  int font_size_ = 10;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* next_ = nullptr;
};

}  // namespace tolmo::reports
