// Checks, with the host compiler, that the web build's double writer
// (src/run/ShortestDouble.h, used where the web build's library
// lacks a floating-point std::to_chars) writes every double exactly as the
// host library's std::to_chars does, the writer the desktop traces come from.
//
//   g++ -std=c++20 -O2 -Isrc web/check_shortest_double.cpp -o check && ./check
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "run/ShortestDouble.h"

namespace {

long failures = 0;
long checked = 0;

void check(double v) {
    char expected[64];
    char got[64];
    const auto r = std::to_chars(expected, expected + sizeof expected, v);
    *r.ptr = 0;
    char* end = hb::trace::writeShortestDouble(got, got + sizeof got, v);
    if (end == nullptr) {
        std::strcpy(got, "(did not fit)");
    } else {
        *end = 0;
    }
    ++checked;
    if (std::strcmp(expected, got) != 0) {
        if (failures < 20) std::printf("%.17g: std::to_chars writes %s, ours %s\n", v, expected, got);
        ++failures;
    }
}

}  // namespace

int main() {
    // The edges: zeros, infinities, NaN, the smallest and largest, powers of
    // two and ten (where the gap below is half the gap above), and the
    // numbers around the switch between fixed and scientific notation.
    const double lim = std::numeric_limits<double>::max();
    for (double v : {0.0, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(), lim, -lim, 0.1, 0.2,
                     0.3, 0.1 + 0.2, 0.8, 1.0 / 3.0, 2.0 / 3.0, 3.14, 1e-5, 1e-4, 123456.0, 1e15, 1e16, 1e17, 1e21, 1e22,
                     1e23, 18446744073709551616.0, 9007199254740993.0, 5e-324, 100000.0, 1234567.0, 0.000123})
        check(v);
    for (int e = -1074; e <= 1023; ++e) {
        check(std::ldexp(1.0, e));
        check(std::nextafter(std::ldexp(1.0, e), 0.0));
        check(std::nextafter(std::ldexp(1.0, e), lim));
    }
    for (int e = -323; e <= 308; ++e) check(std::pow(10.0, e));

    std::mt19937_64 rng(20261218);
    for (int i = 0; i < 100000; ++i) {
        // Any bit pattern.
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        check(v);
    }
    for (int i = 0; i < 40000; ++i) {
        // What the game's state holds: whole numbers, short decimals, sums of
        // a few tenths, positions after many small steps.
        check(static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000));
        check(static_cast<double>(rng() % 100000) * 0.1);
        check(static_cast<double>(static_cast<int64_t>(rng() % 20001) - 10000) / static_cast<double>(1 + rng() % 1000));
        double x = 530.0;
        for (uint64_t k = rng() % 200; k > 0; --k) x -= 0.8;
        check(x);
        check(static_cast<double>(rng() >> (rng() % 64)));
    }
    std::printf("shortest doubles: %ld checked, %ld written differently\n", checked, failures);
    return failures == 0 ? 0 : 1;
}
