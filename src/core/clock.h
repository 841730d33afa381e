// "Today" for the whole program: the system date, unless a test has fixed it.
//
// User-interface thread only (the override is a plain process-wide value).
#pragma once

#include <QDate>

namespace tolmo::core {

// The current date: the fixed one when set, else the system's local date.
QDate Today();

// Fixes the date Today() returns; a null date goes back to the system date.
void SetToday(const QDate& date);

// Fixes Today() for the lifetime of the object and then restores what was
// fixed before.
class ScopedToday {
 public:
  explicit ScopedToday(const QDate& date);
  ~ScopedToday();
  ScopedToday(const ScopedToday&) = delete;
  ScopedToday& operator=(const ScopedToday&) = delete;

 private:
  QDate previous_;
};

}  // namespace tolmo::core
