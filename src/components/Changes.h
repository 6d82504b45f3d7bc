// What a presenter sends of the surfaces it is handed: the parts that
// changed since it last presented the same surface, read from the
// surface's block stamps alone. No presenter keeps a copy of the frame to
// compare with, nor compares pixels: the surface says which of its blocks
// changed since a stamp of it (TDirectDrawSurface::changedSince), and a
// surface that changes only by copyFrom (the front's composed frame) also
// says which rows of them, and is stamped only where its pixels changed.
// A surface other than the last one, or the first, has changed whole.
#pragma once

#include <cstdint>
#include <vector>

#include "components/Surface.h"

namespace hb::components {

// A region of a surface, in its pixels: columns [x0, x1), rows [y0, y1).
struct FrameRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const FrameRegion& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

class SurfaceChanges {
public:
    // Works out what changed in `surface` since the last call, and notes
    // its stamp for the next.
    void update(const TDirectDrawSurface& surface);
    // The next update takes the surface as changed whole, whichever it is.
    void forget() { serial_ = 0; }

    // Anything changed.
    bool any() const { return !regions_.empty(); }
    // The blocks that changed, one flag per block, row by row.
    const std::vector<uint8_t>& blocks() const { return changed_; }
    // What to send: each run of changed blocks along a block row, from the
    // first row that changed in any of them to the last, grown down into
    // the run below it when that has the same columns and goes on from
    // where it ends.
    const std::vector<FrameRegion>& regions() const { return regions_; }

private:
    uint64_t serial_ = 0;  // the surface of the last update, and its stamp then
    uint64_t stamp_ = 0;
    int width_ = 0, height_ = 0;
    int columns_ = 0, rows_ = 0;
    std::vector<uint8_t> changed_;
    std::vector<int> open_;  // by block column, the region of the band above it can grow, and of this band
    std::vector<int> opening_;
    std::vector<FrameRegion> regions_;
};

}  // namespace hb::components
