// Spreadsheet column letters, used to build cell ranges and total formulas.
#pragma once

#include <QString>

namespace tolmo::reports {

// Column number to letters as spreadsheets name columns: 1 "A", 26 "Z",
// 27 "AA", 52 "AZ", 53 "BA", 702 "ZZ", 703 "AAA". Empty for n < 1.
QString LETRAEXCEL(int n);

// Column letters to number: the leading letters of `text` (case ignored), so
// "AZ" and "az12" give 52. 0 when the text does not start with a letter.
int LETRAEXCELN(const QString& text);

}  // namespace tolmo::reports
