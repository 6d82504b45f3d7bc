/*
 * Runs a store of named items on four steps, fetch, keep, drop and has, and supplies a version of
 * those steps that holds the items in a map. The shared methods check that a name is a plain file
 * name before a step sees it, and turn a step's result into the status, message and failure kind
 * the caller gets. The map version can also be set to refuse writes or the lock, with a chosen
 * reason and kind.
 */
#include "front/MemoryStorage.h"

namespace hb::front {

ReadStatus ItemStorage::read(std::string_view name, size_t limit, std::string& text, std::string& error) {
    text.clear();
    std::string reason = "not a plain file name";
    ReadStatus status = plainFileName(name) ? fetch(std::string(name), text, reason) : ReadStatus::Refused;
    // The limit is checked after the fetch and is inclusive: with a limit of 10, 10 bytes are read
    // and 11 give TooLarge with the text emptied. Only Refused sets the error.
    if (status == ReadStatus::Read && text.size() > limit) status = ReadStatus::TooLarge;
    if (status != ReadStatus::Read) text.clear();
    if (status == ReadStatus::Refused) error = path(name) + ": cannot be read: " + reason;
    return status;
}

bool ItemStorage::write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
                        StoreFailure& failure) {
    failure = StoreFailure::None;
    std::string reason = "not a plain file name";
    if (plainFileName(name) && keep(std::string(name), bytes, reason)) return true;
    error = path(name) + ": " + what + " could not be written: " + reason;
    failure = plainFileName(name) ? StoreFailure::Refused : StoreFailure::Other;
    return false;
}

bool ItemStorage::remove(std::string_view name) { return plainFileName(name) && drop(std::string(name)); }

bool ItemStorage::exists(std::string_view name) { return plainFileName(name) && has(std::string(name)); }

// There is no rename here, so the bytes are copied to the first free name and the old item is
// dropped last. A copy that fails leaves the original in place.
bool ItemStorage::moveAside(std::string_view name, std::string_view wanted, std::string& keptAs, std::string& reason) {
    if (!plainFileName(name) || !plainFileName(wanted)) {
        reason = "not a plain file name";
        return false;
    }
    std::string bytes;
    const ReadStatus status = fetch(std::string(name), bytes, reason);
    if (status == ReadStatus::Missing) reason = "there is no such file";
    if (status != ReadStatus::Read) return false;
    for (int k = 1; k <= kAsideNames; ++k) {
        const std::string to = asideName(wanted, k);
        if (has(to)) continue;
        if (!keep(to, bytes, reason)) return false;
        if (!drop(std::string(name))) {
            // Takes the copy back, so that a failed move does not leave the item under two names.
            drop(to);
            reason = "it cannot be removed from its place";
            return false;
        }
        keptAs = to;
        return true;
    }
    reason = "every name for it is taken";
    return false;
}

std::unique_ptr<Storage::Lock> ItemStorage::lock(std::string&, StoreFailure& failure) {
    failure = StoreFailure::None;
    return std::make_unique<Lock>();
}

std::string MemoryStorage::path(std::string_view name) const {
    return label_.empty() ? std::string(name) : label_ + "/" + std::string(name);
}

ReadStatus MemoryStorage::fetch(const std::string& name, std::string& bytes, std::string&) {
    const auto it = files_.find(name);
    if (it == files_.end()) return ReadStatus::Missing;
    bytes = it->second;
    return ReadStatus::Read;
}

bool MemoryStorage::keep(const std::string& name, std::string_view bytes, std::string& reason) {
    // With no name set in refusalOf_ the refusal holds for every item, else for that one alone. A
    // refused write leaves the old bytes as they were.
    if (!refusal_.empty() && (refusalOf_.empty() || refusalOf_ == name)) {
        reason = refusal_;
        return false;
    }
    files_[name] = std::string(bytes);
    return true;
}

bool MemoryStorage::write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
                          StoreFailure& failure) {
    const bool written = ItemStorage::write(name, bytes, what, error, failure);
    // The shared write reports a plain Refused; the chosen kind replaces it, but a bad name stays
    // Other.
    if (!written && !refusal_.empty() && plainFileName(name)) failure = refusalKind_;
    return written;
}

std::vector<std::string> MemoryStorage::names() {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : files_) out.push_back(name);
    return out;
}

std::unique_ptr<Storage::Lock> MemoryStorage::lock(std::string& error, StoreFailure& failure) {
    if (lockRefusal_.empty()) return ItemStorage::lock(error, failure);
    error = path("lock") + ": cannot be locked: " + lockRefusal_;
    failure = lockRefusalKind_;
    return nullptr;
}

bool MemoryStorage::drop(const std::string& name) {
    // Dropping a name that is not there counts as done too.
    files_.erase(name);
    return true;
}

bool MemoryStorage::has(const std::string& name) { return files_.count(name) > 0; }

}  // namespace hb::front
