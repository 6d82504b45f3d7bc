// Placeholder: replaced by the real blits.
#include "platform/ImageList.h"

namespace hb::platform {

// Keeps a pointer to the owner, so the list must outlive the item and stay at the same address.
TPictureCollectionItem::TPictureCollectionItem(TDXImageList& owner, int index, int width, int height, std::vector<uint32_t> pixels)
    : owner_(&owner), index_(index), width_(width), height_(height), pixels_(std::move(pixels)) {}

void TPictureCollectionItem::Draw(TDirectDrawSurface&, int32_t x, int32_t y, int32_t) {
    if (owner_->log()) owner_->log()->draw(owner_->listId(), index_, x, y);
}

void TPictureCollectionItem::DrawRotate(TDirectDrawSurface&, int32_t x, int32_t y, int32_t width, int32_t height,
                                        int32_t, double centerX, double centerY, int32_t angle) {
    if (owner_->log()) owner_->log()->drawRotate(owner_->listId(), index_, x, y, width, height, centerX, centerY, angle);
}

// Packs three bytes per pixel as 0x00RRGGBB, so 1, 2, 3 becomes 0x010203. rgb must hold at least 3
// * width * height bytes, as its size is not checked.
void TDXImageList::add(int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint32_t> px(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | uint32_t{rgb[3 * i + 2]};
    // Count() is read before the item is appended, so the index equals its position.
    Items.items().emplace_back(*this, Items.Count(), width, height, std::move(px));
}

}  // namespace hb::platform
