// The players' files: an output is never one of them (the records table,
// its replays and lock, the settings and controls of a window); a replay
// the run reads is never removed; --scores and --verify only read the
// table (a bad line is reported and costs no sound record, a table that
// cannot be read is a failure, and nothing is moved or rewritten); and a
// bad file in any of their places (a named pipe, a folder, a link to a
// device, one far too large, one with a byte-order mark, a lock that is a
// link to nothing) is read, refused or kept aside without the program ever
// waiting on it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BoundedHost.h"
#include "ProgramRuns.h"
#include "TestSupport.h"
#include "front/Assembly.h"
#include "front/Controls.h"
#include "front/MemoryStorage.h"
#include "front/Players.h"
#include "front/Settings.h"
#include "run/Play.h"
#include "run/Replay.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

// A records folder `dir/rec` holding one record the program made, with
// its replay; the record's table line.
std::string oneRecord(const fs::path& dir) {
    std::ofstream(dir / "over.replay") << gameOverReplay();
    const ProgramRun r = runProgram(dir, "", "--headless --replay over.replay --records rec");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string table = readAll(dir / "rec/records.txt");
    const size_t start = table.find('\n') + 1;
    return table.substr(start);
}

// Every file of a folder with its bytes (a folder or a pipe as a mark), to
// tell that nothing was moved, made or rewritten.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink()) files[name] = "<link>";
        else if (e.is_directory()) files[name] = "<folder>";
        else if (e.is_fifo()) files[name] = "<pipe>";
        else files[name] = readAll(e.path());
    }
    return files;
}

// --- An output over a players' file ------------------------------------------------

// No display: a windowed run that got past the checks would fail to open
// its window, with another message.
constexpr const char* kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 HB_NO_MESSAGE_BOX=1";

struct ClashCase {
    const char* name;
    const char* args;  // RECORD stands for the record's replay's file name
    const char* says;
    bool windowed = false;
    bool noTable = false;  // the records folder is empty
};

void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class OutputOverAPlayersFile : public ::testing::TestWithParam<ClashCase> {};

TEST_P(OutputOverAPlayersFile, IsRefusedBeforeAnythingRuns) {
    const ClashCase& c = GetParam();
    const fs::path dir = workDir("playerfiles_clash_", c.name);
    oneRecord(dir);
    // Two tables kept aside in one second, and a link to the second.
    std::ofstream(dir / "rec/records.txt.unreadable-20261218-193005") << "my old notes\n";
    std::ofstream(dir / "rec/records.txt.unreadable-20261218-193005-2") << "older notes\n";
    fs::create_symlink("rec/records.txt.unreadable-20261218-193005-2", dir / "aside-link");
    // The same records in the windowed game's default folder.
    fs::create_directories(dir / "data");
    fs::copy(dir / "rec", dir / "data/highway-borvale");
    if (c.noTable) {
        fs::remove_all(dir / "rec");
        fs::create_directories(dir / "rec");
    }
    fs::create_symlink("rec/records.txt", dir / "table-link");
    fs::create_directories(dir / "config/highway-borvale");
    std::ofstream(dir / "config/highway-borvale/controls.conf") << "up = W\n";
    std::string replay;
    for (const auto& e : fs::directory_iterator(dir / "data/highway-borvale"))
        if (e.path().extension() == ".replay") replay = e.path().filename().string();
    ASSERT_FALSE(replay.empty());
    std::string args = c.args;
    if (const size_t at = args.find("RECORD"); at != std::string::npos) args.replace(at, 6, replay);
    const auto before = snapshot(dir / "rec");
    const auto defaultBefore = snapshot(dir / "data/highway-borvale");

    const std::string env = std::string(c.windowed ? kNoDisplay : "") + " XDG_DATA_HOME='" + (dir / "data").string() +
                            "' XDG_CONFIG_HOME='" + (dir / "config").string() + "'";
    const ProgramRun r = runProgram(dir, env, args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("highway-borvale: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir / "rec"), before);
    EXPECT_EQ(snapshot(dir / "data/highway-borvale"), defaultBefore);
    EXPECT_EQ(readAll(dir / "config/highway-borvale/controls.conf"), "up = W\n");
    EXPECT_FALSE(fs::exists(dir / "rec/records.txt") && c.noTable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOverAPlayersFile,
    ::testing::Values(
        ClashCase{"TraceOverTheTable", "--headless --replay over.replay --records rec --trace rec/records.txt",
                  "rec/records.txt: --trace would overwrite the records table"},
        ClashCase{"TraceOverATableToCome", "--headless --replay over.replay --records rec --trace rec/records.txt",
                  "--trace would overwrite the records table", false, true},
        ClashCase{"ScreenshotOverARecordsReplay", "--headless --replay over.replay --records rec --screenshot rec/RECORD",
                  "--screenshot would overwrite the replay of record 1"},
        ClashCase{"TraceOverTheLock", "--headless --replay over.replay --records rec --trace rec/records.lock",
                  "--trace would overwrite the records' lock"},
        ClashCase{"ThroughALink", "--headless --replay over.replay --records rec --trace table-link",
                  "table-link: --trace would overwrite the records table"},
        ClashCase{"TraceOverATableKeptAside",
                  "--headless --replay over.replay --records rec --trace rec/records.txt.unreadable-20261218-193005",
                  "rec/records.txt.unreadable-20261218-193005: --trace would overwrite a records table kept aside"},
        ClashCase{"ScreenshotOverTheSecondTableKeptAside",
                  "--headless --replay over.replay --records rec --screenshot rec/records.txt.unreadable-20261218-193005-2",
                  "--screenshot would overwrite a records table kept aside"},
        ClashCase{"ATableKeptAsideThroughALink", "--headless --replay over.replay --records rec --trace aside-link",
                  "aside-link: --trace would overwrite a records table kept aside"},
        ClashCase{"ATableKeptAsideInTheDefaultFolderOfAWindow",
                  "--record data/highway-borvale/records.txt.unreadable-20261218-193005",
                  "--record would overwrite a records table kept aside", true},
        ClashCase{"SpelledAnotherWay", "--headless --replay over.replay --records ./rec --trace rec/../rec//records.txt",
                  "--trace would overwrite the records table"},
        ClashCase{"RecordingOverTheTable", "--records rec --record rec/records.txt", "--record would overwrite the records table",
                  true},
        ClashCase{"TheDefaultFolderOfAWindow", "--record data/highway-borvale/RECORD", "--record would overwrite the replay of record 1",
                  true},
        ClashCase{"TheControlsOfAWindow", "--record config/highway-borvale/controls.conf",
                  "--record would overwrite the controls file", true},
        ClashCase{"WatchingARecord", "--watch 1 --records rec --trace rec/records.txt", "--trace would overwrite the records table",
                  true},
        ClashCase{"TheWatchedReplay", "--watch 1 --records rec --record rec/RECORD", "would overwrite the replay", true}),
    [](const ::testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.name); });

// What is not one of the players' files is written as ever: beside the
// table, or the default folder's table when the run keeps no records.
TEST(OutputBesideThePlayersFiles, IsWritten) {
    const fs::path dir = workDir("playerfiles_clash_", "beside");
    oneRecord(dir);
    fs::create_directories(dir / "data/highway-borvale");
    const std::string env = " XDG_DATA_HOME='" + (dir / "data").string() + "'";
    ProgramRun r = runProgram(dir, env, "--headless --replay over.replay --records rec --trace rec/trace.jsonl");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "rec/trace.jsonl"));
    r = runProgram(dir, env, "--headless --replay over.replay --trace data/highway-borvale/records.txt");
    EXPECT_EQ(r.status, 0) << r.err;
}

// --- A replay the run reads is never removed ------------------------------------------

// A game of the first phase played through, then walked into the traffic
// until it ends: 1594 points in phase 2.
std::string scoringReplay() {
    std::string r = readAll(HB_SOURCE_DIR "/web/phase2.replay");
    for (int i = 0; i < 20; ++i) r += "130 U\n130 D\n";
    return r;
}

TEST(InputReplay, StaysWhenTheGameItPlaysPushesItsRecordOff) {
    const fs::path dir = workDir("playerfiles_", "input_replay");
    fs::create_directories(dir / "rec");
    std::string table = "# highway-borvale records 1\n";
    for (int i = 1; i <= 10; ++i) {
        const std::string name = "r" + std::to_string(i) + ".replay";
        table += " " + std::to_string(i) + ". " + std::to_string(i == 10 ? 5 : 10000 - i) +
                 " points phase 1 2026-12-18 10:00:00 - " + name + "\n";
        std::ofstream(dir / "rec" / name) << (i == 10 ? scoringReplay() : gameOverReplay());
    }
    std::ofstream(dir / "rec/records.txt") << table;
    const ProgramRun r = runProgram(dir, "", "--headless --replay rec/r10.replay --records rec");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = readAll(dir / "rec/records.txt");
    EXPECT_EQ(after.find("r10.replay"), std::string::npos) << after;
    EXPECT_NE(after.find(" 1594 points"), std::string::npos) << after;
    EXPECT_EQ(readAll(dir / "rec/r10.replay"), scoringReplay()) << "the replay the run played was removed";
}

// --- Tables kept aside ------------------------------------------------------------------

// Two games in a row (most often in the same second) each find a table
// that is not one: both are kept, each under a name of its own.
TEST(KeptAside, TwoTablesInARowAreBothKept) {
    const fs::path dir = workDir("playerfiles_", "aside_twice");
    std::ofstream(dir / "over.replay") << gameOverReplay();
    fs::create_directories(dir / "rec");
    for (const char* notes : {"my first notes\n", "my second notes\n"}) {
        std::ofstream(dir / "rec/records.txt", std::ios::trunc) << notes;
        const ProgramRun r = runProgram(dir, "", "--headless --replay over.replay --records rec");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("it was kept as"), std::string::npos) << r.err;
    }
    std::vector<std::string> kept;
    for (const auto& [name, bytes] : snapshot(dir / "rec"))
        if (name.rfind("records.txt.unreadable-", 0) == 0) kept.push_back(bytes);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"my first notes\n", "my second notes\n"}));
}

// --- A game that cannot be kept ----------------------------------------------------

// A game among the best that a failing store cannot keep says so over
// its end, with the reason, until the title; one that would not have
// entered says nothing; either way the run knows a game was not kept.
TEST(RecordNotKept, TheCardSaysWhyUntilTheTitleAndTheRunKnowsIt) {
    struct Case {
        const char* name;
        std::function<void(front::MemoryStorage&)> fail;
        front::StoreFailure shown;  // None: no card
        bool notKept = true;        // the store failed
    };
    std::string better = "# highway-borvale records 1\n";
    for (int i = 1; i <= 10; ++i) better += " " + std::to_string(i) + ". 90000 points phase 9 2026-12-18 10:00:00 - r.replay\n";
    const Case cases[] = {
        {"a full disk", [](front::MemoryStorage& m) { m.refuseWrites("no room", front::StoreFailure::Full); },
         front::StoreFailure::Full},
        {"a browser's storage refused", [](front::MemoryStorage& m) { m.refuseWrites("refused"); },
         front::StoreFailure::Refused},
        {"a lock that is a link", [](front::MemoryStorage& m) { m.refuseLock("a link", front::StoreFailure::LockIsLink); },
         front::StoreFailure::LockIsLink},
        {"a game below the ten best",
         [&better](front::MemoryStorage& m) {
             m.files()[front::kRecordsTable] = better;
             m.refuseWrites("no room", front::StoreFailure::Full);
         },
         front::StoreFailure::None, false},
        // A lock refused before the table could be read afresh: the table
        // as read without it says the game would not have entered.
        {"a game below the ten best, and no lock",
         [&better](front::MemoryStorage& m) {
             m.files()[front::kRecordsTable] = better;
             m.refuseLock("a link", front::StoreFailure::LockIsLink);
         },
         front::StoreFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        front::MemoryStorage records("records");
        c.fail(records);
        const front::MemoryStorage::Files before = records.files();
        replay::Replay replay;
        std::string error;
        ASSERT_TRUE(replay::parse(scoringReplay() + "300 -\n1 B\n1 -\n30 -\n", "scoring", replay, error)) << error;
        Session session;
        ASSERT_TRUE(session.prepare(Options{}, SessionData{replay}, error)) << error;
        BoundedHost host;
        front::AssemblySetup setup;
        setup.stores = front::PlayerStores{&records, nullptr};
        front::Assembly assembly(session, host, front::HostKind::Page, std::move(setup));
        front::Players& players = assembly.players();
        run::Runner& runner = front::AssemblyProbe::runner(assembly);
        int kept = 0;
        players.onRecordKept([&kept] { ++kept; });
        run::LastGame game;
        assembly.listen(&game);
        assembly.start();
        bool told = false, title = false;
        while (const auto due = runner.nextDue()) {
            ASSERT_LT(runner.intervals(), BoundedHost::kTurns) << "the replay does not end";
            runner.advance(*due);
            const front::OverlayState s = players.shows(0);
            EXPECT_EQ(s.recordPlace, 0u);
            const bool ended = game.ended;
            if (ended && runner.view().onTitle()) {
                title = true;
                EXPECT_EQ(s.recordLost, front::StoreFailure::None) << "the card is still up on the title";
                break;
            }
            if (ended) {
                told = told || s.recordLost != front::StoreFailure::None;
                EXPECT_EQ(s.recordLost, c.shown);
            }
        }
        EXPECT_TRUE(game.ended && title);
        EXPECT_GT(game.last.score, 0u);
        EXPECT_EQ(told, c.shown != front::StoreFailure::None);
        EXPECT_EQ(players.recordNotKept(), c.notKept);
        EXPECT_EQ(kept, 0);
        EXPECT_EQ(records.files(), before);
    }
}

// A headless run whose game cannot be kept in the records ends with a
// failure, saying why; and a records folder that is a file is never read
// as an empty table.
TEST(RecordNotKept, AHeadlessRunFailsAndAFolderThatIsAFileIsNoEmptyTable) {
    const fs::path dir = workDir("playerfiles_", "folder_is_a_file");
    std::ofstream(dir / "game.replay") << scoringReplay();
    std::ofstream(dir / "recfile") << "a file\n";
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--headless --replay game.replay --records recfile", "the record could not be kept: recfile: the records folder is a file, not a folder"},
        {"--scores --records recfile", "recfile/records.txt: cannot be read: the records folder recfile is a file, not a folder"},
        {"--verify --records recfile", "the records folder recfile is a file, not a folder"},
        {"--share 1 --page https://example.org/borvale/ --records recfile", "the records folder recfile is a file, not a folder"},
        {"--watch 1 --records recfile", "the records folder recfile is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = runProgram(dir, kNoDisplay, c.args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("No records yet"), std::string::npos) << r.out;
        EXPECT_EQ(readAll(dir / "recfile"), "a file\n");
    }
}

// On a full disk (a small one of the run's own, where the system lets a
// test mount one), a game that ends finds the table with a bad line: the
// run fails and says why, and the table stays where it was, whole, with
// nothing kept aside and nothing left beside it.
TEST(RecordNotKept, AFullDiskLeavesADamagedTableWhole) {
    const fs::path dir = workDir("playerfiles_", "full_disk");
    std::ofstream(dir / "game.replay") << scoringReplay();
    const std::string table = "# highway-borvale records 1\n"
                              " 1. 90000 points phase 9 2026-12-18 10:00:00 - 20261218-100000-90000.replay\n"
                              "my own notes\n";
    std::ofstream(dir / "table.txt") << table;
    fs::create_directories(dir / "rec");
    const std::string script = "mount -t tmpfs -o size=64k tmpfs rec || exit 0; cp table.txt rec/records.txt; "
                               "echo replay > rec/20261218-100000-90000.replay; cat /dev/zero > rec/filler 2>/dev/null; "
                               "timeout 60 '" HB_GAME_EXE "' --headless --replay game.replay --records rec > out.txt 2> err.txt; "
                               "echo \\$? > status; cp rec/records.txt after.txt; rm rec/filler; ls -A rec > names.txt";
    const std::string cmd = "cd '" + dir.string() + "' && unshare --mount --propagation private sh -c \"" + script +
                            "\" > /dev/null 2>&1";
    std::system(cmd.c_str());
    if (!fs::exists(dir / "status")) GTEST_SKIP() << "no disk of its own can be mounted here (it takes the right to mount)";
    const std::string err = readAll(dir / "err.txt");
    EXPECT_EQ(readAll(dir / "status"), "1\n") << err;
    EXPECT_NE(err.find("the record could not be kept: "), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_NE(err.find("the run ended, but a game of it is not in the records table"), std::string::npos) << err;
    EXPECT_EQ(readAll(dir / "after.txt"), table);
    EXPECT_EQ(readAll(dir / "names.txt"), "20261218-100000-90000.replay\nrecords.lock\nrecords.txt\n");
}

// --- --scores and --verify read the table and change nothing -------------------

struct ReadOnlyCase {
    const char* name;
    // Puts the table in `rec`, given the line of a sound record.
    std::function<void(const fs::path& rec, const std::string& sound)> make;
    int scores, verify;       // the statuses
    const char* verifySays;   // on standard output (the table's lines) or error (the table)
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadingOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadingOnly, ScoresAndVerifyChangeNothing) {
    const ReadOnlyCase& c = GetParam();
    const fs::path dir = workDir("playerfiles_read_", c.name);
    const std::string sound = oneRecord(dir);
    fs::remove(dir / "rec/records.txt");
    c.make(dir / "rec", sound);
    const auto before = snapshot(dir / "rec");

    const ProgramRun scores = runProgram(dir, "", "--scores --records rec");
    EXPECT_EQ(scores.status, c.scores) << scores.out << scores.err;
    EXPECT_EQ(snapshot(dir / "rec"), before) << "--scores changed the records folder";
    const ProgramRun verify = runProgram(dir, "", "--verify --records rec");
    EXPECT_EQ(verify.status, c.verify) << verify.out << verify.err;
    EXPECT_NE((verify.out + verify.err).find(c.verifySays), std::string::npos) << verify.out << verify.err;
    EXPECT_EQ(snapshot(dir / "rec"), before) << "--verify changed the records folder";
    if (c.scores == 0) {
        // The sound record is shown, whatever the lines around it.
        EXPECT_NE(scores.out.find(sound.substr(sound.find('.'))), std::string::npos) << scores.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingOnly,
    ::testing::Values(
        ReadOnlyCase{"Sound", [](const fs::path& rec, const std::string& s) { std::ofstream(rec / "records.txt") << s; }, 0, 0,
                     "1 records, 0 failing\n"},
        ReadOnlyCase{"AReplayOutsideTheFolder",
                     [](const fs::path& rec, const std::string& s) {
                         std::ofstream(rec / "records.txt")
                             << s << " 2.  0 points  phase 1  2026-12-18 10:00:00  -  ../../x.replay\n";
                     },
                     0, 1, "1 records, 0 failing; 1 line of the table is not a record"},
        ReadOnlyCase{"AnAbsoluteReplay",
                     [](const fs::path& rec, const std::string& s) {
                         std::ofstream(rec / "records.txt") << " 1.  0 points  phase 1  2026-12-18 10:00:00  -  /tmp/x.replay\n" << s;
                     },
                     0, 1, "records.txt line 1: its replay \"/tmp/x.replay\" is not a file of the records folder"},
        ReadOnlyCase{"AHiddenReplay",
                     [](const fs::path& rec, const std::string& s) {
                         std::ofstream(rec / "records.txt") << s << " 2.  0 points  phase 1  2026-12-18 10:00:00  -  .x.replay\n";
                     },
                     0, 1, "FAILS: "},
        ReadOnlyCase{"ByteOrderMark",
                     [](const fs::path& rec, const std::string& s) {
                         std::ofstream(rec / "records.txt") << "\xEF\xBB\xBF# highway-borvale records 1\n" << s;
                     },
                     0, 0, "1 records, 0 failing\n"},
        ReadOnlyCase{"AFolder", [](const fs::path& rec, const std::string&) { fs::create_directory(rec / "records.txt"); }, 1, 1,
                     "records.txt: is a folder, not a file"},
        ReadOnlyCase{"ANamedPipe", [](const fs::path& rec, const std::string&) { ASSERT_EQ(::mkfifo((rec / "records.txt").c_str(), 0600), 0); },
                     1, 1, "records.txt: is a named pipe, not a file"},
        ReadOnlyCase{"ALinkToADevice",
                     [](const fs::path& rec, const std::string&) { fs::create_symlink("/dev/zero", rec / "records.txt"); }, 1, 1,
                     "records.txt: is a device, not a file"},
        ReadOnlyCase{"FarTooLarge",
                     [](const fs::path& rec, const std::string& s) { std::ofstream(rec / "records.txt") << s << std::string(70000, '#'); },
                     1, 1, "records.txt: is far too large for a records table"}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

// --- A bad file in a players' place -----------------------------------------------------

enum class Bad { Pipe, Folder, LinkToADevice, Oversized, ByteOrderMark, DanglingLockLink };

// Puts the bad thing at `path`, where a sound file would hold `good` and
// its reader takes at most `limit` bytes. The lock that is a link to
// nothing goes beside a sound file, and would make `outside.lock` one
// folder up.
void makeBad(Bad bad, const fs::path& path, const std::string& good, uintmax_t limit) {
    fs::remove_all(path);
    switch (bad) {
        case Bad::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Bad::Folder: fs::create_directory(path); break;
        case Bad::LinkToADevice: fs::create_symlink("/dev/zero", path); break;
        case Bad::Oversized:
            std::ofstream(path, std::ios::binary) << good;
            fs::resize_file(path, limit + 1);  // sparse: takes no room on the disk
            break;
        case Bad::ByteOrderMark: std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << good; break;
        case Bad::DanglingLockLink:
            std::ofstream(path, std::ios::binary) << good;
            fs::remove(path.parent_path() / "records.lock");
            fs::create_symlink("../outside.lock", path.parent_path() / "records.lock");
            break;
    }
}

const char* badName(Bad bad) {
    switch (bad) {
        case Bad::Pipe: return "Pipe";
        case Bad::Folder: return "Folder";
        case Bad::LinkToADevice: return "LinkToADevice";
        case Bad::Oversized: return "Oversized";
        case Bad::ByteOrderMark: return "ByteOrderMark";
        case Bad::DanglingLockLink: return "DanglingLockLink";
    }
    return "";
}

constexpr uintmax_t kTableLimit = 64 * 1024;
constexpr uintmax_t kReplayLimit = uintmax_t{32} << 20;

// The program's readers of the records and their replays.
enum class Reader { TableForScores, TableForAGame, ReplayForVerify, ReplayForWatch };

struct BadCase {
    Reader reader;
    Bad bad;
    int status;
    const char* says;              // on standard output or error
    const char* notSays = nullptr;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << static_cast<int>(c.reader) << " " << badName(c.bad); }

std::string badCaseName(const ::testing::TestParamInfo<BadCase>& info) {
    static const char* const kReaders[] = {"TableForScores", "TableForAGame", "ReplayForVerify", "ReplayForWatch"};
    return std::string(kReaders[static_cast<int>(info.param.reader)]) + "_" + badName(info.param.bad);
}

class BadFileInThePlace : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFileInThePlace, IsReadRefusedOrKeptAsideWithoutWaiting) {
    const BadCase& c = GetParam();
    const fs::path dir = workDir("playerfiles_bad_", badCaseName({c, 0}));
    oneRecord(dir);
    const bool ofTheTable = c.reader == Reader::TableForScores || c.reader == Reader::TableForAGame;
    fs::path place = dir / "rec/records.txt";
    if (!ofTheTable || c.bad == Bad::DanglingLockLink)
        for (const auto& e : fs::directory_iterator(dir / "rec"))
            if (e.path().extension() == ".replay" && !ofTheTable) place = e.path();
    const std::string good = readAll(place);
    makeBad(c.bad, place, good, ofTheTable ? kTableLimit : kReplayLimit);
    static const char* const kArgs[] = {"--scores --records rec", "--headless --replay over.replay --records rec",
                                        "--verify --records rec", "--watch 1 --records rec"};
    const ProgramRun r = runProgram(dir, c.reader == Reader::ReplayForWatch ? kNoDisplay : "", kArgs[static_cast<int>(c.reader)]);
    EXPECT_EQ(r.status, c.status) << "124: it waited; " << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    if (c.notSays != nullptr) {
        EXPECT_EQ((r.out + r.err).find(c.notSays), std::string::npos) << r.out << r.err;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "outside.lock"))) << "the lock was taken through a link";
    if (c.reader == Reader::TableForAGame) {
        // The game's record is in a sound table now.
        EXPECT_NE(readAll(dir / "rec/records.txt").find(" 1.        408 points"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFileInThePlace,
    ::testing::Values(
        // --scores reads the table and changes nothing.
        BadCase{Reader::TableForScores, Bad::Pipe, 1, "rec/records.txt: is a named pipe, not a file"},
        BadCase{Reader::TableForScores, Bad::Folder, 1, "rec/records.txt: is a folder, not a file"},
        BadCase{Reader::TableForScores, Bad::LinkToADevice, 1, "rec/records.txt: is a device, not a file"},
        BadCase{Reader::TableForScores, Bad::Oversized, 1, "rec/records.txt: is far too large for a records table"},
        BadCase{Reader::TableForScores, Bad::ByteOrderMark, 0, " 1.        408 points", "highway-borvale:"},
        BadCase{Reader::TableForScores, Bad::DanglingLockLink, 0, " 1.        408 points"},
        // A game that ends takes the lock, then reads the table afresh.
        BadCase{Reader::TableForAGame, Bad::Pipe, 0, "rec/records.txt is a named pipe, not a file; it was kept as"},
        BadCase{Reader::TableForAGame, Bad::Folder, 0, "rec/records.txt is a folder, not a file; it was kept as"},
        BadCase{Reader::TableForAGame, Bad::LinkToADevice, 0, "rec/records.txt is a device, not a file; it was kept as"},
        BadCase{Reader::TableForAGame, Bad::Oversized, 0, "rec/records.txt is far too large for a records table; it was kept as"},
        BadCase{Reader::TableForAGame, Bad::ByteOrderMark, 0, "", "kept as"},
        // The game's record cannot be kept then: a failure of the run.
        BadCase{Reader::TableForAGame, Bad::DanglingLockLink, 1,
                "rec/records.lock: the records folder cannot be locked: it is a link, and the lock is never taken through one"},
        // A record's replay is read whole within its limit, never as a stream.
        BadCase{Reader::ReplayForVerify, Bad::Pipe, 1, ".replay: the record's replay is a named pipe, not a file"},
        BadCase{Reader::ReplayForVerify, Bad::Folder, 1, "the record's replay is a folder, not a file"},
        BadCase{Reader::ReplayForVerify, Bad::LinkToADevice, 1, "the record's replay is a device, not a file"},
        BadCase{Reader::ReplayForVerify, Bad::Oversized, 1, "the record's replay is larger than a replay may be (32 MiB)"},
        BadCase{Reader::ReplayForVerify, Bad::ByteOrderMark, 0, ": verified\n"},
        BadCase{Reader::ReplayForWatch, Bad::Pipe, 1, ".replay: the record's replay is a named pipe, not a file"},
        BadCase{Reader::ReplayForWatch, Bad::Folder, 1, "the record's replay is a folder, not a file"},
        BadCase{Reader::ReplayForWatch, Bad::LinkToADevice, 1, "the record's replay is a device, not a file"},
        BadCase{Reader::ReplayForWatch, Bad::Oversized, 1, "the record's replay is larger than a replay may be (32 MiB)"},
        // Read, it goes on to the window, which there is no display for.
        BadCase{Reader::ReplayForWatch, Bad::ByteOrderMark, 1, "cannot open the game's window"}),
    badCaseName);

// The window's own readers: its settings (read at the start, written when M
// is pressed), its controls, and the records table it shows the best of.
enum class WindowReader { Settings, SettingsWritten, Controls, TableAtTheStart };

struct WindowCase {
    WindowReader reader;
    Bad bad;
    // What the reader gave, as one line: "muted", "not muted", "refused: WHY",
    // "written", "defaults: WHY", "keys: up = W", "kept aside", "as it was".
    const char* gives;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << static_cast<int>(c.reader) << " " << badName(c.bad); }

std::string windowCaseName(const ::testing::TestParamInfo<WindowCase>& info) {
    static const char* const kReaders[] = {"Settings", "SettingsWritten", "Controls", "TableAtTheStart"};
    return std::string(kReaders[static_cast<int>(info.param.reader)]) + "_" + badName(info.param.bad);
}

// Knows the keys the cases bind.
bool knowsKey(const std::string& name) { return name == "W" || name == "Up" || name == "K" || name == "Keypad 8"; }

std::string giveWindowReader(const WindowCase& c, const fs::path& dir) {
    switch (c.reader) {
        case WindowReader::Settings: {
            makeBad(c.bad, dir / "settings.conf", "mute = on\n", kTableLimit);
            return front::loadSettings((dir / "settings.conf").string()).muted ? "muted" : "not muted";
        }
        case WindowReader::SettingsWritten: {
            makeBad(c.bad, dir / "settings.conf", "mute = off\n", kTableLimit);
            std::string error;
            if (!front::saveSettings((dir / "settings.conf").string(), front::Settings{true}, error)) return "refused: " + error;
            return front::loadSettings((dir / "settings.conf").string()).muted ? "written" : "not written";
        }
        case WindowReader::Controls: {
            makeBad(c.bad, dir / "controls.conf", "up = W\n", kTableLimit);
            const front::ControlsFile f = front::readControlsFile((dir / "controls.conf").string(), knowsKey);
            if (!f.messages.empty()) return "defaults: " + f.messages.front();
            std::string keys;
            for (const std::string& k : f.controls.keys(front::Action::Up)) keys += (keys.empty() ? "" : ", ") + k;
            return "keys: up = " + keys;
        }
        case WindowReader::TableAtTheStart: {
            fs::create_directories(dir / "rec");
            // A sound table needs no lock; one with a bad line is put right under it.
            const std::string table = std::string(" 1. 5 points phase 1 2026-12-18 10:00:00 - a.replay\n") +
                                      (c.bad == Bad::DanglingLockLink ? "not a record\n" : "");
            makeBad(c.bad, dir / "rec/records.txt", table, kTableLimit);
            const std::string before = fs::is_regular_file(dir / "rec/records.txt") ? readAll(dir / "rec/records.txt") : "";
            Options o;
            o.recordsDir = (dir / "rec").string();
            // A window's run reads its table as it is built.
            Session session;
            std::string error;
            if (!session.prepare(o, error)) return "no session: " + error;
            run::HeadlessHost host;
            const front::Assembly window(session, host, front::HostKind::Window);
            for (const auto& e : fs::directory_iterator(dir / "rec"))
                if (e.path().filename().string().rfind("records.txt.unreadable-", 0) == 0) return "kept aside";
            if (fs::exists(fs::symlink_status(dir / "outside.lock"))) return "locked through the link";
            return readAll(dir / "rec/records.txt") == before ? "as it was" : "changed";
        }
    }
    return "";
}

class BadFileOfTheWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(BadFileOfTheWindow, IsReadOrRefusedWithoutWaiting) {
    const WindowCase& c = GetParam();
    const fs::path dir = workDir("playerfiles_window_", windowCaseName({c, 0}));
    const std::string gives = giveWindowReader(c, dir);
    EXPECT_EQ(gives.substr(0, std::string(c.gives).size()), c.gives) << gives;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFileOfTheWindow,
    ::testing::Values(
        WindowCase{WindowReader::Settings, Bad::Pipe, "not muted"},
        WindowCase{WindowReader::Settings, Bad::Folder, "not muted"},
        WindowCase{WindowReader::Settings, Bad::LinkToADevice, "not muted"},
        WindowCase{WindowReader::Settings, Bad::Oversized, "not muted"},
        WindowCase{WindowReader::Settings, Bad::ByteOrderMark, "muted"},
        // M writes the settings whole: never into a pipe or a device.
        WindowCase{WindowReader::SettingsWritten, Bad::Pipe, "refused: "},
        WindowCase{WindowReader::SettingsWritten, Bad::Folder, "refused: "},
        WindowCase{WindowReader::SettingsWritten, Bad::LinkToADevice, "refused: "},
        WindowCase{WindowReader::SettingsWritten, Bad::Oversized, "written"},
        WindowCase{WindowReader::SettingsWritten, Bad::ByteOrderMark, "written"},
        WindowCase{WindowReader::Controls, Bad::Pipe, "defaults: "},
        WindowCase{WindowReader::Controls, Bad::Folder, "defaults: "},
        WindowCase{WindowReader::Controls, Bad::LinkToADevice, "defaults: "},
        WindowCase{WindowReader::Controls, Bad::Oversized, "defaults: "},
        WindowCase{WindowReader::Controls, Bad::ByteOrderMark, "keys: up = W"},
        WindowCase{WindowReader::TableAtTheStart, Bad::Pipe, "kept aside"},
        WindowCase{WindowReader::TableAtTheStart, Bad::Folder, "kept aside"},
        WindowCase{WindowReader::TableAtTheStart, Bad::LinkToADevice, "kept aside"},
        WindowCase{WindowReader::TableAtTheStart, Bad::Oversized, "kept aside"},
        WindowCase{WindowReader::TableAtTheStart, Bad::ByteOrderMark, "as it was"},
        WindowCase{WindowReader::TableAtTheStart, Bad::DanglingLockLink, "as it was"}),
    windowCaseName);

}  // namespace
}  // namespace hb::test
