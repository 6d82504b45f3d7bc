// The online table end to end: the real server on loopback, at a port the
// system gives, with a store in a fresh folder, sent runs and requests as
// a client (and a client that misbehaves) sends them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRuns.h"
#include "ServerProcess.h"
#include "online/Runs.h"
#include "run/ShareLink.h"
#include "run/Verify.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An answer's JSON; an empty object for one that is none (the test's
// expectations then fail by name rather than on an exception).
json jsonOf(const HttpReply& r) {
    json j = json::parse(r.body, nullptr, false);
    return j.is_discarded() ? json::object() : j;
}

HttpReply submit(int port, const std::string& bytes, const std::string& query = "", const std::string& headers = "",
                 const char* from = "127.0.0.1") {
    return request(port, "POST", "/api/v1/runs" + query, bytes, headers, from);
}

// The run once its verification is written (or as it stands when the wait
// runs out, which fails the test).
json concluded(int port, const std::string& id) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kServerWaitSeconds);
    json run;
    while (std::chrono::steady_clock::now() < until) {
        run = jsonOf(request(port, "GET", "/api/v1/runs/" + id));
        if (run.is_object() && run.value("status", "") != "pending") return run;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "run " << id << " was not verified in time: " << run.dump();
    return run.is_object() ? run : json::object();
}

// What the game's own verification says of a run of the table.
run::Verdict verdictOf(const std::string& bytes) {
    run::VerifyRequest request;
    request.firstGame = true;
    return run::verifyRun(bytes, request);
}

std::string withSeed(const std::string& replay, uint32_t seed) {
    const size_t at = replay.find("seed ");
    const size_t end = replay.find('\n', at);
    return replay.substr(0, at) + "seed " + std::to_string(seed) + replay.substr(end);
}

std::string canonicalId(const std::string& bytes) {
    std::string canonical, error;
    EXPECT_TRUE(online::canonicalReplay(bytes, canonical, error)) << error;
    return online::runId(canonical);
}

fs::path serverDir(const std::string& name) { return workDir("server_", name); }

// --- Runs -------------------------------------------------------------------

// A run is verified, and listed with what the game's own verification
// reaches; the same run, however it is written (CR LF, comments, a shared
// link), is the one row; a run changed by one interval is another.
TEST(ServerTable, ARunIsListedWithWhatItsVerificationReachesAndOnceHoweverItIsWritten) {
    ServerProcess server(serverDir("runs"), {"--verifiers", "2"});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    const std::string game = gameOverReplay();
    const run::Verdict expect = verdictOf(game);
    ASSERT_TRUE(expect.counts());

    const HttpReply sent = submit(port, game, "?name=Jo%C3%A3o");
    ASSERT_EQ(sent.status, 202) << sent.body;
    const json answer = jsonOf(sent);
    const std::string id = answer.value("id", "");
    EXPECT_EQ(id, canonicalId(game));
    EXPECT_EQ(answer.value("status", ""), "pending");
    EXPECT_EQ(answer.value("claim", "").size(), 64u);
    EXPECT_EQ(sent.header("location"), "/api/v1/runs/" + id);

    const json run = concluded(port, id);
    EXPECT_EQ(run.value("status", ""), "verified") << run.dump();
    EXPECT_EQ(run.value("score", 0u), expect.score);
    EXPECT_EQ(run.value("phase", 0u), expect.phase);
    EXPECT_EQ(run.value("ticks", uint64_t{0}), expect.ticks);
    EXPECT_EQ(run.value("name", ""), "João");
    EXPECT_EQ(run.value("place", 0), 1);
    EXPECT_FALSE(run.value("assisted", true));
    EXPECT_TRUE(run["reason"].is_null());

    // The same run again, written another way.
    std::string crlf = "# sent again\r\n";
    for (char c : game) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& again : {game, crlf, run::shareLink("https://example.org/borvale/", game)}) {
        const HttpReply r = submit(port, again, "?name=Outro");
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(jsonOf(r).value("id", ""), id);
        EXPECT_EQ(jsonOf(r).value("status", ""), "verified");
        EXPECT_FALSE(jsonOf(r).contains("claim")) << "only the first sender holds the claim";
    }

    // One interval changed: another run, with what its own replay reaches.
    std::string changed = game;
    changed.replace(changed.find("380 -"), 5, "300 -");
    const run::Verdict changedExpect = verdictOf(changed);
    const HttpReply other = submit(port, changed);
    ASSERT_EQ(other.status, 202) << other.body;
    const std::string otherId = jsonOf(other).value("id", "");
    EXPECT_NE(otherId, id);
    const json otherRun = concluded(port, otherId);
    EXPECT_EQ(otherRun.value("status", ""), changedExpect.counts() ? "verified" : "refused") << otherRun.dump();
    EXPECT_EQ(otherRun.value("name", ""), online::kAnonymous);
    if (changedExpect.counts()) {
        EXPECT_EQ(otherRun.value("score", 0u), changedExpect.score);
    }

    // The same game played slowed: another run, listed as assisted.
    std::string slowed = game;
    slowed.insert(slowed.find('\n', slowed.find("seed")) + 1, "speed 60\n");
    const std::string slowedId = jsonOf(submit(port, slowed)).value("id", "");
    const json slowedRun = concluded(port, slowedId);
    EXPECT_EQ(slowedRun.value("score", 0u), expect.score) << slowedRun.dump();
    EXPECT_TRUE(slowedRun.value("assisted", false)) << slowedRun.dump();

    const json board = jsonOf(request(port, "GET", "/api/v1/boards/all"));
    ASSERT_TRUE(board["runs"].is_array()) << board.dump();
    ASSERT_EQ(board["runs"].size(), changedExpect.counts() ? 3u : 2u) << board.dump();
    EXPECT_TRUE(board["next"].is_null());
    bool listed = false;
    for (const json& row : board["runs"])
        if (row.value("id", "") == id) {
            listed = true;
            EXPECT_EQ(row.value("score", 0u), expect.score);
            EXPECT_EQ(row.value("phase", 0u), expect.phase);
            EXPECT_EQ(row.value("name", ""), "João");
        } else if (row.value("id", "") == slowedId) {
            EXPECT_TRUE(row.value("assisted", false));
        }
    EXPECT_TRUE(listed) << board.dump();

    // Its replay, to watch: the canonical bytes, which verify as the run did.
    const HttpReply replay = request(port, "GET", "/api/v1/runs/" + id + "/replay");
    ASSERT_EQ(replay.status, 200);
    EXPECT_EQ(canonicalId(replay.body), id);
    EXPECT_EQ(verdictOf(replay.body).score, expect.score);
}

// The claim renames and withdraws its run; without it, or with another's,
// nothing changes.
TEST(ServerTable, OnlyTheClaimRenamesOrWithdrawsItsRun) {
    ServerProcess server(serverDir("claim"), {"--verifiers", "1"});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    const json sent = jsonOf(submit(port, gameOverReplay(), "?name=Ana"));
    const std::string id = sent.value("id", ""), claim = sent.value("claim", "");
    ASSERT_EQ(claim.size(), 64u);
    const std::string wrong(64, 'a');
    const std::string path = "/api/v1/runs/" + id;

    EXPECT_EQ(request(port, "PATCH", path + "?name=Bia").status, 403);
    EXPECT_EQ(request(port, "PATCH", path + "?name=Bia", "", "X-Run-Claim: " + wrong + "\r\n").status, 403);
    EXPECT_EQ(request(port, "DELETE", path, "", "X-Run-Claim: " + wrong + "\r\n").status, 403);
    EXPECT_EQ(jsonOf(request(port, "GET", path)).value("name", ""), "Ana");
    EXPECT_EQ(request(port, "PATCH", path + "?name=%E2%80%AEBia", "", "X-Run-Claim: " + claim + "\r\n").status, 400);

    const HttpReply renamed = request(port, "PATCH", path + "?name=Bia", "", "X-Run-Claim: " + claim + "\r\n");
    EXPECT_EQ(renamed.status, 200) << renamed.body;
    EXPECT_EQ(jsonOf(request(port, "GET", path)).value("name", ""), "Bia");
    EXPECT_EQ(request(port, "DELETE", path, "", "X-Run-Claim: " + claim + "\r\n").status, 200);
    EXPECT_EQ(request(port, "GET", path).status, 404);
    EXPECT_EQ(request(port, "GET", path + "/replay").status, 404);
}

// Runs that do not count are refused, each with its reason; bytes that are
// no replay are not taken at all.
TEST(ServerTable, RunsThatDoNotCountAreRefusedWithTheirReasons) {
    ServerProcess server(serverDir("refusals"), {"--verifiers", "2", "--budget", "100000"});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    const std::string game = gameOverReplay();
    const std::string afterSeed = game.substr(game.find('\n', game.find("seed")) + 1);
    const std::string head = "highway-replay 1\nseed 12345\n";
    std::string cheatLife = head + "cheat on\n40 -\n1 B\n10 -\nkey f1\n370 -\n33 L\n3 U\n21 -\n160 U\n";
    for (int i = 0; i < 20; ++i) cheatLife += "130 U\n130 D\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"no game ends", head + "40 -\n1 B\n30 -\n", "no game ended"},
        {"the cheat file", head + "cheat on\n" + afterSeed, "the cheat file"},
        {"F1 gave a life", cheatLife, "the cheat life"},
        {"standing on past the budget", head + "40 -\n1 B\n10 -\n200000 -\n", "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply sent = submit(port, c.bytes);
        ASSERT_EQ(sent.status, 202) << sent.body;
        const json run = concluded(port, jsonOf(sent).value("id", ""));
        EXPECT_EQ(run.value("status", ""), "refused") << run.dump();
        EXPECT_EQ(run.value("reason", ""), c.reason) << run.dump();
        EXPECT_TRUE(run["score"].is_null());
    }
    const json board = jsonOf(request(port, "GET", "/api/v1/boards/all"));
    EXPECT_EQ(board["runs"].size(), 0u) << board.dump();

    // Not a replay: refused as it is sent, nothing kept.
    for (const std::string& bytes : {std::string("hello"), std::string(), std::string("highway-replay 1\nseed x\n"),
                                     std::string("https://example.org/#watch=1.AAAA")}) {
        SCOPED_TRACE(bytes);
        const HttpReply r = submit(port, bytes);
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_TRUE(jsonOf(r).contains("error")) << r.body;
    }
}

// A run's CPU time is bounded: past it the run is too long, however few
// intervals it has.
TEST(ServerTable, ARunPastItsCpuTimeIsTooLong) {
    ServerProcess server(serverDir("cpu"), {"--verifiers", "1", "--verify-seconds", "0.01"});
    ASSERT_TRUE(server.running());
    // Standing on the pavement for five million intervals: inside the
    // budget, and far more than a hundredth of a second to play.
    static_assert(5000000 < run::kDefaultVerifyBudget);
    const std::string still = "highway-replay 1\nseed 3\n40 -\n1 B\n5000000 -\n";
    const HttpReply sent = submit(server.port(), still);
    ASSERT_EQ(sent.status, 202) << sent.body;
    const json run = concluded(server.port(), jsonOf(sent).value("id", ""));
    EXPECT_EQ(run.value("reason", ""), "too long") << run.dump();
}

// --- Many at once, and a restart -------------------------------------------

// 32 clients at once, 8 runs each sent by 4 of them: 8 rows, each taken
// new once, all verified.
TEST(ServerTable, ParallelClientsLeaveExactlyTheDistinctRuns) {
    ServerProcess server(serverDir("parallel"), {"--verifiers", "4", "--threads", "4", "--submit-burst", "1000"});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    constexpr int kClients = 32, kRuns = 8;
    std::vector<std::string> runs;
    for (int i = 0; i < kRuns; ++i) runs.push_back(withSeed(gameOverReplay(), 1000 + static_cast<uint32_t>(i)));
    std::vector<HttpReply> replies(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] { replies[c] = submit(port, runs[c % kRuns], "?name=c" + std::to_string(c)); });
    for (std::thread& t : clients) t.join();

    std::map<std::string, int> fresh;
    std::set<std::string> ids;
    for (int c = 0; c < kClients; ++c) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(replies[c].status == 202 || replies[c].status == 200) << replies[c].status << " " << replies[c].body;
        const std::string id = jsonOf(replies[c]).value("id", "");
        EXPECT_EQ(id, canonicalId(runs[c % kRuns]));
        ids.insert(id);
        if (replies[c].status == 202) ++fresh[id];
    }
    EXPECT_EQ(ids.size(), size_t{kRuns});
    for (const std::string& id : ids) {
        EXPECT_EQ(fresh[id], 1) << id << " was taken new more than once, or never";
        EXPECT_EQ(concluded(port, id).value("status", ""), "verified");
    }
    const json board = jsonOf(request(port, "GET", "/api/v1/boards/all?limit=100"));
    EXPECT_EQ(board["runs"].size(), size_t{kRuns}) << board.dump();
}

// Killed with runs pending, started again on the same store: each run is
// verified, and each outcome written once.
TEST(ServerTable, ARestartAfterAKillVerifiesEachPendingRunOnce) {
    const fs::path dir = serverDir("restart");
    std::vector<std::string> ids;
    {
        // A server that only takes runs in: they stay pending.
        ServerProcess first(dir, {"--verifiers", "0"});
        ASSERT_TRUE(first.running());
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            const HttpReply r = submit(first.port(), withSeed(gameOverReplay(), seed));
            ASSERT_EQ(r.status, 202) << r.body;
            ids.push_back(jsonOf(r).value("id", ""));
        }
        EXPECT_EQ(jsonOf(request(first.port(), "GET", "/api/v1/runs/" + ids[0])).value("status", ""), "pending");
        first.kill(SIGKILL);
    }
    ServerProcess second(dir, {"--verifiers", "3"});
    ASSERT_TRUE(second.running());
    for (const std::string& id : ids) EXPECT_EQ(concluded(second.port(), id).value("status", ""), "verified") << id;
    const std::string log = second.log();
    for (const std::string& id : ids) {
        size_t times = 0;
        for (size_t at = log.find("run " + id + " verified"); at != std::string::npos;
             at = log.find("run " + id + " verified", at + 1))
            ++times;
        EXPECT_EQ(times, 1u) << id << "\n" << log;
    }
}

// --- Abuse ---------------------------------------------------------------------

// Requests over a limit or not HTTP at all are each answered, and the
// server still serves.
TEST(ServerTable, OversizeAndBrokenRequestsAreAnsweredAndTheServerStillServes) {
    ServerProcess server(serverDir("abuse"), {"--verifiers", "1"});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    const std::string over(online::kMaxReplayBytes + 1, 'a');
    std::string flood = "GET /api/v1/ HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 2000; ++i) flood += "X-Flood-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n";
    flood += "\r\n";
    // A link whose DEFLATE stream inflates far past what a run may hold:
    // a megabyte of comment lines, compressed to a few kilobytes.
    const std::string bombReplay = "highway-replay 1\nseed 1\n" + std::string(1 << 20, '#') + "\n1 B\n";
    const std::string bomb = run::shareLink("https://example.org/", bombReplay);
    ASSERT_LT(bomb.size(), online::kMaxReplayBytes);
    auto post = [](const std::string& headers, const std::string& body) {
        return "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n" + body;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"a body over 64 KiB", post("Content-Length: " + std::to_string(over.size()) + "\r\n", over), 413},
        {"a body over 64 KiB, announced", post("Content-Length: 10000000\r\nExpect: 100-continue\r\n", ""), 413},
        {"a chunked body over 64 KiB", post("Transfer-Encoding: chunked\r\n", "11000\r\n" + over.substr(0, 0x11000) + "\r\n0\r\n\r\n"),
         413},
        {"a header flood", flood, 431},
        {"a long address", "GET /api/v1/boards/all?after=" + std::string(4000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"not HTTP", "HELLO\r\n\r\n", 400},
        {"a body encoded", post("Content-Length: 4\r\nContent-Encoding: deflate\r\n", "abcd"), 415},
        {"a DEFLATE bomb in a link", post("Content-Length: " + std::to_string(bomb.size()) + "\r\n", bomb), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection conn(port);
        ASSERT_TRUE(conn.connected());
        conn.send(c.bytes);
        const HttpReply r = conn.read();
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(request(port, "GET", "/api/v1/").status, 200) << "the server no longer serves";
    }
}

// A client that sends its request too slowly is dropped; one that opens
// more connections than allowed is told so; neither stops the server.
TEST(ServerTable, SlowClientsAreDroppedAndConnectionsBounded) {
    {
        ServerProcess server(serverDir("slow"), {"--verifiers", "0", "--read-timeout", "1"});
        ASSERT_TRUE(server.running());
        Connection slow(server.port());
        ASSERT_TRUE(slow.connected());
        slow.send("GET /api/v1/ HTTP/1.1\r\nHost: x\r\n");  // and never the rest
        EXPECT_TRUE(slow.closedByServer());
    }
    // The bound, on a server whose read timeout is long enough that no
    // connection held idle is dropped meanwhile, however loaded the machine.
    ServerProcess server(serverDir("bound"), {"--verifiers", "0", "--read-timeout", "60", "--max-connections", "3"});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    {
        std::vector<std::unique_ptr<Connection>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<Connection>(port));
            // An answer on each, so that the server counts it before the next.
            held.back()->send("GET /api/v1/ HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_EQ(held.back()->read().status, 200);
        }
        Connection over(port);
        EXPECT_EQ(over.read().status, 503);
    }
    // Once those are gone (as soon as the server sees them close), a new
    // connection is served, and kept alive for a second request.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kServerWaitSeconds);
    std::unique_ptr<Connection> kept;
    HttpReply first;
    while (first.status != 200 && std::chrono::steady_clock::now() < until) {
        kept = std::make_unique<Connection>(port);
        kept->send("GET /api/v1/ HTTP/1.1\r\nHost: x\r\n\r\n");
        first = kept->read();
        if (first.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(first.status, 200) << "the server no longer serves";
    kept->send("GET /api/v1/ HTTP/1.1\r\nHost: x\r\n\r\n");
    const HttpReply second = kept->read();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(jsonOf(second).value("server", ""), "highway-borvale");
}

// Submissions are counted per address; X-Forwarded-For names the address
// only when a trusted proxy sends it.
TEST(ServerTable, SubmissionsAreRateLimitedPerAddressAndProxiesTrustedOnlyWhenNamed) {
    ServerProcess server(serverDir("rate"),
                         {"--verifiers", "0", "--submit-burst", "2", "--submit-rate", "0.01", "--trusted-proxy", "127.0.0.1"});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    // Each try costs one submission, whatever it sends: "x" is refused as
    // no replay (400) while the address has submissions left, 429 after.
    auto tryFrom = [&](const char* peer, const std::string& forwarded) {
        return submit(port, "x", "", forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n", peer);
    };
    struct Case {
        const char* name;
        const char* peer;
        std::string forwarded;
        int status;
    };
    const Case cases[] = {
        {"an untrusted peer", "127.0.0.2", "", 400},
        {"its second", "127.0.0.2", "", 400},
        {"its third", "127.0.0.2", "", 429},
        {"naming another address does not help it", "127.0.0.2", "10.0.0.9", 429},
        {"through the trusted proxy", "127.0.0.1", "10.0.0.1", 400},
        {"the same client through it", "127.0.0.1", "10.0.0.1", 400},
        {"its third through it", "127.0.0.1", "10.0.0.1", 429},
        {"another client through it", "127.0.0.1", "10.0.0.2", 400},
        {"a spoofed first hop changes nothing", "127.0.0.1", "10.0.0.2, 10.0.0.1", 429},
        {"the proxy's own, when the header is no list of addresses", "127.0.0.1", "not an address", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply r = tryFrom(c.peer, c.forwarded);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (c.status == 429) {
            EXPECT_GT(std::stoi(r.header("retry-after").empty() ? "0" : r.header("retry-after")), 0);
        }
    }
    // Reading is never limited.
    EXPECT_EQ(request(port, "GET", "/api/v1/boards/all", "", "", "127.0.0.2").status, 200);
}

// --- The moderator and the page ------------------------------------------------

// --hide takes a run off the boards while the server runs; --unhide puts it
// back; each answers for a run that is not there.
TEST(ServerTable, HideAndUnhideActOnTheStoreWhileTheServerRuns) {
    const fs::path dir = serverDir("hide");
    ServerProcess server(dir, {"--verifiers", "1"});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    const std::string id = jsonOf(submit(port, gameOverReplay())).value("id", "");
    ASSERT_EQ(concluded(port, id).value("status", ""), "verified");
    const std::string moderator = std::string("timeout 60 '") + HB_SERVER_EXE + "' --data '" + (dir / "data").string() + "' ";
    auto boardRows = [&] { return jsonOf(request(port, "GET", "/api/v1/boards/all"))["runs"].size(); };

    EXPECT_EQ(runShell(moderator + "--hide " + id + " --reason 'nome ofensivo' >/dev/null"), 0);
    EXPECT_EQ(boardRows(), 0u);
    EXPECT_TRUE(jsonOf(request(port, "GET", "/api/v1/runs/" + id)).value("hidden", false));
    EXPECT_EQ(runShell(moderator + "--unhide " + id + " >/dev/null"), 0);
    EXPECT_EQ(boardRows(), 1u);
    EXPECT_EQ(runShell(moderator + "--hide " + std::string(64, 'b') + " --reason x 2>/dev/null"), 1);
    EXPECT_EQ(runShell(moderator + "--hide " + id + " 2>/dev/null"), 2) << "a run is hidden with a reason";
    EXPECT_EQ(server.kill(SIGTERM), 0) << "SIGTERM ends the server in order";
}

// The page's files, with their media types; nothing outside the folder.
TEST(ServerTable, ThePageIsServedFromItsFolderAndNothingElse) {
    const fs::path dir = serverDir("page");
    const fs::path page = dir / "page";
    fs::create_directories(page / "icons");
    std::ofstream(page / "index.html") << "<!doctype html><title>t</title>";
    std::ofstream(page / "game.wasm") << "wasm";
    std::ofstream(page / "page.js") << "1;";
    std::ofstream(page / "icons/32.png") << "png";
    std::ofstream(page / ".secret") << "hidden";
    std::ofstream(dir / "outside.txt") << "outside";
    fs::create_symlink(dir / "outside.txt", page / "out.txt");
    ServerProcess server(dir, {"--verifiers", "0", "--page", page.string()});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    struct Case {
        const char* path;
        int status;
        const char* type;
    };
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/index.html", 200, "text/html; charset=utf-8"},
        {"/game.wasm", 200, "application/wasm"},
        {"/page.js", 200, "text/javascript; charset=utf-8"},
        {"/icons/32.png", 200, "image/png"},
        {"/nothing.html", 404, nullptr},
        {"/../outside.txt", 403, nullptr},
        {"/%2e%2e/outside.txt", 403, nullptr},
        {"/icons/..%2f..%2foutside.txt", 403, nullptr},
        {"/.secret", 403, nullptr},
        {"/out.txt", 403, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpReply r = request(port, "GET", c.path);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (c.type) {
            EXPECT_EQ(r.header("content-type"), c.type);
        }
        EXPECT_EQ(r.body.find("outside"), std::string::npos);
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        EXPECT_NE(r.header("content-security-policy").find("frame-ancestors 'none'"), std::string::npos);
    }
    const HttpReply head = request(port, "HEAD", "/index.html");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), std::to_string(fs::file_size(page / "index.html")));
    const HttpReply again = request(port, "GET", "/index.html", "", "If-None-Match: " + head.header("etag") + "\r\n");
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(request(port, "POST", "/index.html", "x").status, 405);

    const json hello = jsonOf(request(port, "GET", "/api/v1/"));
    EXPECT_EQ(hello.value("server", ""), "highway-borvale");
}

}  // namespace
}  // namespace hb::test
