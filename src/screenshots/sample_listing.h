// A small listing drawn through any print object, the way every listing of
// the program draws: the standard frame, detail lines 4 mm apart in size 8,
// carried-forward totals and "Sigue en la hoja" at the page break, final
// totals. It serves the screenshots and shows the calling order.
#pragma once

#include <QDate>
#include <QString>

#include "reports/tprint.h"

namespace tolmo::reports {

struct SampleListingOptions {
  QString title = QStringLiteral("Listado de prueba");
  QDate today = QDate(2024, 3, 15);
  int lines = 60;      // 54 fit on a page
  double limit = 260;  // the row at which a page is full
  bool select_printer = false;
  bool preview = true;
  QString printer;
};

// The detail line `i` (0-based): account code, name, debit and credit.
struct SampleLine {
  QString code;
  QString name;
  storage::Decimal debit;
  storage::Decimal credit;
};
SampleLine SampleListingLine(int i);

// Runs the whole document on `p`, from init to release. False when
// selprinter failed (lprerror).
bool PrintSampleListing(TPRINTBASE& p, const SampleListingOptions& options = {});

}  // namespace tolmo::reports
