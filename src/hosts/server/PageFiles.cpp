/*
 * Turns a URL path into the bytes, media type and etag of a file under one root folder. The
 * constructor resolves the root, and find depends on that: it decodes the path, checks its parts,
 * resolves links and compares the result with the root before opening anything. Refused means the
 * path itself is unacceptable or leads outside; NotFound covers missing, unreadable, oversized and
 * non-regular files.
 */
#include "hosts/server/PageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace hb::server {

namespace {

// The most a page file may be: the page's largest, its WebAssembly, is a
// few megabytes at most.
constexpr off_t kMaxFileBytes = off_t{64} << 20;

// The digit's value, or -1 for a character that is not hexadecimal.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path with its %XX escapes read; false for a broken escape.
bool decodePath(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Two characters must follow the '%': "%41" gives 4 * 16 + 1 = 65, 'A', while "%4" is
        // broken. The output is not decoded again, so "%2541" stays "%41".
        if (i + 2 >= in.size()) return false;
        const int hi = hexDigit(in[i + 1]), lo = hexDigit(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Resolves links and dots; empty when the path does not exist or cannot be resolved. realpath
// allocates the result with malloc, hence the free.
std::string realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> p(realpath(path.c_str(), nullptr), &std::free);
    return p ? std::string(p.get()) : std::string();
}

}  // namespace

PageFiles::PageFiles(const std::string& dir) {
    struct stat st {};
    const std::string real = dir.empty() ? std::string() : realPath(dir);
    if (!real.empty() && stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) root_ = real;
}

const char* mediaType(std::string_view name) {
    struct Type {
        std::string_view ext;
        const char* type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain; charset=utf-8"},
        {".replay", "text/plain; charset=utf-8"},
    };
    // The match is case-sensitive, and the name must be longer than the extension, so a bare ".js"
    // gets the fallback type.
    for (const Type& t : kTypes)
        if (name.size() > t.ext.size() && name.substr(name.size() - t.ext.size()) == t.ext) return t.type;
    return "application/octet-stream";
}

PageFiles::Found PageFiles::find(std::string_view urlPath, File& out) const {
    if (root_.empty()) return Found::NotFound;
    std::string path;
    // Decoding comes before the checks, so "%2e%2e" is judged as ".." and "%2F" as a separator.
    if (urlPath.empty() || urlPath.front() != '/' || !decodePath(urlPath, path)) return Found::Refused;
    if (path == "/") path = "/index.html";
    // Each part of the path a plain name: no empty part, nothing hidden
    // (".", "..", ".git"), no NUL and no backslash.
    size_t start = 1;
    // The bound includes path.size() so that a trailing slash yields an empty last part: "/a/" is
    // refused.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string_view part =
            std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part.front() == '.') return Found::Refused;
        for (char c : part)
            if (c == '\0' || c == '\\') return Found::Refused;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The file as the links lead: it must still stand inside the folder.
    const std::string real = realPath(root_ + path);
    if (real.empty()) return Found::NotFound;
    // The prefix alone is not enough: with the root "/srv/page", a link to "/srv/page-old/x"
    // shares it, but the character after it is '-' and not '/'.
    if (real.compare(0, root_.size(), root_) != 0 || real.size() <= root_.size() || real[root_.size()] != '/')
        return Found::Refused;
    // The path is already resolved, so O_NOFOLLOW fails only if its last part has since become a
    // link.
    const int fd = open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Found::NotFound;
    struct stat st {};
    // Asked of the open descriptor, so size, kind and time belong to the very file that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        close(fd);
        return Found::NotFound;
    }
    out.body.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // A read may return less than asked. If the file shrank meanwhile, the loop ends short and the
    // file counts as not found.
    while (got < out.body.size()) {
        const ssize_t n = read(fd, out.body.data() + got, out.body.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != out.body.size()) return Found::NotFound;
    // The type follows the name that was asked for, not the name a link leads to.
    out.type = mediaType(path);
    out.etag = "\"" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + "\"";
    return Found::Ok;
}

}  // namespace hb::server
