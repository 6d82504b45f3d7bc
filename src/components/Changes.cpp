#include "components/Changes.h"

#include <algorithm>

namespace hb::components {

void SurfaceChanges::update(const TDirectDrawSurface& surface) {
    const uint64_t stamp = surface.stamp();  // also draws what the surface holds back
    if (surface.Width() != width_ || surface.Height() != height_) {
        width_ = surface.Width();
        height_ = surface.Height();
        columns_ = surface.blockColumns();
        rows_ = surface.blockRows();
        const size_t blocks = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
        changed_.assign(blocks, 0);
        top_.assign(blocks, 0);
        bottom_.assign(blocks, 0);
        open_.assign(static_cast<size_t>(columns_), -1);
        opening_.assign(static_cast<size_t>(columns_), -1);
        regions_.reserve(blocks);
        serial_ = 0;
    }
    // The same surface again: only what it stamped since can differ. The
    // rows are noted for the blocks that changed, the only ones read.
    const bool same = surface.serial() == serial_;
    const uint64_t since = stamp_;
    std::fill(changed_.begin(), changed_.end(), uint8_t{0});
    for (int by = 0; by < rows_; ++by) {
        const int height = std::min(kBlockSize, height_ - by * kBlockSize);
        for (int bx = 0; bx < columns_; ++bx) {
            if (same && !surface.changedSince(bx, by, since)) continue;
            const size_t block = static_cast<size_t>(by) * static_cast<size_t>(columns_) + static_cast<size_t>(bx);
            const BlockRows rows = same ? surface.changedRowsSince(bx, by, since) : BlockRows{0, height};
            if (rows.empty()) continue;
            changed_[block] = 1;
            top_[block] = static_cast<uint8_t>(rows.top);
            bottom_[block] = static_cast<uint8_t>(rows.bottom);
        }
    }
    serial_ = surface.serial();
    stamp_ = stamp;
    findRegions();
}

void SurfaceChanges::findRegions() {
    regions_.clear();
    // A region of the block row above with the same columns, ending where
    // this one starts, grows down instead of a new one starting: by the
    // block column it starts at.
    std::fill(open_.begin(), open_.end(), -1);
    for (int by = 0; by < rows_; ++by) {
        std::fill(opening_.begin(), opening_.end(), -1);
        const size_t row = static_cast<size_t>(by) * static_cast<size_t>(columns_);
        forEachRun(changed_.data() + row, columns_, [&](int bx, int end) {
            int top = kBlockSize;
            int bottom = 0;
            for (int b = bx; b < end; ++b) {
                top = std::min<int>(top, top_[row + static_cast<size_t>(b)]);
                bottom = std::max<int>(bottom, bottom_[row + static_cast<size_t>(b)]);
            }
            const FrameRegion r{bx * kBlockSize, by * kBlockSize + top, std::min(end * kBlockSize, width_), by * kBlockSize + bottom};
            const int above = open_[static_cast<size_t>(bx)];
            if (above >= 0 && regions_[static_cast<size_t>(above)].x1 == r.x1 && regions_[static_cast<size_t>(above)].y1 == r.y0) {
                regions_[static_cast<size_t>(above)].y1 = r.y1;
                opening_[static_cast<size_t>(bx)] = above;
            } else {
                opening_[static_cast<size_t>(bx)] = static_cast<int>(regions_.size());
                regions_.push_back(r);
            }
        });
        std::swap(open_, opening_);
    }
}

}  // namespace hb::components
