#include "hosts/web/WebStorage.h"

#include <emscripten.h>

#include <cstdlib>

// The JavaScript halves. Every access to localStorage is in a try: a
// browser may refuse it (a SecurityError: storage turned off or blocked for
// the site) or be full (a QuotaExceededError).
// The page is told of each read and write, whether the browser refused it
// (Module.onStorage with the key, "read" or "write", and "" when it did
// not, or "full", "off" or "other"), so that it can say on the page what
// is not kept and why.
// clang-format off

// The item at `key` copied into memory the module allocates: 1 with
// *bytes and *size set (the caller frees *bytes), 0 when there is none,
// -1 when the storage refused.
EM_JS(int, hb_js_storage_get, (const char* key, char** bytes, size_t* size), {
    const name = UTF8ToString(key);
    let value = null;
    try {
        value = localStorage.getItem(name);
    } catch (e) {
        if (Module["onStorage"]) Module["onStorage"](name, "read", e && e.name === "SecurityError" ? "off" : "other");
        return -1;
    }
    if (Module["onStorage"]) Module["onStorage"](name, "read", "");
    if (value === null) return 0;
    const n = value.length;
    const p = _malloc(n + 1);
    if (!p) return -1;
    for (let i = 0; i < n; i++) HEAPU8[p + i] = value.charCodeAt(i);
    HEAPU32[bytes >>> 2] = p;
    HEAPU32[size >>> 2] = n;
    return 1;
});

// Replaces the item at `key` with the `size` bytes at `bytes`: 1, or when
// the storage refused 2 (it is full), 3 (it is turned off for the page) or
// 4 (anything else).
EM_JS(int, hb_js_storage_set, (const char* key, const char* bytes, size_t size), {
    const name = UTF8ToString(key);
    let got = 1;
    try {
        const from = bytes >>> 0;
        const n = size >>> 0;
        let text = "";
        for (let i = 0; i < n; i += 8192)
            text += String.fromCharCode.apply(null, HEAPU8.subarray(from + i, from + Math.min(i + 8192, n)));
        localStorage.setItem(name, text);
    } catch (e) {
        const kind = e && e.name;
        // Firefox once named a full storage NS_ERROR_DOM_QUOTA_REACHED (code 1014).
        if (kind === "QuotaExceededError" || kind === "NS_ERROR_DOM_QUOTA_REACHED" || (e && (e.code === 22 || e.code === 1014))) got = 2;
        else if (kind === "SecurityError") got = 3;
        else got = 4;
    }
    if (Module["onStorage"]) Module["onStorage"](name, "write", ["", "", "full", "off", "other"][got]);
    return got;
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

constexpr const char* kReadRefused = "the browser does not let the page read its storage (it is turned off or blocked for the site)";

}  // namespace

front::ReadStatus WebStorage::fetch(const std::string& name, std::string& bytes, std::string& reason) {
    char* data = nullptr;
    size_t size = 0;
    const int got = hb_js_storage_get(path(name).c_str(), &data, &size);
    if (got == 0) return front::ReadStatus::Missing;
    if (got < 0) {
        reason = kReadRefused;
        return front::ReadStatus::Refused;
    }
    bytes.assign(data, size);
    std::free(data);
    return front::ReadStatus::Read;
}

bool WebStorage::write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
                       front::StoreFailure& failure) {
    refusal_ = front::StoreFailure::None;
    const bool written = ItemStorage::write(name, bytes, what, error, failure);
    if (!written && refusal_ != front::StoreFailure::None) failure = refusal_;
    return written;
}

bool WebStorage::keep(const std::string& name, std::string_view bytes, std::string& reason) {
    switch (hb_js_storage_set(path(name).c_str(), bytes.data(), bytes.size())) {
    case 1:
        return true;
    case 2:
        reason = "the browser's storage for the page is full (QuotaExceededError)";
        refusal_ = front::StoreFailure::Full;
        return false;
    case 3:
        reason = "the browser does not let the page keep anything (its storage is turned off or blocked for the site)";
        refusal_ = front::StoreFailure::Refused;
        return false;
    default:
        reason = "the browser's storage refused it";
        refusal_ = front::StoreFailure::Refused;
        return false;
    }
}

bool WebStorage::drop(const std::string& name) { return hb_js_storage_remove(path(name).c_str()) == 1; }

bool WebStorage::has(const std::string& name) { return hb_js_storage_has(path(name).c_str()) == 1; }

}  // namespace hb::web
