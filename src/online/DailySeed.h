// The day's challenge: one seed a UTC day that everyone plays, a fixed
// function of the date (the page, the window and the server agree on it
// without asking anyone).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace hb::online {

struct Day {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

// The seed of a day (see DailySeed.cpp for the function, which README
// documents).
uint32_t dailySeed(const Day& day);
// "YYYY-MM-DD", a real date from 2000-01-01 to 9999-12-31; none otherwise.
std::optional<Day> parseDay(std::string_view text);
std::string dayText(const Day& day);
// The UTC day of a time.
Day utcDay(std::time_t when);
// Days from 1970-01-01 to a day (negative before it), and back: the
// proleptic Gregorian calendar, in integers alone.
int64_t daysSince1970(const Day& day);
Day dayOf(int64_t daysSince1970);

}  // namespace hb::online
