// A print object for the listings' tests: it keeps, page by page, the texts
// it is asked to print, and finds them again by position.
#pragma once

#include <QStringList>
#include <vector>

#include "reports/tprint.h"

namespace tolmo::invoicing {

class PageRecorder : public reports::TPRINTBASE {
 public:
  std::vector<std::vector<reports::TextItem>> pages;

  PageRecorder() {
    init();
    setunits(QStringLiteral("MM"), 5);
  }
  // The texts (trimmed) printed on `page` (0-based) at `row`, `col`.
  QStringList At(size_t page, double row, double col) const {
    QStringList found;
    for (const auto& t : pages.at(page))
      if (t.row == row && t.col == col) found << t.text.trimmed();
    return found;
  }
  const reports::TextItem* Find(size_t page, const QString& text) const {
    for (const auto& t : pages.at(page))
      if (t.text.trimmed() == text) return &t;
    return nullptr;
  }

 protected:
  void beginpagex(double, double) override { pages.emplace_back(); }
  void printdatax(const reports::TextItem& t) override { pages.back().push_back(t); }
};

}  // namespace tolmo::invoicing
