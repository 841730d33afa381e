// The standard page frame the listings draw on every A4 page, and a small
// helper that runs a listing's detail lines over pages: the frame on each
// page, carried-forward totals and "Sigue en la hoja: " at each page break,
// the final totals at the end.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "reports/tprint.h"

namespace tolmo::reports {

struct PageFrame {
  QString program_name;  // session NOMPROGRAMA
  QString company;       // session NOMEMPRESA: name with its fiscal year
  QDate today;
  QString title;
  double title_size = 18;  // 12 in a few listings

  struct Heading {
    double col = 20;
    QString text;
    QString align = QStringLiteral("L");
  };
  std::vector<Heading> headings;  // printed at row 40
  double heading_size = 8;        // 8 or 10

  int first_page = 1;  // the number printed on the first page
  QString font = QStringLiteral("times new roman");

  // Rows of the frame, in millimetres.
  static constexpr double kProgramRow = 20;
  static constexpr double kDateRow = 25;
  static constexpr double kTitleRow = 32;
  static constexpr double kHeadingRow = 40;
  static constexpr double kRuleRow = 44;
  // The first detail line, 1 mm under the rule: a text's row is the top of
  // its line, so a line at the rule's own row would be struck through by it.
  static constexpr double kFirstLineRow = 45;

  // Millimetres between detail lines: 4 for size 8, 5 for size 10.
  double LineStep() const { return heading_size <= 8 ? 4 : 5; }
};

// Draws the frame of the page numbered `page` (1 for the listing's first
// page; "Hoja: " shows page + first_page - 1). Returns the row where the
// detail lines start (45, just under the rule at 44).
double DrawPageFrame(TPRINTBASE& p, const PageFrame& frame, int page);

// Runs a listing's pages:
//
//   FramedListing pages(*p, frame, 260);
//   for (const Row& r : rows) {
//     double row = pages.NextLine([&](double at) { print "Suma" and running totals at `at` });
//     print the detail line at `row` ...
//   }
//   pages.Finish([&](double at) { print "Total" and the totals at `at` });
//
// It calls beginpage and endpage but neither begindoc nor enddoc.
class FramedListing {
 public:
  // `limit`: the row at which a page is full (260 on most portrait pages,
  // 190 on landscape ones).
  FramedListing(TPRINTBASE& p, PageFrame frame, double limit = 260);

  using RowPrinter = std::function<void(double row)>;

  // The row of the next detail line; the first one is kFirstLineRow (45),
  // the next ones LineStep() apart. The first call begins the first page;
  // when the current row (the next free one) has reached the limit,
  // `carried_totals` prints at it, "Sigue en la hoja: " + the next page's
  // number goes 10 mm below it, the page ends and a new one begins with its
  // frame.
  double NextLine(const RowPrinter& carried_totals = {});
  // Moves the current row on without printing (a blank line or a taller one).
  void Skip(double mm) { row_ += mm; }
  // Prints the final totals at the current row (the line after the last
  // detail line) and ends the page, beginning the first one when there were
  // no lines.
  void Finish(const RowPrinter& totals = {});

  int page() const { return page_; }       // pages begun so far
  double row() const { return row_; }       // the next free row
  const PageFrame& frame() const { return frame_; }

 private:
  void BeginPage();

  TPRINTBASE& p_;
  PageFrame frame_;
  double limit_;
  int page_ = 0;
  double row_ = 0;
};

}  // namespace tolmo::reports
