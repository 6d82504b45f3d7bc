// What the program prints of a name it was given: a control byte in a file
// name or an address would reach the terminal as a command, so it is
// written out; letters of any language pass as they are.
#include <gtest/gtest.h>

#include <string>

#include "ProgramRuns.h"
#include "run/Message.h"

namespace {

TEST(Messages, ControlBytesAreWrittenOutAndLettersPass) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"records.txt", "records.txt"},
        {"partida çã.replay", "partida çã.replay"},
        {"\xe2\x82\xac \xf0\x9f\x9a\x97", "\xe2\x82\xac \xf0\x9f\x9a\x97"},  // € and a car
        {"a\x1b[2Jb", "a\\x1b[2Jb"},                                        // clear the screen
        {"x\x1b]0;title\x07y", "x\\x1b]0;title\\x07y"},                      // set the title
        {"line\nnext\ttab\r", "line\\x0anext\\x09tab\\x0d"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J"},                             // U+009B, the one-byte CSI
        {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},                                 // U+00A0 is a letter's kin
        {"raw\x9b" "2J", "raw\\x9b2J"},                                      // a byte alone, not UTF-8
        {"cut\xc3", "cut\\xc3"},                                             // a sequence cut short
        {"over\xc0\xaf", "over\\xc0\\xaf"},                                  // an overlong '/'
        {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},                           // a surrogate
        {"big\xf4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80"},                  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(hb::run::printable(c.text), c.shown) << c.shown;
}

// The program itself: the address of --page and a replay's file name, each
// refused with a message that quotes it, reach standard error written out.
TEST(Messages, TheProgramWritesOutWhatItQuotes) {
    const auto dir = hb::test::workDir("messages_", "quoted");
    struct Case {
        const char* args;
        const char* shown;
    } cases[] = {
        {"--share 1 --page \"$(printf 'https://example.org/\\033[2J')\"", "https://example.org/\\x1b[2J"},
        {"--headless --replay \"$(printf 'no\\033]0;pwned\\007.replay')\"", "no\\x1b]0;pwned\\x07.replay"},
    };
    for (const Case& c : cases) {
        const hb::test::ProgramRun run = hb::test::runProgram(dir, "", c.args);
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << c.args << "\n" << run.err;
        for (char ch : run.err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << c.args << "\n" << run.err;
    }
}

}  // namespace
