// Reading the program's plain-text files and its command line: the words
// of a line (split at spaces and tabs) and whole numbers written in
// decimal digits only (no sign, no blanks, nothing after them).
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

namespace hb::run {

inline std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// False when `s` is not such a number or does not fit T.
template <typename T>
bool wholeNumber(std::string_view s, T& out) {
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace hb::run
