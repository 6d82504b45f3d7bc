// Runs shared as links: base64url as RFC 4648 writes it, raw DEFLATE both
// ways, a replay that goes out as a link and comes back byte for byte, a
// link another encoder wrote (as the page reads any raw DEFLATE), and the
// links that are refused: damaged, too long, no replay, no link at all.
// And --share and --watch LINK through the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "assets/AssetFiles.h"
#include "run/ShareLink.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using run::ShareFailure;

// --- Base64url -----------------------------------------------------------------

struct Base64Case {
    // A std::string rather than a C string, because a sample may hold zero bytes: the case of
    // three NULs passes its length, 3, or it would end before its first byte.
    std::string bytes;
    const char* text;
};

// Each pair is checked both ways. For "\xfb\xff" the bits 11111011 11111111 split into 111110,
// 111111 and 1111, the last filled with two zeros to 111100. That is 62, 63 and 60, or "-", "_"
// and "8".
TEST(Base64url, WritesAndReadsTheStandardsExamples) {
    // RFC 4648 section 10, without the padding, and the two letters that
    // set base64url apart from base64 ("-" and "_" for "+" and "/").
    const Base64Case cases[] = {{"", ""},           {"f", "Zg"},         {"fo", "Zm8"},
                                {"foo", "Zm9v"},    {"foob", "Zm9vYg"},  {"fooba", "Zm9vYmE"},
                                {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"}, {std::string("\0\0\0", 3), "AAAA"}};
    for (const Base64Case& c : cases) {
        EXPECT_EQ(run::toBase64url(c.bytes), c.text) << c.text;
        // The filler shows that decoding replaces what was there: the empty text must succeed and
        // leave an empty string, which a fresh one would not prove.
        std::string back = "untouched";
        EXPECT_TRUE(run::fromBase64url(c.text, back)) << c.text;
        EXPECT_EQ(back, c.bytes) << c.text;
    }
}

TEST(Base64url, RoundTripsEveryByte) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Base64 works in groups of three bytes and 37 leaves 1 when divided by 3, so the lengths 0,
    // 37, 74, 111 go in turn through the three endings: a whole group, one byte over, two bytes
    // over.
    for (size_t n = 0; n <= bytes.size(); n += 37) {
        std::string back;
        ASSERT_TRUE(run::fromBase64url(run::toBase64url(bytes.substr(0, n)), back)) << n;
        EXPECT_EQ(back, bytes.substr(0, n)) << n;
    }
}

TEST(Base64url, RefusesWhatNoBytesWouldHaveWritten) {
    // Padding comes first, then lengths no bytes give: a lone last letter ("Z", "Zm9vY") holds six
    // bits, less than a byte. "Zh" and "Zm9" have a possible length but leave bits set past the
    // last byte: "h" is 33, or 100001, whose low four bits must be zero, as in "Zg". The rest hold
    // characters outside the alphabet; "%39" is not unescaped to "9".
    for (const char* text : {"Zg==", "Zm9v=", "Z", "Zm9vY", "Zh", "Zm9", "Zm9v+", "Zm9v/", "Zm 9v", "Zm9v\n", "Zm%39v", "Zm9v\xc3\xa9"}) {
        std::string back = "untouched";
        EXPECT_FALSE(run::fromBase64url(text, back)) << text;
        // A refusal leaves the caller's string as it was, so half a result cannot be taken for a
        // whole one.
        EXPECT_EQ(back, "untouched") << text;
    }
}

// --- Raw DEFLATE ---------------------------------------------------------------

// Bytes that do not compress: a fixed sequence from a small generator.
std::string noise(size_t n) {
    std::string s;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same wherever the test
        // runs.
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low one of such a generator repeats after at most 256
        // values, and 3000 bytes of that would compress well.
        s += static_cast<char>(x >> 24);
    }
    return s;
}

TEST(RawDeflate, RoundTripsTextNoiseAndNothing) {
    // The limit of 1 << 16, or 65536 bytes, is far above the longest sample, 5000, so it plays no
    // part here.
    for (const std::string& bytes : {std::string(), std::string("a"), std::string(5000, 'x'), noise(3000),
                                     std::string("highway-replay 1\nseed 1\n40 -\n1 B\n")}) {
        const std::string stream = assets::deflateRaw(bytes);
        std::string back = "untouched";
        EXPECT_EQ(assets::inflateRaw(stream, 1 << 16, back), assets::InflateResult::Done) << bytes.size();
        EXPECT_EQ(back, bytes);
    }
}

// The limit counts bytes of output and is inclusive: these 4200 bytes inflate under a limit of
// 4200 and are TooLarge under 4199.
TEST(RawDeflate, TellsTooLargeFromDamagedAndCutShort) {
    const std::string bytes = std::string(4000, 'a') + noise(200);
    const std::string stream = assets::deflateRaw(bytes);
    std::string out = "untouched";
    EXPECT_EQ(assets::inflateRaw(stream, bytes.size(), out), assets::InflateResult::Done);
    EXPECT_EQ(assets::inflateRaw(stream, bytes.size() - 1, out), assets::InflateResult::TooLarge);
    // Cut short by any number of bytes, the stream is no whole stream.
    for (size_t cut = 1; cut < stream.size(); cut += 7) {
        std::string kept = "untouched";
        // The limit is far above 4200 here, so it is the missing end that gets reported. The cuts
        // of 1, 8, 15 and so on leave at least one byte of the stream.
        EXPECT_EQ(assets::inflateRaw(stream.substr(0, stream.size() - cut), 1 << 16, kept), assets::InflateResult::Damaged) << cut;
        EXPECT_EQ(kept, "untouched") << cut;
    }
    // A stream of the reserved block type is broken from its first bits.
    EXPECT_EQ(assets::inflateRaw(std::string("\x07\x00\x00", 3), 1 << 16, out), assets::InflateResult::Damaged);
}

// --- Links -----------------------------------------------------------------------

std::string sourceReplay() { return readAll(fs::path(HB_SOURCE_DIR) / "web" / "phase2.replay"); }

TEST(ShareLink, ARunGoesOutAsALinkAndComesBackByteForByte) {
    // The seeds 0 and 4294967295 are the two ends of the unsigned 32-bit range.
    const std::string texts[] = {sourceReplay(), "highway-replay 1\nseed 0\n1 -\n",
                                 "highway-replay 1\nseed 4294967295\ncheat on\n1 B\n10 -\nkey f1\nfocus off\nfocus on\n300 UL\n"};
    for (const std::string& text : texts) {
        ASSERT_FALSE(text.empty());
        const std::string link = run::shareLink("https://borvale.example/jogo/", text);
        // With position 0, rfind can match only at the start, so this asks whether the link begins
        // with the address.
        EXPECT_EQ(link.rfind("https://borvale.example/jogo/#watch=", 0), 0u) << link;
        // The 7 skips "#watch=" itself, whose "=" would otherwise count as padding.
        EXPECT_EQ(link.find_first_of("+/=% \n", link.find("#watch=") + 7), std::string::npos) << "base64url without padding: " << link;
        // The same run must be read from the whole link, from its fragment with or without the
        // "#", and with blanks and a line end around it.
        for (const std::string& given : {link, link.substr(link.find('#')), link.substr(link.find('#') + 1), "  " + link + "\n"}) {
            run::SharedRun got;
            // Starting from a failure proves that success sets None rather than leaving the
            // variable alone.
            ShareFailure failure = ShareFailure::NotALink;
            std::string error;
            ASSERT_TRUE(run::readShareLink(given, got, failure, error)) << error << "\n" << given;
            EXPECT_EQ(failure, ShareFailure::None);
            EXPECT_EQ(got.text, text);
            // The replay handed back with the text must agree with a direct parse of it; the seed,
            // the cheat and the number of steps are compared, not each step's contents.
            replay::Replay direct;
            ASSERT_TRUE(replay::parse(text, "replay", direct, error)) << error;
            EXPECT_EQ(got.replay.seed, direct.seed);
            EXPECT_EQ(got.replay.cheat, direct.cheat);
            EXPECT_EQ(got.replay.steps.size(), direct.steps.size());
        }
    }
    // The phase-two replay (301 bytes with its comments) is a short link.
    EXPECT_LT(run::shareCode(sourceReplay()).size(), 400u);
}

TEST(ShareLink, AnAddressKeepsItsQueryAndLosesItsFragment) {
    const std::string text = "highway-replay 1\nseed 5\n1 -\n";
    const std::string code = run::shareCode(text);
    // This relies on shareCode giving the same letters for the same text each time, so only the
    // address is in question.
    EXPECT_EQ(run::shareLink("https://x.example/index.html?lang=pt#watch=old", text), "https://x.example/index.html?lang=pt#watch=" + code);
    EXPECT_EQ(run::shareLink(" http://127.0.0.1:8000/ \n", text), "http://127.0.0.1:8000/#watch=" + code);
}

// A link as the page makes one, written by another DEFLATE encoder
// (Python's zlib, level 6 with dynamic codes, and level 9): the page's
// address, its query and the fragment.
TEST(ShareLink, ReadsALinkAnotherEncoderWrote) {
    // This must unpack to web/phase2.replay byte for byte, so a change to that file, even in its
    // comments, needs a new string here, made by an encoder other than assets::deflateRaw.
    const std::string phase2 =
        "http://127.0.0.1:8000/index.html?v=1#watch="
        "PY49T8MwFEV3_4orMbCQUNv5KiMzLBXMlUteYwtqR7GjKP-e51qwHd973pWtm-xm9mqh-cfskCISjZBKN614wIclXN0SE2ZrIiE7XCe7hHWyLwzch3WBS3SLSOab"
        "PDaXbFgTDKxLT7zClr-rkb6CH8vWY0SYyTs_1Xg3I-GyY6PL8403zndDncun6nmvRXNAJSRehR4yaY03ofEplMwvqRg5O4m2yWHPYTP8kTrk8HjMJx2THDjs_km2uc3Q"
        "98U7CSn7sliVE9U1jL8";
    const std::string cheat = "https://borvale.example/#watch=y8hMzyhPrNQtSi3ISaxUMOQqTk1NUTDnSs5ITSxRyM_jMlRw4jI0UNDlyk6tVEgz5DI0NlAIBZMuXAA";
    struct Case {
        std::string link, text;
    };
    for (const Case& c : {Case{phase2, sourceReplay()}, Case{cheat, "highway-replay 1\nseed 7\ncheat on\n1 B\n10 -\nkey f1\n130 U\n130 D\n"}}) {
        run::SharedRun got;
        ShareFailure failure;
        std::string error;
        ASSERT_TRUE(run::readShareLink(c.link, got, failure, error)) << error;
        EXPECT_EQ(got.text, c.text);
    }
}

struct RefusedCase {
    // GoogleTest makes this part of the test's name, so it must be unique in the suite and have no
    // spaces or punctuation.
    const char* name;
    std::string link;
    ShareFailure failure;
    const char* says;  // the start of the message
};

// GoogleTest finds this through the type's namespace; without it, a failure would show the
// struct's raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The file is read and packed again at each call. One case below joins letters 0 to 19 of one call
// to those from 21 on of another, so both must give the same code.
std::string code() { return run::shareCode(sourceReplay()); }
std::string changedAt(size_t at) {
    std::string c = code();
    // The new letter differs from the old and is still in the alphabet, so the change at 0 gets
    // past base64url and is noticed further on.
    c[at] = c[at] == 'A' ? 'B' : 'A';
    return c;
}
// A replay of `bytes` bytes, all of it statements.
std::string replayOf(size_t bytes) {
    // These two lines take 24 bytes, and `bytes` must not be less, or the subtraction in the
    // append below wraps. For 39, one pair makes 32, one more step 36, and three line ends fill
    // the rest.
    std::string text = "highway-replay 1\nseed 1\n";
    while (text.size() + 8 <= bytes) text += "1 U\n1 D\n";
    while (text.size() + 4 <= bytes) text += "1 U\n";
    text.append(bytes - text.size(), '\n');
    return text;
}

class ShareLinkRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ShareLinkRefused, SaysWhyAndRunsNothing) {
    const RefusedCase& c = GetParam();
    run::SharedRun got;
    got.text = "untouched";
    // Here the start is None, so the refusal itself has to set the reason.
    ShareFailure failure = ShareFailure::None;
    std::string error;
    EXPECT_FALSE(run::readShareLink(c.link, got, failure, error));
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_EQ(got.text, "untouched");
}

// The cases fail at successive steps: finding the fragment, decoding it, inflating it within the
// limit, parsing the replay. In TooLongALink, 120000 letters "A" stand for 90000 zero bytes, which
// are no valid DEFLATE stream; TooLong rather than Damaged shows that the length is judged first.
// CutInHalf gives only the common start of the message, since either the decoder or the inflater
// may notice the cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareLinkRefused,
    ::testing::Values(
        RefusedCase{"NoFragment", "https://borvale.example/jogo/", ShareFailure::NotALink, "this is not a link to a shared run"},
        RefusedCase{"NothingAfterIt", "https://borvale.example/#watch=", ShareFailure::Damaged, "the link is damaged: nothing follows"},
        RefusedCase{"NotBase64url", "https://x/#watch=" + code().substr(0, 20) + "+" + code().substr(21), ShareFailure::Damaged,
                    "the link is damaged: what follows \"#watch=\" is not base64url"},
        RefusedCase{"SpaceInside", "#watch=" + code().substr(0, 30) + " " + code().substr(30), ShareFailure::Damaged,
                    "the link is damaged: what follows"},
        RefusedCase{"CutShort", "#watch=" + code().substr(0, code().size() - 3), ShareFailure::Damaged,
                    "the link is damaged: its replay does not decompress"},
        RefusedCase{"CutInHalf", "#watch=" + code().substr(0, code().size() / 2), ShareFailure::Damaged, "the link is damaged"},
        // A changed first letter makes an empty stored block of the first
        // one: the stream inflates to nothing, which is no replay.
        RefusedCase{"ItsFirstLetterChanged", "#watch=" + changedAt(0), ShareFailure::NotAReplay,
                    "the link holds no replay: replay:1: the file is empty"},
        RefusedCase{"TooLongAReplay", "#watch=" + run::shareCode(replayOf(run::kMaxSharedReplayBytes + 1)), ShareFailure::TooLong,
                    "the link is too long: its replay is larger than 64 KiB"},
        RefusedCase{"TooLongALink", "#watch=" + std::string(120000, 'A'), ShareFailure::TooLong, "the link is too long"},
        RefusedCase{"NotAReplay", "#watch=" + run::shareCode("hello, this is no replay\n"), ShareFailure::NotAReplay,
                    "the link holds no replay: replay:1: the first line must be \"highway-replay 1\""},
        RefusedCase{"AReplayWithABadLine", "#watch=" + run::shareCode("highway-replay 1\nseed 1\n5 X\n"), ShareFailure::NotAReplay,
                    "the link holds no replay: replay:3: "},
        RefusedCase{"BinaryJunk", "#watch=" + run::toBase64url(assets::deflateRaw(noise(500))), ShareFailure::NotAReplay,
                    "the link holds no replay"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The other side of TooLongAReplay, which is one byte longer and refused: the limit itself is
// still allowed.
TEST(ShareLink, TakesAReplayOfExactlyTheLimit) {
    const std::string text = replayOf(run::kMaxSharedReplayBytes);
    // Without this, a slip in replayOf could leave the text short of the limit and the test would
    // prove nothing.
    ASSERT_EQ(text.size(), run::kMaxSharedReplayBytes);
    run::SharedRun got;
    ShareFailure failure;
    std::string error;
    EXPECT_TRUE(run::readShareLink(run::shareLink("https://x/", text), got, failure, error)) << error;
    EXPECT_EQ(got.text, text);
}

TEST(ShareLink, TellsALinkFromAFileName) {
    // The last one counts as a link though nothing follows "watch=", so --watch can say what is
    // wrong with it instead of looking for a file.
    for (const char* link : {"https://x.example/#watch=abc", "#watch=abc", "watch=abc", " http://h/p?q#watch=\n"})
        EXPECT_TRUE(run::looksLikeShareLink(link)) << link;
    // These hold "watch" or even "#watch", but not followed by "=".
    for (const char* file : {"game.replay", "records/20261218-101010-500.replay", "./watch", "my#watch.replay"})
        EXPECT_FALSE(run::looksLikeShareLink(file)) << file;
}

// --- Through the program -------------------------------------------------------------

TEST(ShareLinkProgram, ShareGivesTheRecordsReplayAsALinkForThePage) {
    const fs::path dir = workDir("share_", "record");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program reads it.
    std::ofstream(dir / "over.replay") << gameOverReplay();
    // This run leaves the one record that --share 1 takes below and that makes --share 2 fail.
    ASSERT_EQ(runProgram(dir, "", "--headless --replay over.replay --records rec").status, 0);
    const ProgramRun shared = runProgram(dir, "", "--share 1 --records rec --page https://borvale.example/jogo/index.html#old");
    ASSERT_EQ(shared.status, 0) << shared.err;
    ASSERT_EQ(shared.out.rfind("https://borvale.example/jogo/index.html#watch=", 0), 0u) << shared.out;
    ASSERT_EQ(shared.out.back(), '\n');
    run::SharedRun got;
    ShareFailure failure;
    std::string error;
    ASSERT_TRUE(run::readShareLink(shared.out, got, failure, error)) << error;
    // Guards against a loop that finds no replay file and so compares nothing.
    bool found = false;
    for (const auto& e : fs::directory_iterator(dir / "rec")) {
        if (e.path().extension() != ".replay") continue;
        EXPECT_EQ(got.text, readAll(e.path())) << "the link carries the record's replay file, byte for byte";
        found = true;
    }
    EXPECT_TRUE(found);

    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    // Status 1 is for a sound request that the records cannot meet, status 2 for options that do
    // not go together or lack one another.
    for (const Case& c : {Case{"--share 2 --records rec --page https://x/", 1, "--share 2: there are 1 records (see --scores)"},
                          Case{"--share 1 --records rec", 2, "--share needs --page URL"},
                          Case{"--page https://x/ --records rec", 2, "--page gives the address for --share's link"},
                          Case{"--share 1 --page https://x/ --scores --records rec", 2, "--share prints a link and exits"},
                          Case{"--share 1 --page https://x/ --headless --records rec", 2, "--share prints a link and exits: it runs no game"}}) {
        const ProgramRun r = runProgram(dir, "", c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        // The reason goes to the error stream only, so whatever reads the output for a link gets
        // nothing.
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

// A damaged, oversized or empty link given to --watch is refused before
// any window opens, with the link's own reason.
TEST(ShareLinkProgram, WatchRefusesABadLinkWithItsReason) {
    const fs::path dir = workDir("share_", "watch");
    struct Case {
        std::string link;
        const char* says;
    };
    // The quotes matter in a shell, where a word that starts with "#" begins a comment and
    // "#watch=" would be lost.
    for (const Case& c : {Case{"'https://x/#watch=" + code().substr(0, code().size() - 4) + "'", "--watch: the link is damaged"},
                          Case{"'#watch='", "--watch: the link is damaged: nothing follows"},
                          Case{"'https://x/#watch=" + run::shareCode(replayOf(run::kMaxSharedReplayBytes + 100)) + "'",
                               "--watch: the link is too long"},
                          Case{"'#watch=" + run::shareCode("no replay\n") + "'", "--watch: the link holds no replay"}}) {
        // SDL's offscreen driver needs no display, so the test can run on a machine without one.
        const ProgramRun r = runProgram(dir, "SDL_VIDEODRIVER=offscreen", "--watch " + c.link);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace hb::test
