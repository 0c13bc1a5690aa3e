#pragma once
// Civil dates and times of day as plain numbers, for the clocks of the
// machine and the kernel. Days count from 1970-01-01 (day 0).
#include <cstdint>

namespace quorin {

struct TClockTime {
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Second = 0;
};

struct TClockDate {
  uint16_t Year = 1970;
  uint8_t Month = 1;
  uint8_t Day = 1;
};

constexpr int32_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int32_t DaysFromCivil(TClockDate d) {
  const int32_t y = int32_t(d.Year) - (d.Month <= 2 ? 1 : 0);
  const int32_t era = (y >= 0 ? y : y - 399) / 400;
  const int32_t yoe = y - era * 400;
  const int32_t mp = (int32_t(d.Month) + 9) % 12;
  const int32_t doy = (153 * mp + 2) / 5 + int32_t(d.Day) - 1;
  const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date of a day number (inverse of DaysFromCivil).
constexpr TClockDate CivilFromDays(int32_t z) {
  z += 719468;
  const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int32_t doe = z - era * 146097;
  const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int32_t mp = (5 * doy + 2) / 153;
  const int32_t day = doy - (153 * mp + 2) / 5 + 1;
  const int32_t month = mp < 10 ? mp + 3 : mp - 9;
  const int32_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return TClockDate{uint16_t(year), uint8_t(month), uint8_t(day)};
}

constexpr int32_t MsOfDay(TClockTime t) {
  return ((int32_t(t.Hour) * 60 + t.Minute) * 60 + t.Second) * 1000;
}

constexpr TClockTime TimeFromMs(int32_t msOfDay) {
  const int32_t s = msOfDay / 1000;
  return TClockTime{uint8_t(s / 3600), uint8_t(s / 60 % 60), uint8_t(s % 60)};
}

}  // namespace quorin
