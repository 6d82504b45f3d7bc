/*
 * Writes an output to a hidden temporary beside its target and renames it over the target once
 * every byte is on the disk. open picks the way by what stands at the path, write appends, and
 * commit flushes, syncs, closes and renames. A non-empty temporary_ marks the renamed kind;
 * devices and pipes leave it empty and skip sync and rename. Names of pending temporaries are also
 * kept in a fixed global table, which removeAllPending walks without touching any object.
 */
#include "run/OutputFile.h"

#include <array>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "assets/FileAccess.h"
#include "run/FileSystem.h"

namespace hb::run {

namespace {

namespace fs = std::filesystem;
using assets::files::pathOf;
using assets::files::textOf;

// The temporary files not yet committed, as plain character arrays that a
// signal handler may read.
constexpr size_t kMaxPending = 8;
constexpr size_t kMaxPath = 4096;
std::array<std::array<char, kMaxPath>, kMaxPending> gPending{};
std::array<volatile sig_atomic_t, kMaxPending> gPendingUsed{};

// Gives the slot taken, or -1 when the name with its terminating zero does not fit (4096 bytes or
// more) or all slots are in use; the output then goes on unlisted. The flag is raised after the
// name is copied, so that a raised flag stands for a whole name.
int remember(const std::string& temporary) {
    if (temporary.size() >= kMaxPath) return -1;
    for (size_t i = 0; i < kMaxPending; ++i) {
        if (gPendingUsed[i]) continue;
        std::memcpy(gPending[i].data(), temporary.c_str(), temporary.size() + 1);
        gPendingUsed[i] = 1;
        return static_cast<int>(i);
    }
    return -1;
}

// A slot of -1, an output that is not listed, is ignored.
void forget(int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < kMaxPending) gPendingUsed[static_cast<size_t>(slot)] = 0;
}

std::string reason(int err) { return std::strerror(err); }

std::error_code systemError(int err) { return {err, std::generic_category()}; }

}  // namespace

bool OutputFile::isOpen() const { return file_ != nullptr; }

// Starts by discarding an output still open, so one object can serve several files in turn. On
// failure file_ stays null, and a later write does nothing.
bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    failed_ = false;
    failure_.clear();
    path_ = path;
    std::string target = path;
    unsigned permissions = fsys::newFilePermissions();
    fsys::Look look;
    int err = 0;
    if (!fsys::lookAtOutput(path, look, err)) {
        error = path + ": cannot be written: " + reason(err);
        failure_ = systemError(err);
        return false;
    }
    if (look.what == fsys::Existing::Folder) {
        error = path + ": cannot be written: it is a folder";
        failure_ = systemError(EISDIR);
        return false;
    }
    if (look.what == fsys::Existing::Pipe || look.what == fsys::Existing::OtherFile) {
        file_ = look.what == fsys::Existing::Pipe ? fsys::openPipe(path, err) : fsys::openInPlace(path, err);
        if (file_ == nullptr) {
            error = path + ": cannot be written: " +
                    (look.what == fsys::Existing::Pipe && err == ENXIO ? std::string("it is a pipe that nothing reads") : reason(err));
            failure_ = systemError(err);
            return false;
        }
        return true;
    }
    if (look.what == fsys::Existing::RegularFile) {
        // A link to a file: the file is replaced, the link stays.
        const std::string resolved = linkedFile(path);
        if (!resolved.empty()) target = resolved;
        permissions = look.permissions;
    }
    const fs::path where = pathOf(target);
    const fs::path folder = where.has_parent_path() ? where.parent_path() : fs::path(".");
    // In the target's own folder, so that the rename stays within one file system: "out/run.txt"
    // gives "out/.run.txt.XXXXXX", whose X's createTemporary fills in.
    std::string temporary = textOf(folder / pathOf("." + textOf(where.filename()) + ".XXXXXX"));
    file_ = fsys::createTemporary(temporary, permissions, err);
    if (file_ == nullptr) {
        error = path + ": cannot be written: " + reason(err);
        failure_ = systemError(err);
        return false;
    }
    temporary_ = temporary;
    target_ = target;
    slot_ = remember(temporary_);
    return true;
}

void OutputFile::write(std::string_view bytes) {
    if (file_ == nullptr || failed_) return;
    // Cleared first, so that a short write that sets no errno is not blamed on an older error;
    // fail(0) then records a failure without a reason.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail(errno);
}

void OutputFile::fail(int err) {
    // The first failure says why: what follows it (a close after a write
    // that found the disk full) most often fails for the same reason.
    if (!failed_ && err != 0) failure_ = systemError(err);
    failed_ = true;
}

// With nothing open this succeeds at once. The sync comes before the rename, so that the name
// never passes to contents still on their way to the disk.
bool OutputFile::commit(const char* what, std::string& error) {
    if (file_ == nullptr) return true;
    errno = 0;
    if (std::fflush(file_) != 0) fail(errno);
    errno = 0;
    if (!temporary_.empty() && !fsys::syncToDisk(file_)) fail(errno);
    errno = 0;
    if (std::fclose(file_) != 0) fail(errno);
    // fclose ends the stream even when it fails; cleared here, discard does not close it again.
    file_ = nullptr;
    if (failed_) {
        error = path_ + ": " + what + " could not be written in full" +
                (failure_ ? ": " + failure_.message() : std::string(" (is the disk full?)"));
        discard();
        return false;
    }
    if (!temporary_.empty()) {
        std::string why;
        errno = 0;
        if (!fsys::replaceFile(temporary_, target_, why)) {
            // The system's error number where the system sets one (the
            // rename of POSIX); none where it does not.
            failure_ = systemError(errno);
            if (failure_.value() == 0) failure_.clear();
            error = path_ + ": " + what + " could not be put in place: " + why;
            discard();
            return false;
        }
        forget(slot_);
        slot_ = -1;
        // Emptied so that the destructor's discard has nothing to remove.
        temporary_.clear();
    }
    return true;
}

// Closes before removing, as Windows may refuse to delete an open file. failed_ and failure_ are
// kept, so a caller can still ask why after a failed commit.
void OutputFile::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) fsys::removeFile(temporary_.c_str());
    temporary_.clear();
    forget(slot_);
    slot_ = -1;
}

void OutputFile::removeAllPending() {
    for (size_t i = 0; i < kMaxPending; ++i)
        if (gPendingUsed[i]) fsys::removeFile(gPending[i].data());
}

bool isDevice(const std::string& path) { return fsys::isDevice(path); }

}  // namespace hb::run
