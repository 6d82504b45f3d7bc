// The output files' system calls on Windows: wide paths (converted from the
// program's UTF-8 by widePath, of the reader below), binary files, no
// named pipes in the file system, no permission bits to keep, and a
// rename that does not replace, so the finished file is moved into place
// with MoveFileExW.
#include "run/FileSystem.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "assets/FileAccess.h"

namespace hb::run::fsys {

std::string systemErrorText(unsigned long code) {
    // In the system's own language, which is not ASCII in most of them.
    wchar_t* words = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::string text;
    if (n == 0 || !assets::files::toUtf8(std::wstring_view(words, n), text)) text = "error " + std::to_string(code);
    if (words != nullptr) ::LocalFree(words);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

bool isDevice(const std::string& path) {
    assets::files::Look look;
    int error = 0;
    return assets::files::lookAt(path, look, error) == assets::files::LookResult::Found &&
           look.kind == assets::files::Kind::Device;
}

bool lookAtOutput(const std::string& path, Look& look, int& error) {
    look = Look{};
    // Devices are asked about before the stat call, so that a name such as NUL is opened in place
    // and never gets a temporary file beside it.
    if (isDevice(path)) {
        look.what = Existing::OtherFile;
        return true;
    }
    struct _stat64 st {};
    if (::_wstat64(widePath(path).c_str(), &st) != 0) {
        // The Look was cleared at the top, so a missing path reads as Nothing.
        if (errno == ENOENT) return true;
        error = errno;
        return false;
    }
    switch (st.st_mode & _S_IFMT) {
        case _S_IFDIR: look.what = Existing::Folder; break;
        case _S_IFREG: look.what = Existing::RegularFile; break;
        default: look.what = Existing::OtherFile; break;  // NUL, CON
    }
    return true;
}

// lookAtOutput reports no Pipe on this system, so this only completes the interface.
std::FILE* openPipe(const std::string& path, int& error) { return openInPlace(path, error); }

std::FILE* openInPlace(const std::string& path, int& error) {
    std::FILE* file = ::_wfopen(widePath(path).c_str(), L"wb");
    if (file == nullptr) error = errno;
    return file;
}

unsigned newFilePermissions() { return 0666; }

std::FILE* createTemporary(std::string& temporary, unsigned /*permissions*/, int& error) {
    // A name of the process's own, and the next one when it is taken.
    static unsigned counter = 0;
    // The name must hold at least the six characters to replace, or this subtraction wraps around.
    const size_t at = temporary.size() - 6;
    // The process id fills the upper half, which keeps processes started at the same moment apart.
    const unsigned long long seed = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The counter lives on between calls, so a second output of this process begins with
        // another number, even within the same clock tick.
        unsigned long long x = seed + 7919u * ++counter;
        for (size_t i = 0; i < 6; ++i) {
            // Writes x in base 36, lowest digit first: 37 gives "bbaaaa", as 37 % 36 is 1 and 37 /
            // 36 is 1 again, with zeros after that.
            temporary[at + i] = "abcdefghijklmnopqrstuvwxyz0123456789"[x % 36];
            x /= 36;
        }
        // _O_EXCL checks the name and makes the file in one step, so no other program's file is
        // ever opened here. _O_BINARY keeps line ends as they were written.
        const int fd = ::_wopen(widePath(temporary).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            // Only a taken name is worth another try; another error, such as a missing folder,
            // would come back for each name.
            if (errno == EEXIST) continue;
            error = errno;
            return nullptr;
        }
        std::FILE* file = ::_fdopen(fd, "wb");
        if (file == nullptr) {
            // Kept before the clean-up calls, which may change errno.
            error = errno;
            ::_close(fd);
            ::_wunlink(widePath(temporary).c_str());
        }
        return file;
    }
    error = EEXIST;
    return nullptr;
}

bool syncToDisk(std::FILE* file) { return ::_commit(::_fileno(file)) == 0; }

bool replaceFile(const std::string& from, const std::string& to, std::string& why) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy, so
    // the temporary file has to be on the target's volume.
    if (::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    why = systemErrorText(::GetLastError());
    return false;
}

void removeFile(const char* path) {
    // Without the heap, as in a signal handler: no wide path is longer
    // than 32767 units.
    wchar_t wide[32768];
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768);
    if (n > 0) ::DeleteFileW(wide);
}

}  // namespace hb::run::fsys
