// Fuzzes the server's request handling (the API and the page's files)
// behind the HTTP front: the method, the address with its query (the
// nickname, the board's limit and cursor), X-Forwarded-For and the claim,
// and the body. An input is
//   byte 0        the method (GET, HEAD, POST, PATCH, DELETE, PUT)
//   line 1        the address, after "/api/v1/" when byte 0 is even
//   line 2        X-Forwarded-For
//   line 3        X-Run-Claim
//   the rest      the body
// Every answer has a known status and the headers every answer has; the
// API's answers are JSON; a run taken in is found under the id it was
// given, that id is the one its canonical bytes give, and sending it again
// gives the same id. The store is SQLite in a folder of its own in memory
// (/dev/shm), made once for the run.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "hosts/server/Api.h"
#include "hosts/server/SqliteStore.h"
#include "online/Runs.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_server: %s: %s\n", what, detail.c_str());
    std::abort();
}

struct World {
    std::unique_ptr<hb::server::SqliteStore> store;
    std::unique_ptr<hb::server::PageFiles> page;
    std::unique_ptr<hb::server::RateLimiter> limiter;
    std::unique_ptr<hb::server::Api> api;
};

World& world() {
    static World w = [] {
        World made;
        char dir[] = "/dev/shm/fuzz_server.XXXXXX";
        char fallback[] = "/tmp/fuzz_server.XXXXXX";
        const char* at = mkdtemp(dir);
        if (!at) at = mkdtemp(fallback);
        if (!at) broken("no folder for the store", "");
        static const std::string root = at;
        // The folder goes with the run (libFuzzer ends it with exit()).
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });
        std::string error;
        made.store = hb::server::SqliteStore::open(root + "/data", error);
        if (!made.store) broken("the store did not open", error);
        if (std::FILE* f = std::fopen((root + "/index.html").c_str(), "w")) {
            std::fputs("<!doctype html>", f);
            std::fclose(f);
        }
        made.page = std::make_unique<hb::server::PageFiles>(root);
        made.limiter = std::make_unique<hb::server::RateLimiter>(1e9, 1e9);
        hb::server::Api::Settings settings;
        settings.trustedProxies = {"127.0.0.1"};
        settings.now = [] { return std::time_t{1799020800}; };  // 2027-01-04
        made.api = std::make_unique<hb::server::Api>(*made.store, *made.page, *made.limiter, settings);
        return made;
    }();
    return w;
}

std::string_view line(std::string_view& rest) {
    const size_t nl = rest.find('\n');
    const std::string_view l = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    return l;
}

bool known(unsigned status) {
    for (unsigned s : {200u, 202u, 304u, 400u, 403u, 404u, 405u, 413u, 415u, 429u})
        if (s == status) return true;
    return false;
}

hb::server::Response checked(const hb::server::Request& request) {
    hb::server::Response r = world().api->handle(request);
    if (!known(r.status)) broken("an unknown status", std::to_string(r.status) + " " + r.body);
    bool nosniff = false;
    for (const auto& [name, value] : r.headers) nosniff = nosniff || (name == "X-Content-Type-Options" && value == "nosniff");
    if (!nosniff) broken("an answer without its headers", request.target);
    if (r.contentType == "application/json" && !nlohmann::json::accept(r.body)) broken("an answer that is not JSON", r.body);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* kMethods[] = {"GET", "HEAD", "POST", "PATCH", "DELETE", "PUT"};
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    hb::server::Request request;
    request.method = kMethods[data[0] % 6];
    const std::string_view target = line(rest);
    request.target = (data[0] % 2 == 0 ? "/api/v1/" : "") + std::string(target);
    request.forwardedFor = std::string(line(rest));
    request.claim = std::string(line(rest));
    request.body = std::string(rest);
    request.peer = "127.0.0.1";
    const hb::server::Response r = checked(request);

    if (request.method == std::string("POST") && r.status == 202) {
        const nlohmann::json j = nlohmann::json::parse(r.body);
        const std::string id = j.at("id").get<std::string>();
        std::string canonical, error;
        if (hb::online::canonicalReplay(request.body, canonical, error) && hb::online::runId(canonical) != id)
            broken("a run taken under another id than its bytes give", id);
        hb::server::Request get;
        get.method = "GET";
        get.peer = "127.0.0.1";
        get.target = "/api/v1/runs/" + id;
        const hb::server::Response found = checked(get);
        if (found.status != 200 || nlohmann::json::parse(found.body).at("id") != id) broken("a run taken is not found", id);
        const hb::server::Response again = checked(request);
        if (again.status != 200 || nlohmann::json::parse(again.body).at("id") != id)
            broken("a run sent again is not the same run", again.body);
    }
    return 0;
}
