// Lets GoogleTest print Qt texts and dates in failure messages.
#pragma once

#include <QDate>
#include <QString>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QDate& d, std::ostream* os) {
  *os << (d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")).toStdString() : std::string("(empty date)"));
}
