// Small text helpers the remittance code shares.
#pragma once

#include <QDate>
#include <QString>

#include "core/field_values.h"

namespace tolmo::remittances {

// A text written in the source as UTF-8.
inline QString F(const char* s) { return QString::fromUtf8(s); }

// A date as the windows and listings show it; empty for no date.
using core::DateText;

}  // namespace tolmo::remittances
