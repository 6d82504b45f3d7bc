// The file reader's system calls on Windows: the C runtime's wide-path
// stat and open, always in binary. Windows has no links of the POSIX kind
// to follow, and no named pipes in the file system, so nothing here can
// wait for a writer. And the program's one conversion of a path between
// its UTF-8 text and the UTF-16 of the system, which every floor above
// uses.
#include "assets/FileAccess.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwctype>
#include <filesystem>
#include <utility>

namespace hb::assets::files {

bool toWide(std::string_view text, std::wstring& into) {
    into.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    const int n = static_cast<int>(text.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0);
    if (units <= 0) return false;
    into.resize(static_cast<size_t>(units));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), n, into.data(), units) == units) return true;
    into.clear();
    return false;
}

bool toUtf8(std::wstring_view text, std::string& into) {
    into.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    const int n = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    into.resize(static_cast<size_t>(bytes));
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), n, into.data(), bytes, nullptr, nullptr) == bytes)
        return true;
    into.clear();
    return false;
}

std::wstring widePath(const std::string& path) {
    std::wstring wide;
    toWide(path, wide);
    return wide;
}

std::filesystem::path pathOf(std::string_view text) {
    std::wstring wide;
    toWide(text, wide);
    return std::filesystem::path(std::move(wide));
}

std::string textOf(const std::filesystem::path& path) {
    std::string text;
    toUtf8(path.native(), text);
    return text;
}

std::FILE* openToWrite(const std::string& path) { return ::_wfopen(widePath(path).c_str(), L"wb"); }

namespace {

Kind kindOf(unsigned short mode) {
    switch (mode & _S_IFMT) {
        case _S_IFREG: return Kind::Regular;
        case _S_IFDIR: return Kind::Folder;
        case _S_IFIFO: return Kind::Pipe;
        case _S_IFCHR: return Kind::Device;  // NUL, CON
        default: return Kind::Other;
    }
}

// A device of Windows' own (NUL, CON, COM1...): a name in the device
// namespace (\\.\...), or a reserved name, which names the device in any
// folder and with any extension.
bool deviceName(const std::filesystem::path& path) {
    const std::wstring whole = path.wstring();
    if (whole.rfind(L"\\\\.\\", 0) == 0) return true;
    std::wstring name = path.filename().wstring();
    name = name.substr(0, name.find_first_of(L".:"));
    while (!name.empty() && name.back() == L' ') name.pop_back();
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    for (const wchar_t* reserved : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (name == reserved) return true;
    return name.size() == 4 && (name.rfind(L"COM", 0) == 0 || name.rfind(L"LPT", 0) == 0) && name[3] >= L'1' && name[3] <= L'9';
}

}  // namespace

LookResult lookAt(const std::string& path, Look& look, int& error) {
    if (deviceName(pathOf(path))) {
        look = Look{Kind::Device, 0};
        return LookResult::Found;
    }
    const std::wstring wide = widePath(path);
    if (wide.empty() && !path.empty()) {
        error = EILSEQ;  // not UTF-8: no file has that name
        return LookResult::Failed;
    }
    struct _stat64 st {};
    if (::_wstat64(wide.c_str(), &st) != 0) {
        error = errno;
        return LookResult::Failed;
    }
    look = Look{kindOf(st.st_mode), static_cast<int64_t>(st.st_size)};
    return LookResult::Found;
}

Reader::~Reader() {
    if (fd_ >= 0) ::_close(fd_);
}

bool Reader::open(const std::string& path, bool /*wait*/, int& error) {
    const std::wstring wide = widePath(path);
    if (wide.empty() && !path.empty()) {
        error = EILSEQ;
        return false;
    }
    fd_ = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) error = errno;
    return fd_ >= 0;
}

bool Reader::look(Look& look, int& error) const {
    struct _stat64 st {};
    if (::_fstat64(fd_, &st) != 0) {
        error = errno;
        return false;
    }
    look = Look{kindOf(st.st_mode), static_cast<int64_t>(st.st_size)};
    return true;
}

bool Reader::block(int& /*error*/) { return true; }

int64_t Reader::readSome(char* into, size_t most, int& error) {
    const int n = ::_read(fd_, into, static_cast<unsigned>(std::min<size_t>(most, INT_MAX)));
    if (n < 0) error = errno;
    return n;
}

}  // namespace hb::assets::files
