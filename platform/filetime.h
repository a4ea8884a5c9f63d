#pragma once
// Calendar time in the shapes the system's file code uses: FILETIME-like 100-ns ticks
// since 1601-01-01 UTC, a SYSTEMTIME-like broken-down calendar time, Unix seconds and
// the DOS date/time pair of ZIP records. Local time follows the process's time zone (TZ).
#include <cstdint>

#include "platform/export.h"
#include "platform/win32types.h"

namespace yvplatform {

// 100-ns ticks since 1601-01-01 00:00:00, split in two 32-bit halves.
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;      // 1..12
  WORD wDayOfWeek = 0;  // 0 Sunday .. 6 Saturday (ignored on input)
  WORD wDay = 0;        // 1..31
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

inline constexpr std::uint64_t kTicksPerSecond = 10'000'000;
// Ticks from 1601-01-01 to 1970-01-01.
inline constexpr std::uint64_t kUnixEpochTicks = 116'444'736'000'000'000ULL;

inline std::uint64_t toTicks(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
inline FILETIME fromTicks(std::uint64_t ticks) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

// Unix seconds (negative before 1970) to ticks; times before 1601 give 0.
PLATFORM_API std::uint64_t unixToTicks(std::int64_t seconds, std::uint32_t nanoseconds = 0);
// Ticks to Unix seconds, truncated toward zero.
PLATFORM_API std::int64_t ticksToUnix(std::uint64_t ticks);

// Pure calendar conversions, no time zone involved. systemTimeToFileTime refuses
// fields out of range (month 13, 30 February, hour 24, ...) and years before 1601.
PLATFORM_API bool systemTimeToFileTime(const SYSTEMTIME& st, FILETIME* ft);
PLATFORM_API bool fileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME* st);

// Between UTC ticks and ticks that count the local calendar time as if it were UTC.
// A local time that does not exist (the hour skipped when summer time begins) is taken
// as the time zone's library normalises it; an ambiguous one as either of its meanings.
PLATFORM_API bool localFileTimeToFileTime(const FILETIME& local, FILETIME* utc);
PLATFORM_API bool fileTimeToLocalFileTime(const FILETIME& utc, FILETIME* local);

// The current time as calendar time: local and UTC; and as UTC ticks.
PLATFORM_API void getLocalTime(SYSTEMTIME* st);
PLATFORM_API void getSystemTime(SYSTEMTIME* st);
PLATFORM_API FILETIME currentFileTime();

// DOS date and time of a calendar time: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | second / 2. Years outside 1980..2107 are clamped to
// the first or last representable moment.
PLATFORM_API void toDosDateTime(const SYSTEMTIME& st, WORD* date, WORD* time);
// The calendar time of a DOS date and time; false when a field is out of range.
PLATFORM_API bool fromDosDateTime(WORD date, WORD time, SYSTEMTIME* st);

}  // namespace yvplatform
