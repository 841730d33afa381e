// The cell-collecting output kinds: instead of drawing, each page's texts are
// gathered as cells, sorted by row and column at the end of the page and
// written out as rows: a spreadsheet ("CalcPrint" an OpenDocument spreadsheet,
// "ExcelPrint" an .xlsx workbook) or a text file ("CSVPrint", "HTMLPrint",
// "RTFPrint"). The file is written into `output_folder` at enddoc and opened
// with the program associated with it.
#pragma once

#include <QDateTime>
#include <QStringList>

#include "reports/sheet.h"
#include "reports/tprint.h"

namespace tolmo::reports {

class CellCollectingPrint : public TPRINTBASE {
 public:
  // The file enddoc writes.
  QString file_name() const;

 protected:
  bool UsesMillimetreGeometry() const override { return false; }
  void setunitsx(const QString& units, double mm_per_row) override;
  // The row becomes a whole row index (row / cunitslin, rounded, when
  // cunitslin > 1); in "MM" units the text is trimmed.
  void printdatax(const TextItem& t) override;
  // Sorts the page's cells by row index, then column, writes them and empties
  // the list.
  void endpagex() override;

  virtual void WriteCells(const std::vector<CellRecord>& cells) = 0;
  virtual QString FileBaseName() const = 0;  // "Print.csv" ...
  // Writes out a page still holding cells (enddoc without endpage).
  void FlushPage();
  // Writes the bytes and opens the file.
  void Deliver(const QByteArray& bytes, const QString& extension);
};

class TCSVPRINT : public CellCollectingPrint {
 public:
  TCSVPRINT();
  const QStringList& lines() const { return lines_; }

 protected:
  void initx() override;
  void begindocx(const QString& title) override;
  void enddocx() override;
  void WriteCells(const std::vector<CellRecord>& cells) override;
  QString FileBaseName() const override { return QStringLiteral("Print.csv"); }

 private:
  QStringList lines_;
};

class THTMLPRINT : public CellCollectingPrint {
 public:
  THTMLPRINT();
  const QStringList& lines() const { return lines_; }

 protected:
  void initx() override;
  void begindocx(const QString& title) override;
  void enddocx() override;
  void WriteCells(const std::vector<CellRecord>& cells) override;
  QString FileBaseName() const override { return QStringLiteral("Print.html"); }

 private:
  QStringList lines_;
};

class TRTFPRINT : public CellCollectingPrint {
 public:
  TRTFPRINT();
  const QStringList& lines() const { return lines_; }
  // Creation time written into the document's information group; now when
  // not set.
  QDateTime creation_time;

 protected:
  void initx() override;
  void selprinterx(const PrinterRequest& r) override;
  void begindocx(const QString& title) override;
  void enddocx() override;
  void WriteCells(const std::vector<CellRecord>& cells) override;
  QString FileBaseName() const override { return QStringLiteral("Print.rtf"); }

 private:
  QString Group() const;  // the bold group in the document's font
  QStringList lines_;
  bool landscape_ = false;
  double last_size_ = 10;
};

// The spreadsheet kinds fill a Sheet page after page; `nlinpag` is the first
// sheet row of the next page.
class SheetPrint : public CellCollectingPrint {
 public:
  const Sheet& sheet() const { return sheet_; }

 protected:
  void enddocx() override;
  virtual QString Extension() const = 0;
  virtual bool WriteSheet(const QString& path) const = 0;
  Sheet sheet_;
};

class TCALCPRINT : public SheetPrint {
 public:
  TCALCPRINT();

 protected:
  void initx() override;
  void begindocx(const QString& title) override;
  void WriteCells(const std::vector<CellRecord>& cells) override;
  QString FileBaseName() const override { return QStringLiteral("Print.ods"); }
  QString Extension() const override { return QStringLiteral("ods"); }
  bool WriteSheet(const QString& path) const override { return WriteOds(sheet_, path); }

 private:
  bool font_set_ = false;
};

class TEXCELPRINT : public SheetPrint {
 public:
  TEXCELPRINT();

 protected:
  void initx() override;
  void begindocx(const QString& title) override;
  void WriteCells(const std::vector<CellRecord>& cells) override;
  void printimagex(const ImageItem& i) override;
  QString FileBaseName() const override { return QStringLiteral("Print.xlsx"); }
  QString Extension() const override { return QStringLiteral("xlsx"); }
  bool WriteSheet(const QString& path) const override { return WriteXlsx(sheet_, path); }
};

// A text that is an amount written the Spanish way ("-1.234,56", "1.234",
// "0,50"): its value and decimals. Plain digit strings such as account codes
// are not amounts.
std::optional<std::pair<Decimal, int>> SpanishAmount(const QString& text);

}  // namespace tolmo::reports
