// Stores whose files are items kept whole by name, with nobody else
// writing them at the same time: the memory's own (MemoryStorage, for the
// tests) and the browser's (WebStorage, for the page). ItemStorage does
// what is the same for both (names, limits, moving aside under a free name,
// the lock that does nothing) over four operations on the items.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "front/Storage.h"

namespace hb::front {

class ItemStorage : public Storage {
public:
    ReadStatus read(std::string_view name, size_t limit, std::string& text, std::string& error) override;
    // An item that cannot be kept is a write the store refused.
    using Storage::write;
    bool write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
               StoreFailure& failure) override;
    bool remove(std::string_view name) override;
    bool exists(std::string_view name) override;
    bool moveAside(std::string_view name, std::string_view wanted, std::string& keptAs, std::string& reason) override;
    // A single writer: a lock that does nothing.
    using Storage::lock;
    std::unique_ptr<Lock> lock(std::string& error, StoreFailure& failure) override;

protected:
    // The item of that name (its name is plain): Read, Missing, or Refused
    // with `reason`.
    virtual ReadStatus fetch(const std::string& name, std::string& bytes, std::string& reason) = 0;
    // Replaces the item whole; false with `reason` when it cannot be kept.
    virtual bool keep(const std::string& name, std::string_view bytes, std::string& reason) = 0;
    virtual bool drop(const std::string& name) = 0;
    virtual bool has(const std::string& name) = 0;
};

// Files in memory, a map of name to bytes.
class MemoryStorage final : public ItemStorage {
public:
    // `label` goes before a file's name in messages ("label/records.txt").
    explicit MemoryStorage(std::string label = "") : label_(std::move(label)) {}

    std::string path(std::string_view name) const override;

    using Files = std::map<std::string, std::string, std::less<>>;
    const Files& files() const { return files_; }
    Files& files() { return files_; }

    // While `reason` is not empty every write (or, given `only`, every
    // write of that file) is refused with it, as a full disk or a full
    // browser storage would, a failure of that kind.
    void refuseWrites(std::string reason, StoreFailure kind = StoreFailure::Refused, std::string only = "") {
        refusal_ = std::move(reason);
        refusalKind_ = kind;
        refusalOf_ = std::move(only);
    }
    // While `reason` is not empty the lock cannot be had, a failure of that
    // kind (a lock file that is a link).
    void refuseLock(std::string reason, StoreFailure kind) {
        lockRefusal_ = std::move(reason);
        lockRefusalKind_ = kind;
    }

    using ItemStorage::write;
    bool write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
               StoreFailure& failure) override;
    std::vector<std::string> names() override;
    using ItemStorage::lock;
    std::unique_ptr<Lock> lock(std::string& error, StoreFailure& failure) override;

protected:
    ReadStatus fetch(const std::string& name, std::string& bytes, std::string& reason) override;
    bool keep(const std::string& name, std::string_view bytes, std::string& reason) override;
    bool drop(const std::string& name) override;
    bool has(const std::string& name) override;

private:
    std::string label_;
    Files files_;
    std::string refusal_;
    StoreFailure refusalKind_ = StoreFailure::Refused;
    std::string refusalOf_;
    std::string lockRefusal_;
    StoreFailure lockRefusalKind_ = StoreFailure::Other;
};

}  // namespace hb::front
