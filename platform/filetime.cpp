/*
 * Converts between 100-ns ticks, broken-down calendar time, Unix seconds and DOS date/time pairs,
 * and reads the system clock. Calendar conversions go through a day count: validCalendar checks
 * the fields, daysFromCivil turns a date into days, civilFromDays reverses it, and a fixed offset
 * links the 1601 and 1970 epochs. Time zones enter through mktime and localtime_r, which work in
 * Unix seconds, so the local conversions carry the sub-second ticks around them. The functions
 * that can refuse input return false and leave the output untouched.
 */
#include "platform/filetime.h"

#include <cerrno>
#include <ctime>

namespace yvplatform {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, since it indexes the table; validCalendar tests the month before calling it.
int daysInMonth(std::int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that the leap day falls at the end of the year and doesn't shift
  // the months after it.
  y -= m <= 2;
  // Eras are 400-year blocks of 146097 days. The y - 399 makes the division round down for
  // negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, with March as month 0; the 153/5 pattern gives the uneven month
  // lengths. For 1 January 1970, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080 and the
  // result 584388 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing by 365; without the corrections, the last days
  // of an era would land in the wrong year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

constexpr std::int64_t kDays1601To1970 = 134'774;
// FILETIME values stop where Windows stops them (year 30827).
constexpr std::uint64_t kMaxTicks = 0x7FFFFFFFFFFFFFFFULL;

// Accepts 60 neither for minutes nor seconds, so a leap second is refused. The month test must
// stay ahead of daysInMonth.
bool validCalendar(std::int64_t y, int mo, int d, int h, int mi, int s, int ms) {
  return y >= 1601 && y <= 30827 && mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h >= 0 &&
         h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

// Expects a count that is not negative, as / and % would otherwise give negative time fields.
void fillSystemTime(std::int64_t secondsSince1601, unsigned milliseconds, SYSTEMTIME* st) {
  const std::int64_t days = secondsSince1601 / kSecondsPerDay;
  const std::int64_t rest = secondsSince1601 % kSecondsPerDay;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days - kDays1601To1970, &y, &m, &d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(rest / 3600);
  st->wMinute = static_cast<WORD>(rest / 60 % 60);
  st->wSecond = static_cast<WORD>(rest % 60);
  st->wMilliseconds = static_cast<WORD>(milliseconds);
}

// The current time as calendar time, broken down by localtime_r or gmtime_r.
void nowAs(std::tm* (*breakDown)(const std::time_t*, std::tm*), SYSTEMTIME* st) {
  if (st == nullptr) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  breakDown(&ts.tv_sec, &tm);
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  st->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // no leap second
  st->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1'000'000);
}

}  // namespace

std::uint64_t unixToTicks(std::int64_t seconds, std::uint32_t nanoseconds) {
  constexpr std::int64_t kEpochSeconds = static_cast<std::int64_t>(kUnixEpochTicks / kTicksPerSecond);
  // The last whole second is held back so that adding a fraction of a second can't pass kMaxTicks.
  constexpr std::int64_t kMaxSeconds = static_cast<std::int64_t>(kMaxTicks / kTicksPerSecond) - kEpochSeconds - 1;
  // 0 also stands for the first instant of 1601, so a caller can't tell the two apart.
  if (seconds < -kEpochSeconds) return 0;
  if (seconds > kMaxSeconds) seconds = kMaxSeconds;
  // The modulo drops whole seconds from an oversized nanosecond count rather than carrying them
  // over.
  return static_cast<std::uint64_t>(seconds + kEpochSeconds) * kTicksPerSecond + (nanoseconds % 1'000'000'000U) / 100;
}

std::int64_t ticksToUnix(std::uint64_t ticks) {
  if (ticks >= kUnixEpochTicks) return static_cast<std::int64_t>((ticks - kUnixEpochTicks) / kTicksPerSecond);
  // Subtracts the other way round because the ticks are unsigned and would wrap. Half a second
  // before 1970 gives 0, not -1.
  return -static_cast<std::int64_t>((kUnixEpochTicks - ticks) / kTicksPerSecond);
}

bool systemTimeToFileTime(const SYSTEMTIME& st, FILETIME* ft) {
  if (ft == nullptr ||
      !validCalendar(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds))
    return false;
  const std::int64_t days = daysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
  const std::int64_t seconds = days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
  *ft = fromTicks(static_cast<std::uint64_t>(seconds) * kTicksPerSecond + st.wMilliseconds * 10'000ULL);
  return true;
}

bool fileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME* st) {
  const std::uint64_t ticks = toTicks(ft);
  // Rejects ticks with the top bit set, which also keeps the year within a WORD.
  if (st == nullptr || ticks > kMaxTicks) return false;
  fillSystemTime(static_cast<std::int64_t>(ticks / kTicksPerSecond),
                 static_cast<unsigned>(ticks % kTicksPerSecond / 10'000), st);
  return true;
}

bool localFileTimeToFileTime(const FILETIME& local, FILETIME* utc) {
  SYSTEMTIME st;
  if (utc == nullptr || !fileTimeToSystemTime(local, &st)) return false;
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  // Lets mktime decide whether summer time applies to this local time.
  tm.tm_isdst = -1;
  // mktime returns -1 both on failure and for the last second of 1969 UTC, so errno is cleared
  // first to tell them apart.
  errno = 0;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && errno != 0) return false;
  const std::uint64_t ticks = unixToTicks(static_cast<std::int64_t>(t));
  // A result before 1601 comes back as 0 and is refused. The ticks below one second, which mktime
  // can't carry, are then added back from the input.
  if (ticks == 0) return false;
  *utc = fromTicks(ticks + toTicks(local) % kTicksPerSecond);
  return true;
}

bool fileTimeToLocalFileTime(const FILETIME& utc, FILETIME* local) {
  const std::uint64_t ticks = toTicks(utc);
  if (local == nullptr || ticks > kMaxTicks) return false;
  // Cuts to a whole second first; before 1970, ticksToUnix would otherwise round up into the next
  // second.
  const std::time_t t = static_cast<std::time_t>(ticksToUnix(ticks - ticks % kTicksPerSecond));
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return false;
  // tm_gmtoff is the offset east of UTC in force at that moment, summer time included: 3600 adds
  // 36,000,000,000 ticks.
  const std::int64_t shifted = static_cast<std::int64_t>(ticks) + static_cast<std::int64_t>(tm.tm_gmtoff) *
                                                                      static_cast<std::int64_t>(kTicksPerSecond);
  if (shifted < 0 || static_cast<std::uint64_t>(shifted) > kMaxTicks) return false;
  *local = fromTicks(static_cast<std::uint64_t>(shifted));
  return true;
}

void getLocalTime(SYSTEMTIME* st) { nowAs(localtime_r, st); }

void getSystemTime(SYSTEMTIME* st) { nowAs(gmtime_r, st); }

FILETIME currentFileTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return fromTicks(unixToTicks(ts.tv_sec, static_cast<std::uint32_t>(ts.tv_nsec)));
}

void toDosDateTime(const SYSTEMTIME& st, WORD* date, WORD* time) {
  unsigned year = st.wYear, month = st.wMonth, day = st.wDay;
  unsigned hour = st.wHour, minute = st.wMinute, second = st.wSecond;
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  if (date) *date = static_cast<WORD>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
  // Seconds are stored halved, so odd ones round down: 12:30:45 packs as 12, 30 and 22, and reads
  // back as 12:30:44.
  if (time) *time = static_cast<WORD>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
}

bool fromDosDateTime(WORD date, WORD time, SYSTEMTIME* st) {
  const int year = ((date >> 9) & 0x7F) + 1980;
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  const int hour = (time >> 11) & 0x1F;
  const int minute = (time >> 5) & 0x3F;
  // Five bits reach 31, that is 62 seconds, so stored values 30 and 31 fail validCalendar, as do a
  // zero month or day.
  const int second = (time & 0x1F) * 2;
  if (st == nullptr || !validCalendar(year, month, day, hour, minute, second, 0)) return false;
  *st = SYSTEMTIME{};
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(day);
  st->wHour = static_cast<WORD>(hour);
  st->wMinute = static_cast<WORD>(minute);
  st->wSecond = static_cast<WORD>(second);
  // The day count is positive here since years start at 1980. 1980-01-01 is day 3652: 3652 % 7 =
  // 5, and (5 + 11) % 7 = 2, a Tuesday.
  st->wDayOfWeek = static_cast<WORD>((daysFromCivil(year, month, day) % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  return true;
}

}  // namespace yvplatform
