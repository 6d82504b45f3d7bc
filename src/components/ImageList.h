// Image lists: the pictures of one list with their plain and rotated blits
// onto the surface. A transparent list skips its colour key, pure white: each
// of its pictures keeps, row by row, the runs of pixels that are not the key,
// and a plain blit copies those runs without reading the surface.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "assets/Catalogue.h"
#include "components/Collection.h"
#include "components/DrawLog.h"
#include "components/Surface.h"

namespace hb::components {

constexpr uint32_t kColorKey = 0xffffff;  // pure white, as a surface pixel

class TDXImageList;

class TPictureCollectionItem {
public:
    TPictureCollectionItem(TDXImageList& owner, int index, int width, int height, std::vector<uint32_t> pixels);
    // A picture of a quiet list: its size alone, no pixels (nothing draws it).
    TPictureCollectionItem(TDXImageList& owner, int index, int width, int height)
        : owner_(&owner), quiet_(true), index_(index), width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    const uint32_t* pixels() const { return pixels_.data(); }
    uint32_t pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)]; }

    // The stretches of a transparent picture's row y that are not the colour
    // key: begin and end columns, left to right.
    struct Run {
        int32_t begin = 0, end = 0;
    };
    const Run* runsBegin(int y) const { return runs_.data() + rowRuns_[static_cast<size_t>(y)]; }
    const Run* runsEnd(int y) const { return runs_.data() + rowRuns_[static_cast<size_t>(y) + 1]; }
    bool transparent() const;
    // The box of the pixels a plain copy sets, [x0, x1) x [y0, y1) from the
    // picture's corner: all of it for an opaque picture, the pixels that are
    // not the colour key for a transparent one (empty when there are none).
    const Clip& ink() const { return ink_; }

    // Unscaled copy with the top-left corner at (x, y), clipped to the surface.
    // (Of a quiet list, nothing: the check is here, where the caller's loop
    // sees it, as the play screen makes some hundred blits a tick.)
    void Draw(TDirectDrawSurface& dest, int32_t x, int32_t y, int32_t patternIndex) {
        if (!quiet_) drawNow(dest, x, y, patternIndex);
    }
    // The list's quiet mode, as each of its pictures keeps it
    // (TDXImageList::setQuiet); a picture kept without its pixels stays quiet.
    void setQuiet(bool on) { quiet_ = on || (pixels_.empty() && width_ > 0 && height_ > 0); }
    // Scaled to width x height and turned by angle/256 of a turn clockwise
    // about the point at fraction (centerX, centerY) of that rectangle,
    // which lands on (x, y). Nearest image pixel; colour key as for Draw.
    void DrawRotate(TDirectDrawSurface& dest, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t patternIndex, double centerX, double centerY, int32_t angle);

private:
    void drawNow(TDirectDrawSurface& dest, int32_t x, int32_t y, int32_t patternIndex);

    TDXImageList* owner_;
    bool quiet_ = false;
    int index_;
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;  // 0x00RRGGBB, top row first
    std::vector<Run> runs_;         // a transparent picture's runs, row by row
    std::vector<uint32_t> rowRuns_; // row y's runs start at runs_[rowRuns_[y]]
    Clip ink_;
};

using TPictureCollection = TCollection<TPictureCollectionItem>;

class TDXImageList {
public:
    TDXImageList(uint8_t listId, std::string_view name, bool transparent)
        : listId_(listId), name_(name), transparent_(transparent) {}
    // A list of the game's catalogue, with its number, name and colour key.
    explicit TDXImageList(const assets::ListEntry& entry)
        : TDXImageList(static_cast<uint8_t>(entry.id), entry.name, entry.transparent) {}
    TDXImageList(const TDXImageList&) = delete;
    TDXImageList& operator=(const TDXImageList&) = delete;

    TPictureCollection Items{"image"};

    uint8_t listId() const { return listId_; }
    std::string_view name() const { return name_; }
    bool transparent() const { return transparent_; }
    void setLog(TickLog* log) { log_ = log; }
    TickLog* log() const { return log_; }
    // On: its pictures' blits return at once, drawing and logging nothing
    // (a run that only plays the rules). The pictures and their sizes stay
    // as they are, for the rules that read them. A picture added while the
    // list is quiet keeps its size alone, without its pixels: a list made
    // quiet before it is filled holds little memory, and stays quiet.
    void setQuiet(bool on) {
        quiet_ = on;
        for (TPictureCollectionItem& item : Items.items()) item.setQuiet(on);
    }
    bool quiet() const { return quiet_; }

    // Adds an image from 24-bit R, G, B bytes, top row first.
    void add(int width, int height, const std::vector<uint8_t>& rgb);

private:
    uint8_t listId_;
    std::string_view name_;
    bool transparent_;
    TickLog* log_ = nullptr;
    bool quiet_ = false;
};

}  // namespace hb::components
