#include "components/Changes.h"

#include <algorithm>
#include <utility>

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
        open_.assign(static_cast<size_t>(columns_), -1);
        opening_.assign(static_cast<size_t>(columns_), -1);
        regions_.reserve(blocks);
        serial_ = 0;
    }
    // The same surface again: only what it stamped since can differ.
    const bool same = surface.serial() == serial_;
    const uint64_t since = stamp_;
    const int columns = columns_;
    std::fill(changed_.begin(), changed_.end(), uint8_t{0});
    regions_.clear();
    // A region of the block row above with the same columns, ending where
    // this one starts, grows down instead of a new one starting: by the
    // block column it starts at.
    std::fill(open_.begin(), open_.end(), -1);
    for (int by = 0; by < rows_; ++by) {
        std::fill(opening_.begin(), opening_.end(), -1);
        uint8_t* changed = changed_.data() + static_cast<size_t>(by) * static_cast<size_t>(columns);
        const uint64_t* stamps = surface.blockStampsOfRow(by);
        const int height = std::min(kBlockSize, height_ - by * kBlockSize);
        // The rows of block bx that changed; none when it did not.
        const auto rowsOf = [&](int bx) -> BlockRows {
            if (!same) return {0, height};
            return stamps[bx] > since ? surface.changedRowsSince(bx, by, since) : BlockRows{};
        };
        for (int bx = 0; bx < columns;) {
            if (same)
                while (bx < columns && stamps[bx] <= since) ++bx;
            if (bx == columns) break;
            // A run of changed blocks along the band, from the first row
            // that changed in any of them to the last.
            const int start = bx;
            int top = kBlockSize, bottom = 0;
            while (bx < columns) {
                const BlockRows rows = rowsOf(bx);
                if (rows.empty()) break;
                changed[bx] = 1;
                top = std::min(top, rows.top);
                bottom = std::max(bottom, rows.bottom);
                ++bx;
            }
            const FrameRegion r{start * kBlockSize, by * kBlockSize + top, std::min(bx * kBlockSize, width_), by * kBlockSize + bottom};
            const int above = open_[static_cast<size_t>(start)];
            if (above >= 0 && regions_[static_cast<size_t>(above)].x1 == r.x1 && regions_[static_cast<size_t>(above)].y1 == r.y0) {
                regions_[static_cast<size_t>(above)].y1 = r.y1;
                opening_[static_cast<size_t>(start)] = above;
            } else {
                opening_[static_cast<size_t>(start)] = static_cast<int>(regions_.size());
                regions_.push_back(r);
            }
        }
        std::swap(open_, opening_);
    }
    serial_ = surface.serial();
    stamp_ = stamp;
}

}  // namespace hb::components
