// Shared pieces of the report engine's tests: the Qt application, a print
// services double that records instead of printing, showing or opening, the
// scripted dialogs, and readers for the files the engine writes.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "reports/page_render.h"
#include "reports/print_services.h"
#include "ui/dialogs.h"
#include "ui/scripted_dialogs.h"

namespace tolmo::reports::test {

class FakePrintServices : public PrintServices {
 public:
  QStringList printers;
  QString default_printer;

  std::optional<PrinterChoice> dialog_answer;  // nullopt: the dialog is cancelled
  int dialogs = 0;

  std::vector<RecordedDocument> previews;
  std::vector<PrinterChoice> preview_targets;
  std::vector<std::pair<RecordedDocument, PrinterChoice>> printed;
  bool print_ok = true;

  QStringList opened;  // files handed to the associated program
  bool open_ok = true;

  struct RawJob {
    QString file;
    QString printer;
    QByteArray content;
  };
  std::vector<RawJob> raw_jobs;
  RawPrintResult raw_result = RawPrintResult::kPrinted;
  QString raw_detail;

  QStringList text_previews;  // work files shown
  QByteArray text_preview_content;

  QStringList Printers() override { return printers; }
  QString DefaultPrinter() override { return default_printer; }
  std::optional<PrinterChoice> ChoosePrinter(const QString&, bool) override {
    ++dialogs;
    return dialog_answer;
  }
  bool PrintPages(const RecordedDocument& doc, const PrinterChoice& to) override {
    printed.emplace_back(doc, to);
    return print_ok;
  }
  RawPrintResult SendRaw(const QString& file, const QString& printer, QString* detail) override;
  bool OpenFile(const QString& path) override {
    opened << path;
    return open_ok;
  }
  void ShowPreview(const RecordedDocument& doc, const PrinterChoice& to) override {
    previews.push_back(doc);
    preview_targets.push_back(to);
  }
  void ShowTextPreview(const QString& file, const QString& printer) override;
};

// Installs the double for a test's lifetime.
class ScopedPrintServices {
 public:
  explicit ScopedPrintServices(PrintServices& s) { InstallPrintServices(&s); }
  ~ScopedPrintServices() { InstallPrintServices(nullptr); }
};

// Scripted dialogs whose mismatches fail the running test.
class TestDialogs {
 public:
  TestDialogs() : installed_(dialogs) {
    dialogs.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  }
  ui::ScriptedDialogs dialogs;

 private:
  ui::ScopedDialogs installed_;
};

QByteArray ReadFile(const QString& path);
// Output of a program run with its arguments; fails the test when it does not
// run or exits with an error.
QByteArray RunTool(const QString& program, const QStringList& args);
// One member of a zip archive (through the unzip command).
QByteArray ZipEntry(const QString& archive, const QString& member);
QStringList ZipMembers(const QString& archive);

// A word of a PDF page as pdftotext -bbox gives it (top-down coordinates).
struct PdfWord {
  int page = 0;  // 1-based
  QString text;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};
struct PdfPage {
  double width = 0, height = 0;
};
std::vector<PdfWord> PdfWords(const QString& pdf, std::vector<PdfPage>* pages = nullptr);
// The words of one page that make up `phrase` in order (the first match).
std::vector<PdfWord> FindPhrase(const std::vector<PdfWord>& words, int page, const QString& phrase);

}  // namespace tolmo::reports::test
