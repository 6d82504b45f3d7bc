// The day's seed, a function of the date alone, written with nothing but
// integer arithmetic (no time zone, no C library's calendar) so that every
// build computes the same seed: the window, the server, the page.
//
//   n    = days from 1970-01-01 to the day (proleptic Gregorian calendar)
//   z    = n + 0x9E3779B97F4A7C15                      (mod 2^64)
//   z    = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9        (mod 2^64)
//   z    = (z ^ (z >> 27)) * 0x94D049BB133111EB        (mod 2^64)
//   z    =  z ^ (z >> 31)
//   seed = z mod 2^32
//
// which is the first output of the SplitMix64 generator started from n:
// neighbouring days get unrelated seeds.
#include "online/DailySeed.h"

#include <cstdio>

namespace hb::online {

namespace {

bool leapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// Floor division, for days before 1970.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// Counted in 400-year eras of 146097 days from 0000-03-01, with the year
// taken to start in March so that the leap day is the last of its year.
int64_t daysSince1970(const Day& d) {
    const int64_t y = static_cast<int64_t>(d.year) - (d.month <= 2 ? 1 : 0);
    const int64_t era = floorDiv(y, 400);
    const int64_t yearOfEra = y - era * 400;                                   // 0 to 399
    const int64_t monthFromMarch = d.month > 2 ? d.month - 3 : d.month + 9;    // 0 to 11
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + d.day - 1;      // 0 to 365
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;  // 719468: days from 0000-03-01 to 1970-01-01
}

Day dayOf(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;                                                  // 0 to 146096
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0 to 399
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // 0 to 365
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                  // 0 to 11
    Day out;
    out.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    out.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
    return out;
}

uint32_t dailySeed(const Day& day) {
    uint64_t z = static_cast<uint64_t>(daysSince1970(day)) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z);
}

std::optional<Day> parseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto number = [&](size_t from, size_t count, int& out) {
        out = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    Day d;
    if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return std::nullopt;
    if (d.year < 2000 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)) return std::nullopt;
    return d;
}

std::string dayText(const Day& day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day.year, day.month, day.day);
    return buf;
}

Day utcDay(std::time_t when) { return dayOf(floorDiv(static_cast<int64_t>(when), 86400)); }

}  // namespace hb::online
