#include "core/clock.h"

namespace tolmo::core {
namespace {

QDate g_fixed_today;

}  // namespace

QDate Today() { return g_fixed_today.isValid() ? g_fixed_today : QDate::currentDate(); }

void SetToday(const QDate& date) { g_fixed_today = date.isValid() ? date : QDate(); }

ScopedToday::ScopedToday(const QDate& date) : previous_(g_fixed_today) { SetToday(date); }

ScopedToday::~ScopedToday() { SetToday(previous_); }

}  // namespace tolmo::core
