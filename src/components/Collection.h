// The numbered items of a component (the pictures of an image list, the
// waves of a wave list), addressed as Items[i]; an index outside the list
// throws, naming what kind of item it was.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace hb::components {

template <typename Item>
class TCollection {
public:
    explicit TCollection(const char* kind) : kind_(kind) {}
    Item& operator[](int i) {
        if (i < 0 || static_cast<size_t>(i) >= items_.size()) throw std::out_of_range(std::string(kind_) + " index out of range");
        return items_[static_cast<size_t>(i)];
    }
    int Count() const { return static_cast<int>(items_.size()); }
    std::vector<Item>& items() { return items_; }

private:
    const char* kind_;
    std::vector<Item> items_;
};

}  // namespace hb::components
