// What a run of the online table is: its canonical bytes (a replay the
// game recorded is canonical already; two encodings of one replay are one
// run), its id (our SHA-256, against the standard's vectors), the
// nickname it is listed under, the day's seed, and the one game a run is
// (the verification stops at the first game's end).
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "online/DailySeed.h"
#include "online/Runs.h"
#include "run/Replay.h"
#include "run/Session.h"
#include "run/Soak.h"
#include "run/Verify.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

// --- Canonical bytes and ids ----------------------------------------------------

// A game that ends, then a second one started from its "FIM DO JOGO": its
// record's replay carries what it takes over ("state" and "inimigo" lines).
const std::string kSecondGame = "100 -\n1 B\n100 -\n1 B\n380 -\n33 L\n3 U\n21 -\n160 U\n";
std::string twoGames() {
    std::string r = gameOverReplay() + kSecondGame;
    for (int i = 0; i < 12; ++i) r += "180 U\n180 D\n";
    return r;
}

// Replays the game wrote: its records' own replays (one with a speed, one
// with the start state of a later game), and a whole session's with keys,
// pauses and changes of focus (the soak's random input).
std::vector<std::string> recordedReplays() {
    std::vector<std::string> out;
    const fs::path dir = workDir("online_", "recorded");
    std::ofstream(dir / "two.replay") << twoGames();
    const ProgramRun made = runProgram(dir, "", "--headless --replay two.replay --records rec --speed 75");
    EXPECT_EQ(made.status, 0) << made.err;
    for (const auto& e : fs::directory_iterator(dir / "rec"))
        if (e.path().extension() == ".replay") out.push_back(readAll(e.path()));
    EXPECT_EQ(out.size(), 2u) << "both games are records";

    Options options;
    options.headless = true;
    options.noSound = true;
    options.soakTicks = 20000;
    options.seed = 4242;
    options.recordPath = (dir / "soak.replay").string();
    Session session;
    std::string error;
    EXPECT_TRUE(session.prepare(options, error)) << error;
    soak::play(session);
    out.push_back(readAll(dir / "soak.replay"));
    return out;
}

TEST(OnlineRun, AReplayTheGameRecordedIsCanonicalAlready) {
    const std::vector<std::string> replays = recordedReplays();
    bool sawStart = false, sawSpeed = false, sawKey = false, sawFocus = false;
    for (const std::string& text : replays) {
        sawStart = sawStart || text.find("\ninimigo ") != std::string::npos;
        sawSpeed = sawSpeed || text.find("\nspeed 75\n") != std::string::npos;
        sawKey = sawKey || text.find("\nkey ") != std::string::npos;
        sawFocus = sawFocus || text.find("\nfocus off\n") != std::string::npos;
        std::string canonical, error;
        ASSERT_TRUE(online::canonicalReplay(text, canonical, error)) << error;
        EXPECT_EQ(canonical, text);
    }
    EXPECT_TRUE(sawStart && sawSpeed && sawKey && sawFocus) << "the replays hold every kind of line";
}

TEST(OnlineRun, TwoEncodingsOfOneReplayAreOneRun) {
    const std::string plain = "highway-replay 1\nseed 7\ncheat off\nstate altura 0.5\n40 -\n1 B\nkey esc\nfocus off\nfocus on\n30 UR\n";
    const char* others[] = {
        "highway-replay 1\r\nseed 7\r\ncheat off\r\nstate altura 0.5\r\n40 -\r\n1 B\r\nkey esc\r\nfocus off\r\nfocus on\r\n30 UR\r\n",
        "\xEF\xBB\xBFhighway-replay 1\nseed 7\ncheat off\nstate altura 0.5\n40 -\n1 B\nkey esc\nfocus off\nfocus on\n30 UR",
        "# a comment\nhighway-replay 1   # the header\n\n  seed   7\ncheat off\nstate altura 5e-1\n10 -\n30 -\n1 B\nkey 27\n"
        "focus off\nfocus on\n10 UR\n20 UR\n",
    };
    std::string canonical, error;
    ASSERT_TRUE(online::canonicalReplay(plain, canonical, error)) << error;
    EXPECT_EQ(canonical, plain);
    for (const char* other : others) {
        SCOPED_TRACE(other);
        std::string again;
        ASSERT_TRUE(online::canonicalReplay(other, again, error)) << error;
        EXPECT_EQ(again, plain);
        EXPECT_EQ(online::runId(again), online::runId(canonical));
    }
    // Another run: one interval more, another seed, no "cheat" line.
    std::set<std::string> ids = {online::runId(canonical)};
    for (const char* different : {"highway-replay 1\nseed 7\ncheat off\nstate altura 0.5\n41 -\n1 B\nkey esc\nfocus off\nfocus on\n30 UR\n",
                                  "highway-replay 1\nseed 8\ncheat off\nstate altura 0.5\n40 -\n1 B\nkey esc\nfocus off\nfocus on\n30 UR\n",
                                  "highway-replay 1\nseed 7\nstate altura 0.5\n40 -\n1 B\nkey esc\nfocus off\nfocus on\n30 UR\n"}) {
        std::string c;
        ASSERT_TRUE(online::canonicalReplay(different, c, error)) << error;
        ids.insert(online::runId(c));
    }
    EXPECT_EQ(ids.size(), 4u);
}

TEST(OnlineRun, BytesThatAreNotAReplayAreRefusedWithTheParsersReason) {
    struct Case {
        std::string bytes;
        const char* said;
    };
    const Case cases[] = {
        {"", "the file is empty"},
        {"GET / HTTP/1.1\r\n\r\n", "replay:1: the first line must be"},
        {"highway-replay 1\nseed 1\n12 Q\n", "replay:3:"},
        {"highway-replay 1\nseed 1\n" + std::string(online::kMaxReplayBytes, '#'), "64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::string canonical = "untouched", error;
        EXPECT_FALSE(online::canonicalReplay(c.bytes, canonical, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(canonical, "untouched");
    }
}

// FIPS 180-4's examples, a message of each length around the padding's
// block boundary against a known digest, and a million 'a's.
TEST(OnlineRun, Sha256GivesTheStandardsDigests) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20) + " (" + std::to_string(c.message.size()) + " bytes)");
        EXPECT_EQ(online::sha256Hex(c.message), c.digest);
    }
}

// --- Nicknames ------------------------------------------------------------------

TEST(OnlineRun, NicknamesAreKeptNormalizedOrRefusedWithWhy) {
    struct Case {
        const char* given;
        const char* kept;  // null: refused
        const char* why = "";
    };
    const Case cases[] = {
        {"Rita", "Rita"},
        {"", online::kAnonymous},
        {" \t\u3000 ", online::kAnonymous},
        {"  Zé da Silva \n", "Zé da Silva"},
        {"Jos\x65\xCC\x81", "Jos\xC3\xA9"},                         // e and a combining acute: one é
        {"\xEA\xB0\x80", "\xEA\xB0\x80"},                           // a Hangul syllable stays composed
        {"\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80"},               // its two jamo are composed
        {"ÁÉÍÓÚáéíóúãõç 24 letras!", "ÁÉÍÓÚáéíóúãõç 24 letras!"},   // 24 characters, more bytes
        {"abcdefghijklmnopqrstuvwxyz", nullptr, "longer than 24"},
        {"a\tb", nullptr, "U+0009"},
        {"a\x7f", nullptr, "U+007F"},
        {"nul\0here", nullptr, "U+0000"},
        {"\xE2\x80\xAE" "evil", nullptr, "U+202E"},                 // right-to-left override
        {"a\xE2\x81\xA6" "b", nullptr, "U+2066"},                   // left-to-right isolate
        {"a\xE2\x80\x8F", nullptr, "U+200F"},                       // right-to-left mark
        {"a\xE2\x80\x8B" "b", nullptr, "U+200B"},                   // zero width space, a format character
        {"a\xE2\x80\xA8" "b", nullptr, "U+2028"},                   // line separator
        {"\xC3", nullptr, "not UTF-8"},
        {"\xC0\xAF", nullptr, "not UTF-8"},                         // an overlong '/'
        {"\xED\xA0\x80", nullptr, "not UTF-8"},                     // a surrogate
        {"\xF4\x90\x80\x80", nullptr, "not UTF-8"},                 // past U+10FFFF
    };
    for (const Case& c : cases) {
        // "nul\0here" holds its NUL: the length is the literal's.
        const std::string given = std::string(c.given) == "nul" ? std::string("nul\0here", 8) : std::string(c.given);
        SCOPED_TRACE(given);
        std::string kept = "untouched", why;
        const bool ok = online::nickname(given, kept, why);
        if (c.kept != nullptr) {
            EXPECT_TRUE(ok) << why;
            EXPECT_EQ(kept, c.kept);
        } else {
            EXPECT_FALSE(ok) << kept;
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    std::string kept, why;
    EXPECT_FALSE(online::nickname(std::string(100000, ' ') + "a", kept, why));
}

// --- The day's seed -----------------------------------------------------------

TEST(OnlineRun, TheDaysSeedIsAFunctionOfTheDate) {
    // Days since 1970 and back, across leap days and centuries.
    struct Case {
        online::Day day;
        int64_t days;
    };
    const Case days[] = {
        {{1970, 1, 1}, 0},      {{1969, 12, 31}, -1},  {{2000, 2, 29}, 11016}, {{2000, 3, 1}, 11017},
        {{2027, 1, 4}, 20822},  {{2100, 3, 1}, 47541}, {{9999, 12, 31}, 2932896},
    };
    for (const Case& c : days) {
        SCOPED_TRACE(online::dayText(c.day));
        EXPECT_EQ(online::daysSince1970(c.day), c.days);
        const online::Day back = online::dayOf(c.days);
        EXPECT_EQ(online::dayText(back), online::dayText(c.day));
    }
    // The first output of SplitMix64 started from the day number.
    EXPECT_EQ(online::dailySeed({1970, 1, 1}), 0x7B1DCDAFu);
    EXPECT_EQ(online::dailySeed({1970, 1, 2}), 0x89025CC1u);
    EXPECT_EQ(online::dailySeed({2027, 1, 4}), 0xF4C93CF7u);  // README's example
    // Neighbouring days differ, and a day is always the same.
    std::set<uint32_t> seeds;
    for (int64_t n = 20000; n < 20366; ++n) seeds.insert(online::dailySeed(online::dayOf(n)));
    EXPECT_EQ(seeds.size(), 366u);
    EXPECT_EQ(online::dailySeed({2027, 1, 4}), online::dailySeed(*online::parseDay("2027-01-04")));

    // The UTC day of a time, at the ends of days.
    struct When {
        std::time_t t;
        const char* day;
    };
    for (const When& w : {When{0, "1970-01-01"}, When{86399, "1970-01-01"}, When{86400, "1970-01-02"}, When{-1, "1969-12-31"},
                          When{951782400, "2000-02-29"}, When{1798761600 - 1, "2026-12-31"}, When{1798761600, "2027-01-01"}}) {
        SCOPED_TRACE(w.t);
        EXPECT_EQ(online::dayText(online::utcDay(w.t)), w.day);
    }
}

TEST(OnlineRun, OnlyARealDayInItsOneFormIsADay) {
    for (const char* good : {"2000-01-01", "2024-02-29", "2027-01-04", "2027-12-31", "9999-12-31"}) {
        const std::optional<online::Day> d = online::parseDay(good);
        ASSERT_TRUE(d) << good;
        EXPECT_EQ(online::dayText(*d), good);
    }
    for (const char* bad : {"2027-02-29", "2100-02-29", "2027-04-31", "2027-13-01", "2027-00-10", "2027-01-00", "1999-12-31",
                            "2027-1-04", "2027/01/04", "20270104", "2027-01-04T00:00:00Z", " 2027-01-04", "2027-01-0a",
                            "+027-01-04", ""})
        EXPECT_FALSE(online::parseDay(bad)) << bad;
}

// --- A run is one game --------------------------------------------------------

TEST(OnlineRun, TheVerificationOfARunStopsAtItsFirstGamesEnd) {
    constexpr const char* kForever = "18446744073709551615";
    const run::Verdict first = run::verifyRun(gameOverReplay());
    ASSERT_TRUE(first.counts());
    const run::Verdict second = run::verifyRun(twoGames());
    ASSERT_TRUE(second.counts());
    ASSERT_GT(second.endTick, first.endTick) << "the replay's last game ends later";
    struct Case {
        const char* name;
        std::string text;
        std::optional<RecordedGame> claim;
        run::VerifyStatus status;
    };
    const Case cases[] = {
        {"two games", twoGames(), std::nullopt, run::VerifyStatus::Counts},
        {"Z held for ever after the game", gameOverReplay() + kForever + " B\n", std::nullopt, run::VerifyStatus::Counts},
        {"paused for ever after the game", gameOverReplay() + "key p\n" + kForever + " -\n", std::nullopt,
         run::VerifyStatus::Counts},
        {"two games, the first claimed", twoGames(), RecordedGame{kGameOverScore, 1}, run::VerifyStatus::Counts},
        {"two games, another claimed", twoGames(), RecordedGame{kGameOverScore + 1, 1}, run::VerifyStatus::NotTheClaim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run::VerifyRequest request;
        request.firstGame = true;
        request.claim = c.claim;
        request.budget = 200000;
        const run::Verdict v = run::verifyRun(c.text, request);
        EXPECT_EQ(v.status, c.status) << run::statusText(v.status);
        EXPECT_TRUE(v.gameEnded);
        EXPECT_EQ(v.score, first.score);
        EXPECT_EQ(v.phase, first.phase);
        EXPECT_EQ(v.endTick, first.endTick);
        EXPECT_EQ(v.ticks, first.endTick) << "nothing after the first game's end is played";
    }
    // Without it, the same replays play on.
    run::VerifyRequest whole;
    whole.budget = 200000;
    EXPECT_EQ(run::verifyRun(gameOverReplay() + kForever + " B\n", whole).status, run::VerifyStatus::TooLong);
}

}  // namespace
}  // namespace hb::test
