// Two small questions of the exports and invoices: the field delimiter of a
// text export, and the pack size written into an article description.
#pragma once

#include <QString>

#include "storage/decimal.h"

namespace tolmo::ui {

// Asks for the field delimiter of a text export ("Limitador de campo") and
// returns its character code: 35 "#", 59 ";", 44 ",", 42 "*", 32 blank or
// 9 tab; 35 when cancelled.
int LIM_CAM();

// The pack size of an article description: a number ending at position 28
// followed by "x" (units per box) or "/" (boxes per unit) at position 29.
// Mode 1: `quantity` converted (quantity / N for "x", quantity × N for "/");
// mode 2: N; 0 in both when neither character stands at position 29, and in
// mode 1 when N is 0. Mode 3: 2 when position 29 holds "/", else 1.
storage::Decimal CAJA_UNI(const QString& description, storage::Decimal quantity, int mode = 1);

}  // namespace tolmo::ui
