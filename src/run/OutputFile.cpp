#include "run/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace hb::run {

namespace {

namespace fs = std::filesystem;

// The temporary files not yet committed, as plain character arrays that a
// signal handler may read.
constexpr size_t kMaxPending = 8;
constexpr size_t kMaxPath = 4096;
std::array<std::array<char, kMaxPath>, kMaxPending> gPending{};
std::array<volatile sig_atomic_t, kMaxPending> gPendingUsed{};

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

void forget(int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < kMaxPending) gPendingUsed[static_cast<size_t>(slot)] = 0;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

std::string reason(int err) { return std::strerror(err); }

}  // namespace

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    failed_ = false;
    path_ = path;
    std::string target = path;
    mode_t mode = newFileMode();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = path + ": cannot be written: it is a folder";
            return false;
        }
        if (S_ISFIFO(st.st_mode)) {
            // Opened without waiting: a pipe nobody reads would block forever.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                error = path + ": cannot be written: " + (errno == ENXIO ? std::string("it is a pipe that nothing reads") : reason(errno));
                return false;
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            file_ = ::fdopen(fd, "wb");
            if (file_ == nullptr) ::close(fd);
        } else if (!S_ISREG(st.st_mode)) {
            file_ = std::fopen(path.c_str(), "wb");
        }
        if (!S_ISREG(st.st_mode)) {
            if (file_ == nullptr) {
                error = path + ": cannot be written: " + reason(errno);
                return false;
            }
            return true;
        }
        // A link to a file: the file is replaced, the link stays.
        std::error_code ec;
        const fs::path resolved = fs::canonical(path, ec);
        if (!ec) target = resolved.string();
        mode = static_cast<mode_t>(st.st_mode & 07777);
    } else if (errno != ENOENT) {
        error = path + ": cannot be written: " + reason(errno);
        return false;
    }
    const fs::path where(target);
    const fs::path folder = where.has_parent_path() ? where.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + where.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = path + ": cannot be written: " + reason(errno);
        return false;
    }
    ::fchmod(fd, mode);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int err = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        error = path + ": cannot be written: " + reason(err);
        return false;
    }
    temporary_ = temporary;
    target_ = target;
    slot_ = remember(temporary_);
    return true;
}

void OutputFile::write(std::string_view bytes) {
    if (file_ != nullptr && !failed_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

bool OutputFile::commit(const char* what, std::string& error) {
    if (file_ == nullptr) return true;
    if (std::fflush(file_) != 0) failed_ = true;
    if (!temporary_.empty() && ::fsync(::fileno(file_)) != 0) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_) {
        error = path_ + ": " + what + " could not be written in full (is the disk full?)";
        discard();
        return false;
    }
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = path_ + ": " + what + " could not be put in place: " + reason(errno);
            discard();
            return false;
        }
        forget(slot_);
        slot_ = -1;
        temporary_.clear();
    }
    return true;
}

void OutputFile::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    forget(slot_);
    slot_ = -1;
}

void OutputFile::removeAllPending() {
    for (size_t i = 0; i < kMaxPending; ++i)
        if (gPendingUsed[i]) ::unlink(gPending[i].data());
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    const bool ea = ::stat(a.c_str(), &sa) == 0;
    const bool eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    std::error_code ec1, ec2;
    const fs::path ra = fs::weakly_canonical(a, ec1);
    const fs::path rb = fs::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && ra == rb;
}

bool isDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool insideFolder(const std::string& path, const std::string& dir) {
    std::error_code ec1, ec2;
    const fs::path folder = fs::weakly_canonical(dir, ec1);
    const fs::path file = fs::weakly_canonical(path, ec2);
    if (ec1 || ec2) return false;
    auto f = folder.begin();
    auto p = file.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) return true;  // a trailing separator
        if (p == file.end() || *f != *p) return false;
    }
    return true;
}

bool regularFileInCurrentDir(const char* name) {
    std::error_code ec;
    return fs::is_regular_file(fs::current_path(ec) / name, ec);
}

}  // namespace hb::run
