// The server's parts on their own: its command line, the rate limit and
// the proxy rule, queries, the page's folder, and what a verdict means for
// the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ProgramRuns.h"
#include "hosts/server/Api.h"
#include "hosts/server/PageFiles.h"
#include "hosts/server/RateLimit.h"
#include "hosts/server/ServerOptions.h"
#include "hosts/server/Verifiers.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the parser over a table of argument lists, then checks the values that one accepted list
// leaves in the options.
TEST(ServerParts, TheCommandLineTakesWhatItDocumentsAndNamesWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* says;  // part of the message, when refused
    };
    // Zero is a legal count of verifiers and a legal port, but not a legal read timeout or submit
    // rate. A port may go no higher than 65535, a listen address must be a literal IP rather than
    // a host name, and an empty reason is refused just like a missing one.
    const Case cases[] = {
        {{}, true, ""},
        {{"--listen", "0.0.0.0:80", "--page", "p", "--data", "d", "--verifiers", "0"}, true, ""},
        {{"--listen", "[::1]:0"}, true, ""},
        {{"--trusted-proxy", "10.0.0.1", "--trusted-proxy", "::1"}, true, ""},
        {{"--hide", "abc", "--reason", "spam"}, true, ""},
        {{"--unhide", "abc"}, true, ""},
        {{"--listen", "localhost:80"}, false, "--listen localhost:80"},
        {{"--listen", "127.0.0.1:65536"}, false, "--listen"},
        {{"--listen", "127.0.0.1"}, false, "--listen"},
        {{"--listen"}, false, "--listen needs a value"},
        {{"--verifiers", "-1"}, false, "--verifiers -1"},
        {{"--verifiers", "2x"}, false, "--verifiers 2x"},
        {{"--read-timeout", "0"}, false, "--read-timeout 0"},
        {{"--submit-rate", "0"}, false, "--submit-rate 0"},
        {{"--trusted-proxy", "proxy.example"}, false, "not an IP address"},
        {{"--hide", "abc"}, false, "--reason"},
        {{"--hide", "abc", "--reason", ""}, false, "--reason"},
        {{"--hide", "a", "--unhide", "a", "--reason", "r"}, false, "one at a time"},
        {{"--reason", "r"}, false, "--reason goes with"},
        {{"--data", ""}, false, "--data"},
        {{"--frobnicate"}, false, "unknown argument --frobnicate"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        // Fresh options and error text for each case, so that nothing an earlier argument list set
        // can carry over into the next.
        server::ServerOptions o;
        std::string error;
        EXPECT_EQ(server::parseServerOptions(c.args, o, error), c.ok) << error;
        // The message is matched by a fragment, so its wording may change as long as it still
        // names the argument at fault.
        if (!c.ok) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
    server::ServerOptions o;
    std::string error;
    // The brackets only separate an IPv6 address from its port: "[::1]:8081" is stored as the
    // address ::1 and the port 8081.
    ASSERT_TRUE(server::parseServerOptions({"--listen", "[::1]:8081", "--verifiers", "3", "--submit-burst", "4"}, o, error));
    EXPECT_EQ(o.listenAddress, "::1");
    EXPECT_EQ(o.listenPort, 8081);
    EXPECT_EQ(o.verifiers, 3);
    EXPECT_EQ(o.submitBurst, 4);
}

// A bucket of two, earning one back every 10 s.
TEST(ServerParts, TheTokenBucketLetsABurstThroughAndTellsWhenToComeBack) {
    server::RateLimiter limiter(6, 2);
    // The test hands the limiter its times, so half a minute of refilling is checked without
    // sleeping.
    const auto t0 = server::RateLimiter::Clock::time_point{} + 1000s;
    EXPECT_EQ(limiter.take("a", t0), 0);
    EXPECT_EQ(limiter.take("a", t0), 0);
    // take answers 0 when the try is let through, otherwise the seconds until one would be. The
    // two tries above emptied the bucket, so a whole 10 s is left to wait.
    EXPECT_EQ(limiter.take("a", t0), 10);
    // Four seconds earn back 0.4 of a try; the missing 0.6 takes 6 s more.
    EXPECT_EQ(limiter.take("a", t0 + 4s), 6) << "a refused try costs nothing";
    EXPECT_EQ(limiter.take("b", t0), 0) << "each address has its own bucket";
    // At this time a has 0.5 of its two tries and b has 1.5, so neither bucket is full and both
    // are still held.
    EXPECT_EQ(limiter.held(t0 + 5s), 2u);
    // The refused tries took nothing, so exactly one try is back after 10 s. Taking it empties the
    // bucket again, and the next line waits the full 10 s.
    EXPECT_EQ(limiter.take("a", t0 + 10s), 0);
    EXPECT_EQ(limiter.take("a", t0 + 10s), 10);
    // An address is held only until its bucket is full again.
    EXPECT_EQ(limiter.held(t0 + 10s), 1u) << "b's bucket is full again 10 s after its one try";
    // Emptied at 10 s, a's bucket needs 20 s to regain both tries: at 29 s it has 1.9 and is kept,
    // at 30 s it is full and is dropped.
    EXPECT_EQ(limiter.held(t0 + 29s), 1u);
    EXPECT_EQ(limiter.held(t0 + 30s), 0u);
}

// The header is read from its right end, passing over trusted proxies, because each proxy appends
// the peer it saw and whatever stands further left may be the client's own invention.
TEST(ServerParts, XForwardedForIsBelievedOnlyFromATrustedProxy) {
    const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2"};
    struct Case {
        const char* peer;
        const char* forwarded;
        const char* client;
    };
    const Case cases[] = {
        {"192.0.2.7", "", "192.0.2.7"},
        {"192.0.2.7", "198.51.100.1", "192.0.2.7"},
        {"10.0.0.1", "", "10.0.0.1"},
        {"10.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"10.0.0.1", "203.0.113.9, 198.51.100.1", "198.51.100.1"},
        {"10.0.0.1", "198.51.100.1, 10.0.0.2", "198.51.100.1"},
        {"10.0.0.1", "10.0.0.2", "10.0.0.2"},
        {"10.0.0.1", "198.51.100.1, garbage", "10.0.0.1"},
        {"10.0.0.1", " 2001:DB8::1 ", "2001:db8::1"},
        {"::ffff:10.0.0.1", "198.51.100.1", "198.51.100.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " / " + c.forwarded);
        EXPECT_EQ(server::clientAddress(c.peer, c.forwarded, proxies), c.client);
    }
}

TEST(ServerParts, AQueryIsReadWithItsEscapesAndABrokenOneIsRefused) {
    std::vector<std::pair<std::string, std::string>> q;
    // The empty piece between the two & signs yields no pair, which is why four are expected. A
    // name without = and a name with nothing after it both get an empty value.
    ASSERT_TRUE(server::parseQuery("name=Jo%C3%A3o+Silva&limit=5&&flag&e=", q));
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], (std::pair<std::string, std::string>{"name", "João Silva"}));
    EXPECT_EQ(q[1].second, "5");
    EXPECT_EQ(q[2], (std::pair<std::string, std::string>{"flag", ""}));
    EXPECT_EQ(q[3], (std::pair<std::string, std::string>{"e", ""}));
    // An escape needs two hex digits, in a name as well as in a value. "%+1" catches a number
    // parser that would accept a sign as the first of them.
    for (const char* bad : {"name=%", "name=%4", "name=%zz", "%G1=x", "n=%+1"}) EXPECT_FALSE(server::parseQuery(bad, q)) << bad;
}

TEST(ServerParts, ThePageFolderGivesItsOwnFilesAndNothingOutsideIt) {
    const fs::path dir = workDir("server_parts_", "page");
    fs::create_directories(dir / "page/sub");
    std::ofstream(dir / "page/index.html") << "index";
    std::ofstream(dir / "page/sub/a.css") << "css";
    std::ofstream(dir / "secret") << "secret";
    // Three links test where a path really ends up: one to a file outside the page folder, one to
    // a file inside it, and one to the parent folder.
    fs::create_symlink(dir / "secret", dir / "page/link-out");
    // A relative link target is resolved from the folder that holds the link, so this one leads to
    // page/sub/a.css.
    fs::create_symlink("sub/a.css", dir / "page/link-in.css");
    fs::create_symlink(dir, dir / "page/up");
    const server::PageFiles page((dir / "page").string());
    ASSERT_TRUE(page.available());
    using Found = server::PageFiles::Found;
    struct Case {
        const char* path;
        Found found;
        const char* body;
    };
    // Escapes are decoded before the path is judged, so %2f separates folders and %2e%2e climbs
    // like a plain "..". NotFound is for paths that stay inside but name no file, a folder
    // included. "/.hidden" is refused although no such file was made, so the leading dot alone
    // decides. "/up/secret" contains no "..", and only following the link shows that it leaves the
    // folder.
    const Case cases[] = {
        {"/", Found::Ok, "index"},
        {"/sub/a.css", Found::Ok, "css"},
        {"/sub%2fa.css", Found::Ok, "css"},
        {"/link-in.css", Found::Ok, "css"},
        {"/missing", Found::NotFound, ""},
        {"/sub", Found::NotFound, ""},
        {"/../secret", Found::Refused, ""},
        {"/sub/../../secret", Found::Refused, ""},
        {"/%2e%2e/secret", Found::Refused, ""},
        {"/sub/%2E%2E%2F..%2Fsecret", Found::Refused, ""},
        {"/link-out", Found::Refused, ""},
        {"/up/secret", Found::Refused, ""},
        {"/.hidden", Found::Refused, ""},
        {"//etc/passwd", Found::Refused, ""},
        {"/index.html%00.png", Found::Refused, ""},
        {"/sub\\..\\..\\secret", Found::Refused, ""},
        {"/%", Found::Refused, ""},
        {"relative", Found::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server::PageFiles::File f;
        EXPECT_EQ(page.find(c.path, f), c.found);
        if (c.found == Found::Ok) {
            EXPECT_EQ(f.body, c.body);
        }
    }
    // A missing folder does not stop the object from being built; available() is what reports it.
    EXPECT_FALSE(server::PageFiles((dir / "none").string()).available());
    EXPECT_STREQ(server::mediaType("a.wasm"), "application/wasm");
    EXPECT_STREQ(server::mediaType("manifest.webmanifest"), "application/manifest+json");
    // The type comes from the name alone, as none of these files exist; an unknown ending falls
    // back to plain bytes.
    EXPECT_STREQ(server::mediaType("x.unknown"), "application/octet-stream");
}

TEST(ServerParts, AVerdictBecomesTheTablesOutcome) {
    using S = run::VerifyStatus;
    struct Case {
        const char* name;
        S status;
        std::optional<bool> cheatFile;
        std::optional<int> speed;
        bool cpuBound;
        bool written;
        online::RunStatus outcome;
        const char* reason;
    };
    // A run that counts is still refused if the cheat file was on or its CPU time ran out. Slowed
    // play stays verified. For the cheat life, its own reason wins over that of the cheat file.
    const Case cases[] = {
        {"counts", S::Counts, std::nullopt, std::nullopt, false, true, online::RunStatus::Verified, ""},
        {"counts, cheat off", S::Counts, false, std::nullopt, false, true, online::RunStatus::Verified, ""},
        {"counts, slowed", S::Counts, std::nullopt, 70, false, true, online::RunStatus::Verified, ""},
        {"counts, with the cheat file", S::Counts, true, std::nullopt, false, true, online::RunStatus::Refused, "the cheat file"},
        {"the cheat life", S::CheatLife, true, std::nullopt, false, true, online::RunStatus::Refused, "the cheat life"},
        {"no game", S::NoGameEnded, std::nullopt, std::nullopt, false, true, online::RunStatus::Refused, "no game ended"},
        {"too long", S::TooLong, std::nullopt, std::nullopt, false, true, online::RunStatus::Refused, "too long"},
        {"out of CPU time", S::Counts, std::nullopt, std::nullopt, true, true, online::RunStatus::Refused, "too long"},
        {"not a replay", S::NotAReplay, std::nullopt, std::nullopt, false, true, online::RunStatus::Refused, "not a replay"},
        {"cannot run", S::CannotRun, std::nullopt, std::nullopt, false, false, online::RunStatus::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run::Verdict v;
        v.status = c.status;
        v.cheatFile = c.cheatFile;
        v.speed = c.speed;
        // Each case carries the same figures, so a verified outcome must show them copied from the
        // verdict.
        v.score = 408;
        v.phase = 2;
        v.ticks = 5000;
        online::Outcome o;
        // The result tells whether there is an outcome to write at all. CannotRun gives none, so
        // the run is not blamed for a verification that could not take place.
        ASSERT_EQ(server::outcomeOf(v, c.cpuBound, o), c.written);
        if (!c.written) continue;
        EXPECT_EQ(o.status, c.outcome);
        EXPECT_EQ(o.reason, c.reason);
        if (o.status == online::RunStatus::Verified) {
            EXPECT_EQ(o.score, 408u);
            EXPECT_EQ(o.phase, 2u);
            EXPECT_EQ(o.ticks, 5000u);
            // Having a speed at all marks the run as assisted: 70 gives true, no value gives
            // false.
            EXPECT_EQ(o.assisted, c.speed.has_value());
        }
    }
}

}  // namespace
}  // namespace hb::test
