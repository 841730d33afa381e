// The check character of Spanish tax ids: personal ids (DNI, number and
// letter), foreigners' ids (X, Y or Z, seven digits, letter) and company ids
// (a letter, seven digits and a check digit or letter).
#pragma once

#include <QString>

namespace tolmo::ui {

// Mode 0 (the default): the id upper-cased and reduced to its letters and
// digits; a personal id without its letter is completed with it; one with a
// different letter brings a yes/no question (title "error") through the
// dialog service, and "Si" gives the corrected id, "No" the id as cleaned.
// Foreigners' and company ids come back cleaned, never changed.
// Mode 1 (and any other): only the cleaned id, filled with blanks to the
// length of `id`; never a question. (Mode 2 is TaxIdIsWrong.)
QString DNI_LET(const QString& id, int mode = 0);

// DNI_LET mode 2: whether the id is wrong. A personal id without letter, an
// empty id and a number of 0 are not wrong. Foreigners' ids carry the
// personal-id letter of the seven digits after a prefix digit (X 0, Y 1,
// Z 2). Company ids of K, L, M, N, P, Q, R, S and W end in the control
// letter, those of C, D, F, G, J, U and V in the letter or the digit, all
// others in the digit.
bool TaxIdIsWrong(const QString& id);

}  // namespace tolmo::ui
