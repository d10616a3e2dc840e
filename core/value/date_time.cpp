/*
 * Takes the current time apart into fields, prints dates and times, and packs them into a single
 * 64-bit number. toI64() and fromI64() walk the same list of bit positions, so a change to it
 * affects both and makes numbers packed earlier unreadable.
 */
#include "core/value/date_time.h"

#include <chrono>
#include <tuple>

namespace {

/// Calls `visit` with each field of `moment`, its lowest bit in the packed form and its number of bits.
template <class DateTime, class Visitor>
void forEachPackedField(DateTime& moment, Visitor visit) {
  // Each field below the year has to fit its bits, or it would spill into the next: hours, with 5
  // bits, may go up to 31.
  visit(moment.time.microseconds, 0, 10);
  visit(moment.time.milliseconds, 10, 10);
  visit(moment.time.seconds, 20, 6);
  visit(moment.time.minutes, 26, 6);
  visit(moment.time.hours, 32, 5);
  visit(moment.date.day, 37, 5);
  visit(moment.date.month, 42, 4);
  // The year is all the rest, with its sign.
  visit(moment.date.year, 46, 32);
}

}  // namespace

double OvTime::toSecDbl() const { return hours * 3600.0 + minutes * 60.0 + seconds + milliseconds / 1000.0; }

Any OvTime::pprint() const { return Any::sprintf("%.2d:%.2d:%.2d:%.3d", hours, minutes, seconds, milliseconds); }

std::strong_ordering OvDate::operator<=>(const OvDate& other) const {
  // Spelled out because the members are declared day first, and a defaulted comparison would
  // follow that order.
  return std::tie(year, month, day) <=> std::tie(other.year, other.month, other.day);
}

OvDateTime OvDateTime::now() {
  using namespace std::chrono;
  // Cut to milliseconds first, so that the subseconds below are a count of milliseconds.
  const auto moment = floor<milliseconds>(system_clock::now());
  const auto midnight = floor<days>(moment);
  const year_month_day today(midnight);
  const hh_mm_ss clock(moment - midnight);
  return {{.day = int(unsigned(today.day())), .month = int(unsigned(today.month())), .year = int(today.year())},
          {.hours = int(clock.hours().count()),
           .minutes = int(clock.minutes().count()),
           .seconds = int(clock.seconds().count()),
           .milliseconds = int(clock.subseconds().count())}};
}

Any OvDateTime::pprint() const {
  return Any::sprintf("%.4d-%.2d-%.2d %s", date.year, date.month, date.day, time.pprint().asString(""));
}

long long OvDateTime::toI64() const {
  long long packed = 0;
  forEachPackedField(*this, [&](long long field, int shift, int) { packed |= field << shift; });
  return packed;
}

void OvDateTime::fromI64(long long packed) {
  forEachPackedField(*this, [=](int& field, int shift, int bits) {
    // For a year of -1 the shift gives -1, the mask 4294967295, and the cast to int -1 again.
    field = static_cast<int>((packed >> shift) & ((1LL << bits) - 1));
  });
}
