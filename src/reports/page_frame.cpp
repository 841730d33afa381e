#include "reports/page_frame.h"

namespace tolmo::reports {

double DrawPageFrame(TPRINTBASE& p, const PageFrame& f, int page) {
  const QString& font = f.font;
  p.printdata(PageFrame::kProgramRow, 20, f.program_name, font, 12, false, {}, QStringLiteral("L"));
  p.printdata(PageFrame::kProgramRow, 190, QStringLiteral("Hoja: ") + QString::number(page + f.first_page - 1),
              font, 12, false, {}, QStringLiteral("R"));
  p.printdata(PageFrame::kDateRow, 20, f.today, font, 12, false, {}, QStringLiteral("L"));
  p.printdata(PageFrame::kDateRow, 105, f.company, font, 12, false, {}, QStringLiteral("C"));
  p.printdata(PageFrame::kTitleRow, 105, f.title, font, f.title_size, false, {}, QStringLiteral("C"));
  for (const PageFrame::Heading& h : f.headings)
    p.printdata(PageFrame::kHeadingRow, h.col, h.text, font, f.heading_size, false, {}, h.align);
  p.printline(PageFrame::kRuleRow, 20, PageFrame::kRuleRow, 190, {}, 0.5);
  return PageFrame::kFirstLineRow;
}

FramedListing::FramedListing(TPRINTBASE& p, PageFrame frame, double limit)
    : p_(p), frame_(std::move(frame)), limit_(limit) {}

void FramedListing::BeginPage() {
  ++page_;
  p_.beginpage();
  row_ = DrawPageFrame(p_, frame_, page_);
}

double FramedListing::NextLine(const RowPrinter& carried_totals) {
  if (page_ == 0) {
    BeginPage();
  } else if (row_ >= limit_) {
    if (carried_totals) carried_totals(row_);
    p_.printdata(row_ + 10, 105,
                 QStringLiteral("Sigue en la hoja: ") + QString::number(page_ + frame_.first_page),
                 frame_.font, 10, false, {}, QStringLiteral("C"));
    p_.endpage();
    BeginPage();
  }
  const double row = row_;
  row_ += frame_.LineStep();
  return row;
}

void FramedListing::Finish(const RowPrinter& totals) {
  if (page_ == 0) BeginPage();
  if (totals) totals(row_);
  p_.endpage();
}

}  // namespace tolmo::reports
