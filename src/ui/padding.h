// Fixed-width texts: filled with blanks or cut to a width, as every listing,
// field and bank file needs them.
#pragma once

#include <QString>

namespace tolmo::ui {

// `text` filled with blanks on the right, or cut, to `width` characters.
inline QString PadRight(const QString& text, int width) {
  if (width <= 0) return QString();
  return text.leftJustified(width, QLatin1Char(' '), true);
}

// `text` filled with blanks on the left to `width`; a longer text keeps its
// first `width` characters.
inline QString PadLeft(const QString& text, int width) {
  if (width <= 0) return QString();
  return text.rightJustified(width, QLatin1Char(' '), true);
}

inline QString Blanks(int width) { return width > 0 ? QString(width, QLatin1Char(' ')) : QString(); }

}  // namespace tolmo::ui
