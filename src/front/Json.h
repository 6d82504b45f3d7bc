// JSON for what the page is handed (the records, to show them): strings
// quoted and escaped so that any bytes give valid JSON text.
#pragma once

#include <string>
#include <string_view>

namespace hb::front {

// `text` as a JSON string, quotes included: '"' and '\' and the control
// characters escaped, UTF-8 kept as it is, and each piece that is not UTF-8
// (a stray byte, a sequence cut short, an over-long form, a surrogate)
// replaced by U+FFFD.
std::string jsonString(std::string_view text);

}  // namespace hb::front
