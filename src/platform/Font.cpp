// Placeholder: replaced by the real rasteriser.
#include "platform/Font.h"

namespace hb::platform {

struct FontFace::Impl {};
FontFace::FontFace() = default;
FontFace::~FontFace() = default;
std::unique_ptr<FontFace> FontFace::load(const uint8_t*, size_t) { return nullptr; }
// Adding 36, half the divisor, rounds to the nearest pixel: 11 points give (1056 + 36) / 72 = 15.
int FontFace::emPixels(int points) { return (points * 96 + 36) / 72; }
const Glyph& FontFace::glyph(int, uint32_t) const { static Glyph g; return g; }
void FontFace::warm(int) const {}
int FontFace::textWidth(int, std::string_view) const { return 0; }
// Takes one byte and advances i, which must be below s.size() on entry.
uint32_t nextCodepoint(std::string_view s, size_t& i) { return static_cast<unsigned char>(s[i++]); }

}  // namespace hb::platform
