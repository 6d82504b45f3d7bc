// Doubles written in their shortest round-trip form, character for
// character as the desktop build's standard library writes them with
// std::to_chars(first, last, value): the fewest significant digits that read
// back to the same double (the nearest such digits when several do), in
// fixed notation ("0.0001", "123.456", whole numbers with their exact digits)
// unless scientific ("1e-05", "1.5e+300") is shorter.
//
// The web build's standard library (emscripten 3.1.6) has no floating-point
// to_chars; its trace writer calls this instead, so that the traces of both
// builds stay byte for byte the same (web/check_shortest_double.cpp checks
// the two writers against each other).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace hb::trace {

// Writes `value` into [first, last); returns the end of what was written, or
// null when it does not fit.
inline char* writeShortestDouble(char* first, char* last, double value) {
    char out[400];
    size_t n = 0;
    if (std::signbit(value)) out[n++] = '-';
    const double a = std::fabs(value);
    if (std::isnan(value)) {
        std::memcpy(out + n, "nan", 3);
        n += 3;
    } else if (std::isinf(value)) {
        std::memcpy(out + n, "inf", 3);
        n += 3;
    } else if (a == 0.0) {
        out[n++] = '0';
    } else {
        // The fewest significant digits P that read back to `a`. At each P,
        // printf's correctly rounded digits are the nearest candidate; one
        // unit above or below can still read back when the nearest does not
        // (the gap below a power of two is half the gap above it). Whether
        // some P digits read back only turns from no to yes as P grows (the
        // P-digit grid lies inside the finer one), so P is found by halving
        // the range; 17 digits always read back.
        auto tryPrecision = [a](int p, char* digitsOut, int& exponentOut) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "%.*e", p - 1, a);
            // buf: d[.ddd]e[+-]XX
            char d[24];
            int nd = 0;
            const char* s = buf;
            for (; *s != 'e'; ++s)
                if (*s != '.') d[nd++] = *s;
            const int x = std::atoi(s + 1);
            auto readsBack = [&](const char* ds, int xe) {
                char t[48];
                int k = 0;
                t[k++] = ds[0];
                if (p > 1) {
                    t[k++] = '.';
                    for (int i = 1; i < p; ++i) t[k++] = ds[i];
                }
                std::snprintf(t + k, sizeof t - static_cast<size_t>(k), "e%d", xe);
                return std::strtod(t, nullptr) == a;
            };
            if (readsBack(d, x)) {
                std::memcpy(digitsOut, d, static_cast<size_t>(p));
                exponentOut = x;
                return true;
            }
            // One unit in the last place up, then down, nearer first.
            const double nearest = std::strtod(buf, nullptr);
            for (int dir : {nearest < a ? 1 : -1, nearest < a ? -1 : 1}) {
                char e[24];
                std::memcpy(e, d, static_cast<size_t>(p));
                int xe = x;
                int i = p - 1;
                if (dir > 0) {
                    while (i >= 0 && e[i] == '9') e[i--] = '0';
                    if (i < 0) {
                        e[0] = '1';
                        ++xe;
                    } else {
                        ++e[i];
                    }
                } else {
                    while (i >= 0 && e[i] == '0') e[i--] = '9';
                    --e[i];  // e[0] is never '0', so i stays in range
                    if (e[0] == '0') {
                        // 1.00e5 less a unit is 9.99e4.
                        for (int k = 0; k < p; ++k) e[k] = '9';
                        --xe;
                    }
                }
                if (readsBack(e, xe)) {
                    std::memcpy(digitsOut, e, static_cast<size_t>(p));
                    exponentOut = xe;
                    return true;
                }
            }
            return false;
        };
        char digits[24] = {};
        int exponent = 0;
        int lo = 1, hi = 17;  // the answer lies in [lo, hi]
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            char d[24];
            int x = 0;
            if (tryPrecision(mid, d, x)) hi = mid;
            else lo = mid + 1;
        }
        tryPrecision(lo, digits, exponent);
        int precision = lo;
        while (precision > 1 && digits[precision - 1] == '0') --precision;
        const int p = precision;
        const int x = exponent;
        const int expDigits = (x <= -100 || x >= 100) ? 3 : 2;
        const int sciLength = p + (p > 1 ? 1 : 0) + 2 + expDigits;
        const int fixedLength = x >= 0 ? (x + 1 >= p ? x + 1 : p + 1) : 1 + 1 + (-x - 1) + p;
        if (fixedLength <= sciLength) {
            if (x + 1 >= p) {
                // A whole number: its exact digits.
                n += static_cast<size_t>(std::snprintf(out + n, sizeof out - n, "%.0f", a));
            } else if (x >= 0) {
                for (int i = 0; i < p; ++i) {
                    if (i == x + 1) out[n++] = '.';
                    out[n++] = digits[i];
                }
            } else {
                out[n++] = '0';
                out[n++] = '.';
                for (int i = 0; i < -x - 1; ++i) out[n++] = '0';
                for (int i = 0; i < p; ++i) out[n++] = digits[i];
            }
        } else {
            out[n++] = digits[0];
            if (p > 1) {
                out[n++] = '.';
                for (int i = 1; i < p; ++i) out[n++] = digits[i];
            }
            n += static_cast<size_t>(std::snprintf(out + n, sizeof out - n, "e%c%0*d", x < 0 ? '-' : '+', expDigits, x < 0 ? -x : x));
        }
    }
    if (static_cast<size_t>(last - first) < n) return nullptr;
    std::memcpy(first, out, n);
    return first + n;
}

}  // namespace hb::trace
