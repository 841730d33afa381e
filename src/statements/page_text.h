// What the printed statements share: the font, the alignment codes, how a
// date is written and how a text is placed on the page.
#pragma once

#include <QDate>
#include <QString>

#include "core/field_values.h"
#include "reports/tprint.h"

namespace tolmo::statements {

inline const QString kFont = QStringLiteral("Times New Roman");
inline const QString kLeft = QStringLiteral("L");
inline const QString kRight = QStringLiteral("R");
inline const QString kCentre = QStringLiteral("C");

using core::DateText;

inline void Text(reports::TPRINTBASE& p, double row, double col, const QString& text, double size = 10,
                 const QString& align = kLeft, bool bold = false) {
  p.printdata(row, col, text, kFont, size, bold, {}, align);
}

}  // namespace tolmo::statements
