// Small text helpers the remittance code shares.
#pragma once

#include <QDate>
#include <QString>

namespace tolmo::remittances {

// A text written in the source as UTF-8.
inline QString F(const char* s) { return QString::fromUtf8(s); }

// A date as the windows and listings show it; empty for no date.
inline QString DateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString(); }

}  // namespace tolmo::remittances
