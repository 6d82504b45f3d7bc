// The drawing surface and its canvas: our own 32-bit framebuffer with the
// small set of canvas operations the game draws with (filled rectangles and
// text), in place of a windowing toolkit's canvas.
//
// What the surface keeps besides its pixels, so that a tick redraws only
// what changed:
//
// - Block stamps. The surface is cut into blocks of 16 x 16 pixels; every
//   change stamps the blocks it touches with a number that grows with each
//   change. A reader that remembers stamp() when it last looked finds the
//   blocks changed since (changedSince). Every way of writing the pixels
//   stamps: the drawing calls stamp what they touch, the writable row() and
//   pixels() stamp the row's blocks or the whole surface.
//
// - The background. Drawing between beginBackground() and endBackground()
//   (the play screen's road tiles) is kept as a list of calls. When the next
//   pass makes the very same calls, none of them draws as it comes, and the
//   calls after it, up to the end of the frame, are kept too instead of
//   drawn: the frame is then drawn block by block, and only in the blocks
//   whose picture changed. What a block shows is worked out from the calls
//   that reach it: the background, when it sets every pixel of the block,
//   or a later call that sets every pixel of it, then the calls drawn over
//   that, in order. A block whose calls are the very same as in the last
//   such frame (the same routine, source and values, each) shows the same
//   pixels and is not drawn at all, nor stamped; every other block is drawn
//   over again, the background's calls then the frame's, each clipped to
//   it, just as drawing every call over the last frame would leave it. A
//   picture standing still, the life icons and the scoreboard cost nothing.
//
// - The last frame. Drawing that starts with a fill of the whole surface
//   does not depend on what was there before. The calls from such a fill to
//   the end of the frame (endFrame(), which Flip calls) are kept; when the
//   next frame makes the same calls and nothing else touched the surface in
//   between, the frame is already on the surface and none of them draws
//   (nor stamps: the frame has not changed).
//
// Calls held back while they are being compared are drawn as soon as one
// differs, and before anybody reads a pixel: every reader sees exactly what
// drawing each call as it came would have left.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "components/Color.h"
#include "components/Font.h"

namespace hb::components {

// Surface pixels are 0x00RRGGBB.
constexpr uint32_t pixelFromColor(TColor c) {
    return ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
}

constexpr int kSurfaceWidth = 800;
constexpr int kSurfaceHeight = 600;
// The side of the blocks that changes are tracked by, in pixels.
constexpr int kBlockSize = 16;
constexpr int kBlockShift = 4;

// Calls run(begin, end) for every stretch [begin, end) of flags that are
// not zero among flags[0, count): the runs of neighbouring blocks of a band
// that are handled as one.
template <class Run>
void forEachRun(const uint8_t* flags, int count, Run&& run) {
    for (int b = 0; b < count;) {
        if (flags[b] == 0) {
            ++b;
            continue;
        }
        int end = b + 1;
        while (end < count && flags[end] != 0) ++end;
        run(b, end);
        b = end;
    }
}

// Rows [top, bottom) of a block, counted from its top row.
struct BlockRows {
    int top = 0, bottom = 0;
    bool empty() const { return bottom <= top; }
};

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum class TBrushStyle : uint8_t { bsSolid, bsClear };

class TBrush {
public:
    TColor Color() const { return color_; }
    TBrushStyle Style() const { return style_; }
    // As on the toolkit the game was written for: giving the brush a colour
    // also makes it solid again.
    void SetColor(TColor c) {
        color_ = c;
        style_ = TBrushStyle::bsSolid;
    }
    void SetStyle(TBrushStyle s) { style_ = s; }

private:
    TColor color_ = 0xffffff;
    TBrushStyle style_ = TBrushStyle::bsSolid;
};

struct TFont {
    std::string_view Name = "Courier";
    int Size = 10;      // points; the em height is Size * 96 / 72 pixels, rounded
    TColor Color = 0;
};

class TDirectDrawSurface;

// A region of the surface a drawing call is held inside: [x0, x1) x [y0, y1),
// always within the surface.
struct Clip {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One drawing call as the surface keeps it: the routine that draws it and
// everything the result depends on. Two calls with the same routine,
// source and values draw the same pixels.
struct SurfaceOp {
    using Run = void (*)(const SurfaceOp& op, TDirectDrawSurface& surface, const Clip& clip);
    static constexpr size_t kMaxText = 63;

    Run run = nullptr;
    const void* source = nullptr;  // the picture or font face drawn from
    std::array<int32_t, 8> a{};    // the routine's whole-number values
    std::array<double, 2> d{};     // and its fractional ones
    std::string_view text;         // text drawn (kept in `buffer` once recorded)
    // Drawing it twice leaves every pixel as drawing it once does.
    bool idempotent = true;
    // Sets every pixel of `bounds`, whatever was there before.
    bool opaque = false;
    // Covers the whole surface with opaque pixels.
    bool coversSurface = false;
    // Nothing outside this region is drawn: the pixels it can touch, held
    // within the surface.
    Clip bounds;

    bool sameAs(const SurfaceOp& other) const;
};

// The canvas keeps its brush and font settings from one call to the next.
// It "holds a device context" from its first operation until Release; the
// image blits are meant to run only while none is held.
class TCanvas {
public:
    explicit TCanvas(TDirectDrawSurface& surface) : surface_(surface) {}
    TBrush Brush;
    TFont Font;

    void FillRect(const TRect& r);
    void TextOut(int32_t x, int32_t y, std::string_view text);
    int32_t TextWidth(std::string_view text);
    void Release() { held_ = false; }
    bool HoldsContext() const { return held_; }

    void SetFontFace(const FontFace* face) { face_ = face; }

private:
    TDirectDrawSurface& surface_;
    const FontFace* face_ = nullptr;
    bool held_ = false;
};

class TDirectDrawSurface {
public:
    // A negative size makes an empty surface.
    TDirectDrawSurface(int width = kSurfaceWidth, int height = kSurfaceHeight);
    TDirectDrawSurface(const TDirectDrawSurface&) = delete;
    TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // --- Reading (calls held back are drawn first) ---------------------------
    const uint32_t* row(int y) const {
        settle();
        return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    }
    uint32_t pixel(int x, int y) const { return row(y)[x]; }
    const std::vector<uint32_t>& pixels() const {
        settle();
        return pixels_;
    }

    // --- Writing directly: the row's blocks, or every block, count as changed.
    uint32_t* row(int y);
    std::vector<uint32_t>& pixels();
    // Writing directly into [x0, x1) x [y0, y1), which lies within the
    // surface: only the blocks it reaches count as changed. Its rows are
    // drawRow(y).
    void writeRegion(int x0, int y0, int x1, int y1);

    // Makes this surface a copy of `from` (of the same size; of another, the
    // part both have is copied, from the top-left corner). Only the blocks
    // that can differ are looked at: those changed on either surface since
    // the last copy from the same surface, and of those only the ones that
    // do differ are copied and stamped, from their first row that differs
    // to their last (changedRowsSince tells which). A frame copied to draw
    // something over it (a card, a sign) is then copied again each frame
    // for little more than what changed, and a surface changed by copies
    // alone is stamped where its pixels changed, and nowhere else.
    void copyFrom(const TDirectDrawSurface& from);

    // --- Changes ---------------------------------------------------------------
    // A number no other surface of this run has.
    uint64_t serial() const { return serial_; }
    // Grows with every change; the blocks a change touches take its value.
    uint64_t stamp() const {
        settle();
        return stamp_;
    }
    int blockColumns() const { return blockColumns_; }
    int blockRows() const { return blockRows_; }
    // True when block (bx, by) changed after the surface's stamp was `since`.
    // (Read stamp() first: it draws what is held back.)
    bool changedSince(int bx, int by, uint64_t since) const {
        return blockStamps_[static_cast<size_t>(by) * static_cast<size_t>(blockColumns_) + static_cast<size_t>(bx)] > since;
    }
    // The stamps of the blocks of block row `by`, blockColumns() of them:
    // block (bx, by) changed after `since` when the bx-th is greater.
    const uint64_t* blockStampsOfRow(int by) const {
        return blockStamps_.data() + static_cast<size_t>(by) * static_cast<size_t>(blockColumns_);
    }
    // The rows of block (bx, by) that changed after the stamp was `since`:
    // none when the block did not change; the rows a copyFrom wrote when
    // that copy is all that changed the block since; every row of it
    // otherwise.
    BlockRows changedRowsSince(int bx, int by, uint64_t since) const;

    // --- The background and the frame (see the top of this file) -------------
    void beginBackground();
    void endBackground();
    // The frame is finished (the game presents it next).
    void endFrame();
    // Off: every call draws as it comes, as a check of the above.
    void setCaching(bool on);
    // Off: drawing calls are taken and dropped, and the pixels stay as they
    // are. For a run whose frames nobody looks at (a headless run without a
    // screenshot): the game draws exactly as always, only no pixel is set.
    void setPainting(bool on) { painting_ = on; }
    // On: the surface takes no drawing call at all, and keeps no pixels
    // (reading them gives an empty picture: pixels() is empty, and a quiet
    // surface has no row to read). For a run that only plays the rules (a
    // verification): every drawing call returns at once, and what a rule
    // reads back from the canvas (TextWidth) is the same as ever. Off: a
    // surface of its size again, all black.
    void setQuiet(bool on);
    bool quiet() const { return quiet_; }

    // --- For the drawing routines ----------------------------------------------
    // Draws a call, or holds it back when the surface already shows it.
    void submit(const SurfaceOp& op);
    // A row to write; whatever is written must be stamped with touch().
    uint32_t* drawRow(int y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    // Stamps the blocks of [x0, x1) x [y0, y1), which lies within the surface.
    void touch(int x0, int y0, int x1, int y1);
    // Fills [x0, x1) x [y0, y1), within the surface, with one pixel value.
    // Blocks the surface knows to be all of that value already (a fill
    // covered them whole, and nothing touched them since) are left alone.
    void fill(int x0, int y0, int x1, int y1, uint32_t px);
    // The whole surface as a clip.
    Clip whole() const { return {0, 0, width_, height_}; }

private:
    // Calls kept from a pass, with room for their texts.
    struct Recorded {
        SurfaceOp op;
        std::array<char, SurfaceOp::kMaxText + 1> buffer{};
    };
    struct Sequence {
        std::vector<Recorded> ops;  // room for kMaxOps, reserved at the start
        size_t count = 0;
        bool valid = false;  // the surface's pixels were last drawn by these `count` calls
    };
    enum class Pass : uint8_t { None, Background, Frame, Deferred };
    static constexpr size_t kMaxOps = 160;
    // Ends the frame and forgets what the pixels were last drawn by, so
    // that the next pass draws every call afresh (a change of the way
    // calls are taken).
    void forgetKeptCalls();
    // What a block shows, as the calls of a deferred frame that reach it.
    static constexpr size_t kRecipeCalls = 14;
    static constexpr uint8_t kTooMany = 255;  // more calls than a recipe holds
    struct Recipe {
        uint8_t count = 0;   // calls in `calls`, or kTooMany
        bool based = false;  // starts from a known picture: the background, or a call setting every pixel
        std::array<uint8_t, kRecipeCalls> calls{};
    };

    Sequence& current() { return pass_ == Pass::Background ? background_ : frame_; }
    // Draws the calls held back, and goes on keeping the rest of the pass.
    void flush();
    void settle() const {
        if (matching_) const_cast<TDirectDrawSurface*>(this)->flush();
        if (pass_ == Pass::Deferred) const_cast<TDirectDrawSurface*>(this)->finishDeferred();
    }
    void keep(const SurfaceOp& op);
    // Copies a call (and its text) into a sequence; false when it has no room.
    static bool store(Sequence& seq, const SurfaceOp& op);
    // Starts a pass that compares its calls with `seq` when it can, and
    // records them into it otherwise.
    void startPass(Pass pass, Sequence& seq, bool canMatch);
    void startFrame();
    // Works out which blocks of the deferred frame changed and draws them.
    void finishDeferred();
    // Notes which blocks the background kept draws in, and which it sets whole.
    void coverBackground();

    int width_;
    int height_;
    int blockColumns_;
    int blockRows_;
    uint64_t serial_;
    uint64_t stamp_ = 1;
    std::vector<uint32_t> pixels_;
    std::vector<uint64_t> blockStamps_;
    // For each block the one pixel value it is all of, when a fill covered
    // it whole and nothing touched it since; kMixed otherwise.
    static constexpr uint64_t kMixed = uint64_t{1} << 32;
    std::vector<uint64_t> blockFill_;

    bool caching_ = true;
    bool painting_ = true;
    bool quiet_ = false;
    Pass pass_ = Pass::None;
    bool matching_ = false;   // calls are compared with the kept ones and held back
    bool recording_ = false;  // calls are drawn and kept
    size_t matched_ = 0;      // calls held back so far
    Sequence background_;
    Sequence frame_;
    // The deferred frame (see the top of this file): its calls and the last
    // deferred frame's, and what each block shows in terms of them.
    Sequence deferred_[2];
    std::vector<Recipe> recipes_[2];
    size_t now_ = 0;          // which of the two is this frame's
    bool lastKept_ = false;   // deferred_[1 - now_] holds the last deferred frame's calls
    bool drawingDeferred_ = false;
    std::vector<uint8_t> known_;      // per block: recipes_[1 - now_] says what it shows
    std::vector<uint8_t> bgTouches_;  // per block: the background draws in it
    std::vector<uint8_t> bgCovers_;   // per block: the background sets every pixel of it
    std::vector<uint16_t> coverRows_; // per block, per row: the columns the background sets
    std::vector<uint8_t> dirty_;      // the blocks a deferred frame draws
    std::array<uint64_t, kMaxOps> hashes_[2]{};  // each call's number, for deferred_[0] and [1]
    std::array<int16_t, kMaxOps> match_{};  // per call: the same call of the last deferred frame, or -1
    static constexpr size_t kMatchSlots = 512;
    std::array<int16_t, kMatchSlots> matchTable_{};
    uint64_t frameStamp_ = 0;       // the stamp when the last kept frame ended
    // copyFrom's last source, its stamp then, and this surface's stamp after the copy.
    uint64_t copiedSerial_ = 0;
    uint64_t copiedStamp_ = 0;
    uint64_t stampAfterCopy_ = 0;
    // Per block, what copyFrom last wrote there: the stamp it gave the
    // block, the block's stamp before, and the rows it copied. Empty on a
    // surface never copied into.
    struct CopiedRows {
        uint64_t stamp = 0;
        uint64_t before = 0;
        uint8_t top = 0, bottom = 0;
    };
    std::vector<CopiedRows> copiedRows_;

public:
    TCanvas Canvas;
};

}  // namespace hb::components
