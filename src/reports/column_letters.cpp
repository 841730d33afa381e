#include "reports/column_letters.h"

namespace tolmo::reports {

QString LETRAEXCEL(int n) {
  // Bijective base 26: there is no zero digit, 26 is "Z" and 27 is "AA".
  QString letters;
  while (n > 0) {
    int digit = (n - 1) % 26;
    letters.prepend(QChar('A' + digit));
    n = (n - 1) / 26;
  }
  return letters;
}

int LETRAEXCELN(const QString& text) {
  int n = 0;
  for (QChar c : text.toUpper()) {
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) break;
    n = n * 26 + (c.unicode() - 'A' + 1);
  }
  return n;
}

}  // namespace tolmo::reports
