#include "front/Json.h"

#include <cstdint>

namespace hb::front {

namespace {

// How long the UTF-8 sequence at the start of `s` is, or 0 when it is not
// one; `bad` is then how many bytes the broken piece takes (at least 1).
size_t utf8Length(std::string_view s, size_t& bad) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(0);
    // The bytes that follow the lead, and the range of the first of them
    // (narrower after E0, ED, F0 and F4: no over-long forms, no surrogates,
    // nothing above U+10FFFF).
    size_t need = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) need = 1;
    if (lead >= 0xE0 && lead <= 0xEF) need = 2;
    if (lead >= 0xF0 && lead <= 0xF4) need = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    bad = 1;
    if (need == 0) return 0;
    for (size_t i = 1; i <= need; ++i) {
        if (i >= s.size()) return 0;
        const uint8_t c = byte(i);
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
        bad = i + 1;
    }
    return need + 1;
}

}  // namespace

std::string jsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\f') {
            out += "\\f";
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else if (u >= 0x80) {
            size_t bad = 1;
            const size_t n = utf8Length(text.substr(i), bad);
            if (n == 0) {
                out += "\\ufffd";
                i += bad;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        } else {
            out += c;
        }
        ++i;
    }
    return out + "\"";
}

}  // namespace hb::front
