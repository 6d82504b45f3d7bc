// The page's store: each file a localStorage item of its own, under
// "highway-borvale/<area>/<name>" ("highway-borvale/records/records.txt").
// An item holds the file's bytes one character each, so that any file
// comes back as it went in. A browser that refuses its storage (turned
// off, private browsing, full) gives errors, never a stop, and the page is
// told of every read and write, refused or not (Module.onStorage).
//
// Tabs of the same page share the items; each read goes to the browser's
// storage afresh, so that a table read for an add is the latest one.
#pragma once

#include <string>

#include "front/MemoryStorage.h"

namespace hb::web {

class WebStorage final : public front::ItemStorage {
public:
    // `area` is a plain name: "records", "settings".
    explicit WebStorage(const std::string& area) : prefix_("highway-borvale/" + area + "/") {}

    // The item's key.
    std::string path(std::string_view name) const override { return prefix_ + std::string(name); }

    // A write the browser refused says why: its storage is full (Full), or
    // turned off or blocked for the site (Refused).
    using ItemStorage::write;
    bool write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
               front::StoreFailure& failure) override;

protected:
    front::ReadStatus fetch(const std::string& name, std::string& bytes, std::string& reason) override;
    bool keep(const std::string& name, std::string_view bytes, std::string& reason) override;
    bool drop(const std::string& name) override;
    bool has(const std::string& name) override;

private:
    std::string prefix_;
    // What kept the last item refused from being kept.
    front::StoreFailure refusal_ = front::StoreFailure::None;
};

}  // namespace hb::web
