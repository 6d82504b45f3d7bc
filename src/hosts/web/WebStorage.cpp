#include "hosts/web/WebStorage.h"

#include <emscripten.h>

#include <cstdlib>

// The JavaScript halves. Every access to localStorage is in a try: a
// browser may refuse it (a SecurityError) or be full (a QuotaExceededError).
// clang-format off

// The item at `key` copied into memory the module allocates: 1 with
// *bytes and *size set (the caller frees *bytes), 0 when there is none,
// -1 when the storage refused.
EM_JS(int, hb_js_storage_get, (const char* key, char** bytes, size_t* size), {
    try {
        const value = localStorage.getItem(UTF8ToString(key));
        if (value === null) return 0;
        const n = value.length;
        const p = _malloc(n + 1);
        if (!p) return -1;
        for (let i = 0; i < n; i++) HEAPU8[p + i] = value.charCodeAt(i);
        HEAPU32[bytes >>> 2] = p;
        HEAPU32[size >>> 2] = n;
        return 1;
    } catch (e) {
        return -1;
    }
});

// Replaces the item at `key` with the `size` bytes at `bytes`: 1, or 0 when
// the storage refused.
EM_JS(int, hb_js_storage_set, (const char* key, const char* bytes, size_t size), {
    try {
        const from = bytes >>> 0;
        const n = size >>> 0;
        let text = "";
        for (let i = 0; i < n; i += 8192)
            text += String.fromCharCode.apply(null, HEAPU8.subarray(from + i, from + Math.min(i + 8192, n)));
        localStorage.setItem(UTF8ToString(key), text);
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, hb_js_storage_remove, (const char* key), {
    try {
        localStorage.removeItem(UTF8ToString(key));
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, hb_js_storage_has, (const char* key), {
    try {
        return localStorage.getItem(UTF8ToString(key)) === null ? 0 : 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

namespace hb::web {

namespace {

constexpr const char* kRefused = "the browser's storage refused it (it may be turned off or full)";

}  // namespace

front::ReadStatus WebStorage::fetch(const std::string& name, std::string& bytes, std::string& reason) {
    char* data = nullptr;
    size_t size = 0;
    const int got = hb_js_storage_get(path(name).c_str(), &data, &size);
    if (got == 0) return front::ReadStatus::Missing;
    if (got < 0) {
        reason = kRefused;
        return front::ReadStatus::Refused;
    }
    bytes.assign(data, size);
    std::free(data);
    return front::ReadStatus::Read;
}

bool WebStorage::keep(const std::string& name, std::string_view bytes, std::string& reason) {
    if (hb_js_storage_set(path(name).c_str(), bytes.data(), bytes.size()) == 1) return true;
    reason = kRefused;
    return false;
}

bool WebStorage::drop(const std::string& name) { return hb_js_storage_remove(path(name).c_str()) == 1; }

bool WebStorage::has(const std::string& name) { return hb_js_storage_has(path(name).c_str()) == 1; }

}  // namespace hb::web
