// Text rasterising for the canvas: one TrueType/OpenType face, glyphs
// rendered once per pixel size and kept, then blended into the surface.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace hb::components {

// A stretch of one bitmap row with coverage all 255 (full) or all between
// 1 and 254 (partial); the rows' empty stretches have no span.
struct GlyphSpan {
    int32_t x = 0, length = 0;
    bool full = false;
};

struct Glyph {
    int width = 0, height = 0;  // coverage bitmap size
    int left = 0, top = 0;      // bitmap offset from the pen position on the cell's top line
    int advance = 0;            // whole pixels to the next pen position
    std::vector<uint8_t> coverage;
    // Row r's spans are spans[rowSpans[r]] up to spans[rowSpans[r + 1]], left to right.
    std::vector<GlyphSpan> spans;
    std::vector<uint32_t> rowSpans;
};

// Cuts each row of a glyph's coverage into its spans.
void findSpans(Glyph& g);

class FontFace {
public:
    // `data` must outlive the face (the embedded font does).
    static std::unique_ptr<FontFace> load(const uint8_t* data, size_t size);
    ~FontFace();

    // Em height in pixels for a size in points at 96 dots per inch.
    static int emPixels(int points);

    // The glyph of a code point at an em height, rendered on first use. An
    // em height of zero or less has no glyphs; one above 1024 pixels is
    // rendered at 1024.
    const Glyph& glyph(int emPx, uint32_t codepoint) const;
    // Renders the printable Latin-1 range at an em height ahead of time, so
    // that drawing those sizes later never allocates.
    void warm(int emPx) const;
    // Renders the glyphs of a text at an em height ahead of time.
    void warm(int emPx, std::string_view utf8) const;
    // Renders ahead of time every glyph of every text the game writes, at
    // the sizes it writes them in (the title, the score, the end of a game),
    // and no other.
    void warmGameTexts() const;
    // True when the glyph of a code point at an em height is rendered already.
    bool isRendered(int emPx, uint32_t codepoint) const;

    // Sum of the glyphs' whole-pixel advances.
    int textWidth(int emPx, std::string_view utf8) const;
    // The baseline's distance below the cell's top line, and the cell's
    // height (ascent plus descent), in whole pixels.
    int ascentPixels(int emPx) const;
    int cellHeight(int emPx) const;

private:
    FontFace();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes one code point from UTF-8, advancing `i`; a bad byte gives U+FFFD
// and is skipped alone (at the end of `s` it gives U+FFFD and stays there).
uint32_t nextCodepoint(std::string_view s, size_t& i);

}  // namespace hb::components
