// Replay files, recordings and trace lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "run/CommandLine.h"
#include "run/Replay.h"
#include "run/Trace.h"

namespace hb {
namespace {

using replay::Step;

// One text carries each statement form checked here, so the assertions can go by step index. The
// header, the seed, the comment and the blank line make no step, which leaves 10 steps from 14
// lines. The seed is the largest 32-bit value, so it must be read as unsigned.
TEST(ReplayParse, ReadsEveryKindOfStatement) {
    const std::string text =
        "highway-replay 1\n"
        "# a comment line\n"
        "seed 4294967295\n"
        "\n"
        "40 -   # trailing comment\n"
        "1 B\r\n"
        "12 UL\n"
        "key p\n"
        "key esc\n"
        "key f1\n"
        "key 65\n"
        "focus off\n"
        "focus on\n"
        "5 UDLRB";  // the last line may end without a newline
    replay::Replay r;
    std::string error;
    ASSERT_TRUE(replay::parse(text, "x.replay", r, error)) << error;
    EXPECT_EQ(r.seed, 4294967295u);
    ASSERT_EQ(r.steps.size(), 10u);
    EXPECT_EQ(r.steps[0].kind, Step::Kind::Intervals);
    EXPECT_EQ(r.steps[0].count, 40u);
    EXPECT_EQ(r.steps[0].held.bits, 0u);
    EXPECT_EQ(r.steps[0].line, 5);
    // This step's line ends in a carriage return and a newline; the return must not be taken for
    // part of the held buttons.
    EXPECT_TRUE(r.steps[1].held.contains(components::isButton1));
    EXPECT_TRUE(r.steps[2].held.contains(components::isUp));
    EXPECT_TRUE(r.steps[2].held.contains(components::isLeft));
    // A letter gives the code of its capital, so p is 80, and f1 is 112. A plain number such as 65
    // is taken as the code itself.
    EXPECT_EQ(r.steps[3].key, 80);
    EXPECT_EQ(r.steps[4].key, 27);
    EXPECT_EQ(r.steps[5].key, 112);
    EXPECT_EQ(r.steps[6].key, 65);
    EXPECT_EQ(r.steps[7].kind, Step::Kind::FocusOff);
    EXPECT_EQ(r.steps[8].kind, Step::Kind::FocusOn);
    EXPECT_EQ(replay::heldText(r.steps[9].held), "UDLRB");
}

TEST(ReplayParse, RefusesMalformedFilesNamingTheLine) {
    const struct {
        const char* text;
        const char* where;
    } cases[] = {
        {"", "f:1:"},
        {"highway-replay 2\nseed 1\n", "f:1:"},
        {"seed 1\nhighway-replay 1\n", "f:1:"},
        {"highway-replay 1\n", "f:1:"},
        {"highway-replay 1\nseed -1\n", "f:2:"},
        {"highway-replay 1\nseed 4294967296\n", "f:2:"},
        {"highway-replay 1\nseed 1\n0 -\n", "f:3:"},
        {"highway-replay 1\nseed 1\n3 UU\n", "f:3:"},
        {"highway-replay 1\nseed 1\n3 X\n", "f:3:"},
        {"highway-replay 1\nseed 1\n3\n", "f:3:"},
        {"highway-replay 1\nseed 1\n3 - extra\n", "f:3:"},
        {"highway-replay 1\nseed 1\n\n\nkey space\n", "f:5:"},
        {"highway-replay 1\nseed 1\nkey 70000\n", "f:3:"},
        {"highway-replay 1\nseed 1\nfocus maybe\n", "f:3:"},
        {"highway-replay 1\nseed 1\n99999999999999999999999 -\n", "f:3:"},
        {"highway-replay 1\nseed 1\n+3 -\n", "f:3:"},
        {"highway-replay 1\nseed 1\n4", "f:3:"},  // cut off in the middle of a line
    };
    for (const auto& c : cases) {
        replay::Replay r;
        std::string error;
        EXPECT_FALSE(replay::parse(c.text, "f", r, error)) << c.text;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the place must open the message, not just occur in it.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " -> " << error;
    }
}

// A run is a count of ticks in a row with the same held state. A key or focus event ends the run,
// so the Up ticks on either side of "key p" stay two lines of "1 U" and do not merge into "2 U";
// otherwise a replay would give the key at the wrong tick.
TEST(Recorder, MergesTicksIntoRunsWithEventsBetween) {
    const std::string path = ::testing::TempDir() + "rec.replay";
    replay::Recorder rec;
    std::string error;
    ASSERT_TRUE(rec.open(path, error));
    rec.begin(99, false);
    components::TDXInputStates up;
    up.add(components::isUp);
    rec.tick({});
    rec.tick({});
    rec.tick(up);
    rec.key(80);
    rec.tick(up);
    rec.focus(false);
    rec.focus(true);
    rec.tick(up);
    rec.tick(up);
    rec.key(27);
    // The file is read only after close, which has to write out what is still pending and report
    // any failed write.
    ASSERT_TRUE(rec.close(error)) << error;
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(),
              "highway-replay 1\nseed 99\ncheat off\n2 -\n1 U\nkey p\n1 U\nfocus off\nfocus on\n2 U\nkey esc\n");
    replay::Replay back;
    EXPECT_TRUE(replay::parse(ss.str(), path, back, error)) << error;
}

// A session played slowed says so after the cheat line; one at the game's
// own speed says nothing, as before.
TEST(Recorder, SaysTheSpeedOfASlowedSession) {
    // 99 is the slowed speed nearest to normal and 100 must write no line at all. The recorder is
    // never opened here: its text can be taken without a file.
    for (const int percent : {50, 75, 99, 100}) {
        replay::Recorder rec;
        rec.begin(7, true, percent);
        rec.tick({});
        const std::string text = rec.text();
        const std::string head = "highway-replay 1\nseed 7\ncheat on\n";
        EXPECT_EQ(text, head + (percent < 100 ? "speed " + std::to_string(percent) + "\n" : "") + "1 -\n") << percent;
        replay::Replay back;
        std::string error;
        ASSERT_TRUE(replay::parse(text, "r", back, error)) << error;
        // A replay without a speed line leaves the value unset, which stands for 100.
        EXPECT_EQ(back.speed.value_or(100), percent);
    }
}

// On Linux /dev/full opens normally but fails each write for lack of space. The 10000 keys make
// about 60,000 bytes of "key p" lines, and the failure must come out of close with the path in its
// message.
TEST(Recorder, AFullDiskIsAnErrorNotATruncatedFile) {
    replay::Recorder rec;
    std::string error;
    if (!rec.open("/dev/full", error)) GTEST_SKIP() << "no /dev/full here";
    rec.begin(1, true);
    for (int i = 0; i < 10000; ++i) rec.key(80);
    EXPECT_FALSE(rec.close(error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos);
}

// The line is compared as exact text, so adding, renaming or moving a traced member breaks this
// test and whatever reads traces by that layout.
TEST(Trace, ALineListsTheStateInDeclarationOrderAndDoublesExactly) {
    test::Harness h;
    h.tick();
    std::string line;
    trace::formatTick(line, 1, 1, h.g(), h.log);
    EXPECT_EQ(line.rfind("{\"tick\":1,\"interval\":1,\"state\":{\"tela\":1,\"fase\":1,\"jogadorx\":400,\"jogadory\":530,"
                         "\"altura\":0,\"caixajogador\":[0,0,0,0],\"impulso\":0,\"giro\":0,\"estado\":1,",
                         0),
              0u)
        << line.substr(0, 300);
    EXPECT_NE(line.find("\"botaoanterior\":false,\"esperainimigo\":0,\"esperafase\":380,\"ciclo\":1,\"ciclomax\":40,"
                        "\"gravidade\":0.8,\"bonus\":false,\"congelado\":false,\"trapaca\":false,\"proximavida\":5000,\"cor1\":"),
              std::string::npos);
    EXPECT_NE(line.find("\"inimigos\":[{\"x\":0,\"y\":0,\"caixa\":[0,0,0,0],\"tipo\":0,\"quadro\":0,\"animacao\":0,"
                        "\"animacaomax\":0,\"buzina\":0,\"angulo\":0,\"velocidade\":0}"),
              std::string::npos);
    EXPECT_NE(line.find("\"sounds\":[],\"draws\":[[\"barra\",0,0,800,600,0],[\"texto\",400,50,\"HIGHWAY\",\"c\",75,"),
              std::string::npos);
    EXPECT_NE(line.find("[\"Draw\",\"Inimigos\",0,220,380],[\"Draw\",\"Icones\",4,240,430]"), std::string::npos);
    EXPECT_NE(line.find("\"APERTE Z PARA COMEÇAR\""), std::string::npos);

    // 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 significant digits; the others try a
    // negative, a tiny and a large exponent. Reading the text back must give the identical double,
    // hence the exact comparison.
    const double values[] = {0.1 + 0.2, 133.2, -1e-300, 3.14, 1e21};
    for (double v : values) {
        std::string s;
        trace::appendDouble(s, v);
        EXPECT_EQ(std::stod(s), v) << s;
    }
}

TEST(CommandLine, AcceptsTheOptionsAndRefusesNonsense) {
    Options o;
    std::string error;
    ASSERT_TRUE(parseCommandLine({"--headless", "--seed", "7", "--intervals", "10", "--trace", "t", "--screenshot", "s"}, o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(*o.seed, 7u);
    EXPECT_EQ(*o.intervals, 10u);
    // Apart from unknown options and bad numbers, these are combinations: --intervals needs
    // --headless, --headless alone has no length to run for, and a headless replay takes neither
    // --intervals nor --record.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--seed"},
        {"--seed", "-3"},
        {"--seed", "4294967296"},
        {"--intervals", "5"},
        {"--headless"},
        {"--headless", "--intervals", "x"},
        {"--headless", "--replay", "r", "--intervals", "3"},
        {"--headless", "--replay", "r", "--record", "x"},
    };
    for (const auto& args : bad) EXPECT_FALSE(parseCommandLine(args, o, error)) << args[0];
}

}  // namespace
}  // namespace hb
