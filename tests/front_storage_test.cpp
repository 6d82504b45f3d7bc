// The players' files over a store: what every store promises (reading
// whole and within a limit, writing whole, removing, plain names only,
// moving aside under a name that never replaces an earlier file, the
// lock), the folder's and the memory's alike; the records table kept the
// same in either (the same games give the same table and the same
// replays); the tie rule through the store; a table that cannot be read
// kept aside, twice in one second; old records handed over; a store that
// refuses writes; and the settings over a store and by path.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "front/FolderStorage.h"
#include "front/MemoryStorage.h"
#include "front/Records.h"
#include "front/Settings.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using front::ReadStatus;
using front::Record;
using front::RecordStore;
using front::Storage;

// A fixed moment, so that the names a store gives can be told in advance.
constexpr std::time_t kNoon = 1797595200;  // 2026-12-18, about noon

// Formats the moment in the machine's local time zone, so an expected name or date agrees with the
// store's in whatever zone the tests run. The longer of the two formats used makes 19 characters,
// which fits in the 32-byte buffer; a longer format must keep within it, because strftime leaves
// the contents undefined when they do not fit.
std::string localText(std::time_t t, const char* format) {
    std::tm tm {};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}
// The form used in file names. With the zone at UTC, kNoon gives 20261218-120000.
std::string stampAt(std::time_t t) { return localText(t, "%Y%m%d-%H%M%S"); }
// The form used in a record's line of the table. With the zone at UTC, kNoon gives 2026-12-18
// 12:00:00.
std::string whenAt(std::time_t t) { return localText(t, "%Y-%m-%d %H:%M:%S"); }

// Reduces a table to its scores in table order, so one comparison checks both which records were
// kept and how they are sorted.
std::vector<uint32_t> scores(const std::vector<Record>& records) {
    std::vector<uint32_t> out;
    for (const Record& r : records) out.push_back(r.score);
    return out;
}

// Makes a replay text that differs only by its seed, so a test that reads a replay back can tell
// which game it belongs to. Seed 3, for example, gives a second line of "seed 3".
std::string replayOf(uint32_t seed) { return "highway-replay 1\nseed " + std::to_string(seed) + "\n1 -\n"; }

// The two stores every case runs on: a folder on disk (as the desktop's)
// and memory (the page's stands on the same code).
struct StoreKind {
    const char* name;
    // Builds a new store for one test. The directory is the test's own; the memory kind has no use
    // for it and ignores it.
    std::function<std::unique_ptr<Storage>(const fs::path& dir)> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StoreKind. Without it a failing case would be described by the raw bytes of the struct.
void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

// Adding an entry here runs every EveryStore test on one more store. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
const StoreKind kStoreKinds[] = {
    {"Folder",
     [](const fs::path& dir) {
         // The store's folder lies one level below the test's directory. A name such as
         // "../outside.txt" that got through would therefore land in dir_, where a test can look
         // for it.
         return std::make_unique<front::FolderStorage>((dir / "store").string(), "the records folder", "records.lock");
     }},
    {"Memory", [](const fs::path&) { return std::make_unique<front::MemoryStorage>("memory"); }},
};

class EveryStore : public ::testing::TestWithParam<StoreKind> {
protected:
    // Runs before each test and gives it a directory and a store of its own, so no test sees files
    // another has written.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->name());
        // The name of a parameterised test holds a slash before the parameter's name, as in
        // TheLockCanBeTaken/Folder. Left as it is, it would be taken as a path of two levels; here
        // it becomes TheLockCanBeTaken_Folder.
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = workDir("storage_", name);
        store_ = GetParam().make(dir_);
    }
    Storage& store() { return *store_; }

    // Returns the status alone and drops the error text, for tests where a failure is the expected
    // result. The default limit is 1 MiB, well above the largest file written here, so only a test
    // that passes its own limit meets it.
    ReadStatus read(const std::string& name, std::string& text, size_t limit = 1 << 20) {
        std::string error;
        return store().read(name, limit, text, error);
    }
    // Reports the store's own error when a write fails and also returns the result, so that a
    // caller can stop with ASSERT_TRUE when later steps depend on the file.
    bool write(const std::string& name, const std::string& bytes) {
        std::string error;
        const bool ok = store().write(name, bytes, "the file", error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Uses EXPECT because ASSERT can only be used in a function that returns void. After a failed
    // read the test goes on with whatever text came back, and the failure is already recorded
    // under the file's name.
    std::string contents(const std::string& name) {
        std::string text;
        EXPECT_EQ(read(name, text), ReadStatus::Read) << name;
        return text;
    }

    fs::path dir_;
    std::unique_ptr<Storage> store_;
};

// Runs each EveryStore test once for each kind. The function at the end names the runs after the
// kind, so a failure says Folder or Memory rather than 0 or 1.
INSTANTIATE_TEST_SUITE_P(Stores, EveryStore, ::testing::ValuesIn(kStoreKinds),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });

// --- What every store promises ------------------------------------------------

TEST_P(EveryStore, ReadsWritesAndRemovesFilesWhole) {
    // The string starts with text in it, so the check for an empty one proves that a read which
    // finds no file clears what the caller passed.
    std::string text = "left over";
    EXPECT_EQ(read("a.txt", text), ReadStatus::Missing);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(store().exists("a.txt"));

    // Any bytes, a NUL among them, come back as they went in.
    const std::string bytes = std::string("one\0two\r\n\xff\x80", 11);
    // The string was built with an explicit length of 11, because a constructor that takes only
    // the pointer would stop at the NUL and leave three bytes. The CR LF pair would show a store
    // that translates line ends, and the last two bytes are not valid UTF-8.
    ASSERT_TRUE(write("a.txt", bytes));
    EXPECT_TRUE(store().exists("a.txt"));
    EXPECT_EQ(contents("a.txt"), bytes);
    // Seven bytes go over eleven. If a write did not replace the whole file, the old tail would
    // still follow the new text.
    ASSERT_TRUE(write("a.txt", "shorter"));
    EXPECT_EQ(contents("a.txt"), "shorter");
    // An empty file is not a missing one: it exists, and reading it succeeds with no bytes.
    ASSERT_TRUE(write("empty.txt", ""));
    EXPECT_TRUE(store().exists("empty.txt"));
    EXPECT_EQ(contents("empty.txt"), "");

    EXPECT_TRUE(store().remove("a.txt"));
    EXPECT_FALSE(store().exists("a.txt"));
    // The text still holds nothing of the removed file's bytes to fall back on: the status must be
    // Missing again, exactly as before the first write.
    EXPECT_EQ(read("a.txt", text), ReadStatus::Missing);
    EXPECT_TRUE(store().remove("a.txt")) << "a missing file is no error";
}

TEST_P(EveryStore, AFileLargerThanTheLimitIsNotRead) {
    // The limit is inclusive. A file of 100 bytes is read at a limit of 100 and refused at 99, and
    // the refusal leaves the text empty instead of handing over the first 99 bytes.
    ASSERT_TRUE(write("big.txt", std::string(100, 'x')));
    std::string text;
    EXPECT_EQ(read("big.txt", text, 100), ReadStatus::Read);
    EXPECT_EQ(text.size(), 100u);
    EXPECT_EQ(read("big.txt", text, 99), ReadStatus::TooLarge);
    EXPECT_EQ(text, "");
}

TEST_P(EveryStore, OnlyPlainNamesAreTaken) {
    // Covers the empty name, the two dot names, a way up, a subfolder, an absolute path and an
    // embedded NUL. The last needs its length of 8 given (three letters, the NUL, four letters),
    // or it would shrink to the plain name "nul".
    for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string("../outside.txt"),
                                    std::string("sub/file.txt"), std::string("/etc/passwd"), std::string("nul\0name", 8)}) {
        std::string text, error;
        EXPECT_EQ(store().read(name, 1000, text, error), ReadStatus::Refused) << name;
        EXPECT_FALSE(error.empty());
        error.clear();
        EXPECT_FALSE(store().write(name, "x", "the file", error)) << name;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(store().exists(name));
        EXPECT_FALSE(store().remove(name));
        // A bad source name must be refused even though the target name "aside" is a plain one.
        std::string keptAs, reason;
        EXPECT_FALSE(store().moveAside(name, "aside", keptAs, reason));
    }
    // This is where "../outside.txt" would have landed from the folder store, had the write above
    // gone through.
    EXPECT_FALSE(fs::exists(dir_ / "outside.txt"));
}

TEST_P(EveryStore, AFileMovedAsideNeverReplacesAnEarlierOne) {
    // The wanted name is taken from the start, so even the first file moved needs a suffix.
    // Suffixes count from 2, and each round finds one more name in use: aside-2, then aside-3,
    // then aside-4.
    ASSERT_TRUE(write("aside", "there before"));
    const char* contentsInTurn[] = {"first", "second", "third"};
    const char* namesInTurn[] = {"aside-2", "aside-3", "aside-4"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(write("table", contentsInTurn[i]));
        std::string keptAs, reason;
        ASSERT_TRUE(store().moveAside("table", "aside", keptAs, reason)) << reason;
        EXPECT_EQ(keptAs, namesInTurn[i]);
        // The file is moved and not copied, so its old name is free again for the next round.
        EXPECT_FALSE(store().exists("table"));
    }
    // Read only after all three moves, so that a later move which wrote over an earlier file would
    // be noticed.
    EXPECT_EQ(contents("aside"), "there before");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(contents(namesInTurn[i]), contentsInTurn[i]);

    std::string keptAs, reason;
    // The last round took the table away, so there is no source left. That is a failure with a
    // reason, unlike remove, which accepts a missing file.
    EXPECT_FALSE(store().moveAside("table", "aside", keptAs, reason)) << "there is nothing to move";
    EXPECT_FALSE(reason.empty());
}

TEST_P(EveryStore, TheLockCanBeTaken) {
    std::string error;
    // A null result means the lock was not obtained. The result is kept in a local so that the
    // lock object lives until the end of the test.
    const auto lock = store().lock(error);
    EXPECT_NE(lock, nullptr) << error;
}

// --- The records over a store ---------------------------------------------------

TEST_P(EveryStore, ATieGoesBelowTheOlderRecordOfItsScore) {
    RecordStore records(store());
    std::time_t now = kNoon;
    // The clock takes now by reference, so each step forward in the loop is the time the next add
    // sees.
    records.setClock([&] { return now; });
    std::string notice, error;
    const uint32_t games[] = {500, 900, 500, 500};
    const size_t places[] = {1, 1, 3, 4};
    // The first 500 takes place 1; 900 goes above it; the next 500 goes below the first, at 3; the
    // last goes below both, at 4. Each game is a minute later than the one before, so the times
    // can tell the equal scores apart.
    for (size_t i = 0; i < 4; ++i) {
        now += 60;
        Record r;
        r.score = games[i];
        size_t place = 0;
        ASSERT_TRUE(records.add(r, replayOf(static_cast<uint32_t>(i)), place, notice, error)) << error;
        EXPECT_EQ(place, places[i]) << "game " << i;
    }
    std::vector<Record> table;
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    ASSERT_EQ(scores(table), (std::vector<uint32_t>{900, 500, 500, 500}));
    // The three scores of 500 were the first, third and fourth games, hence 60, 180 and 240
    // seconds after kNoon.
    EXPECT_EQ(table[1].when, whenAt(kNoon + 60));
    EXPECT_EQ(table[2].when, whenAt(kNoon + 180));
    EXPECT_EQ(table[3].when, whenAt(kNoon + 240));
    std::string replay;
    // The last line of the table is the fourth game, whose replay was made from seed 3. This shows
    // that a record still leads to its own replay after the sorting.
    ASSERT_TRUE(records.readReplay(table[3], replay, error)) << error;
    EXPECT_EQ(replay, replayOf(3));
}

TEST_P(EveryStore, TwoUnreadableTablesInOneSecondAreBothKeptAside) {
    RecordStore records(store());
    // The clock stands still, so both tables would be kept under the same name. Only the suffix
    // can keep the second from replacing the first.
    records.setClock([] { return kNoon; });
    const std::string aside = std::string("records.txt.unreadable-") + stampAt(kNoon);
    const char* notes[] = {"my own notes\n", "other notes\n"};
    const std::string keptAs[] = {aside, aside + "-2"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(write("records.txt", notes[i]));
        std::vector<Record> table;
        std::string notice, error;
        // An unreadable table is no failure of the load: it returns true with an empty table, and
        // what happened is told in the notice. The error is left for cases where the load cannot
        // go on.
        ASSERT_TRUE(records.load(table, notice, error)) << error;
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(notice, store().path("records.txt") +
                              " line 1: not a record (\"N. SCORE points phase P DATE TIME MARKS REPLAY\"); it was kept as " +
                              store().path(keptAs[i]) + " and a new table starts");
        EXPECT_FALSE(store().exists("records.txt"));
    }
    // Both files are read after the second round, so this also shows that the first was not
    // written over.
    EXPECT_EQ(contents(keptAs[0]), notes[0]);
    EXPECT_EQ(contents(keptAs[1]), notes[1]);
}

TEST_P(EveryStore, ATableFarTooLargeIsKeptAsideWhole) {
    // This makes 70 * 1024 + 1 = 71681 bytes, all of one line that starts with the mark of the
    // table's own heading line. The notice checked below must therefore speak of the size and not
    // of a bad line.
    const std::string huge = std::string(70 * 1024, '#') + "\n";
    ASSERT_TRUE(write("records.txt", huge));
    RecordStore records(store());
    records.setClock([] { return kNoon; });
    std::vector<Record> table;
    std::string notice, error;
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    EXPECT_NE(notice.find("is far too large for a records table"), std::string::npos) << notice;
    EXPECT_EQ(contents(std::string("records.txt.unreadable-") + stampAt(kNoon)), huge);
}

// A table with lines that are not records: the whole file is kept aside
// and the sound records are the table again.
TEST_P(EveryStore, ABadLineCostsNoSoundRecord) {
    const std::string text = "# highway-borvale records 1\n"
                             " 1.  900 points  phase   2  2026-12-18 10:00:00  -  a.replay\n"
                             " 2.  800 points  phase   2  2026-12-18 10:00:00  -  ../../outside.replay\n"
                             "my own notes\n"
                             " 3.  700 points  phase   1  2026-12-18 10:00:00  cheat  b.replay\n";
    ASSERT_TRUE(write("records.txt", text));
    ASSERT_TRUE(write("a.replay", replayOf(1)));
    ASSERT_TRUE(write("b.replay", replayOf(2)));
    RecordStore records(store());
    records.setClock([] { return kNoon; });

    // Read for --scores or --verify: the sound records, each bad line
    // named, and nothing changes.
    std::vector<Record> table;
    std::vector<std::string> problems;
    std::string notice, error;
    // Bad lines do not make readTable fail. It returns the records it could read and puts one
    // message for each other line into problems.
    ASSERT_TRUE(records.readTable(table, problems, error)) << error;
    EXPECT_EQ(scores(table), (std::vector<uint32_t>{900, 700}));
    ASSERT_EQ(problems.size(), 2u);
    // rfind with position 0 gives 0 only when the text begins with the given words, so the start
    // of the message is fixed while its ending is left free.
    EXPECT_EQ(problems[0].rfind(store().path("records.txt") + " line 3: its replay \"../../outside.replay\"", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind(store().path("records.txt") + " line 4: not a record", 0), 0u) << problems[1];
    // The file is compared byte for byte and the name for a kept copy is checked as well, because
    // a command that only shows or verifies the table must leave the store as it was.
    EXPECT_EQ(contents("records.txt"), text);
    const std::string aside = std::string("records.txt.unreadable-") + stampAt(kNoon);
    EXPECT_FALSE(store().exists(aside));

    // Loaded for a game: kept aside whole, and the table goes on.
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    EXPECT_EQ(scores(table), (std::vector<uint32_t>{900, 700}));
    // The notice quotes the first bad line in full and only counts the others, here 1 more. It
    // also says where the whole file was put and how many records were saved from it.
    EXPECT_EQ(notice, store().path("records.txt") + " line 3: its replay \"../../outside.replay\" is not a file of the records "
                                                    "folder (a plain name ending in .replay) (and 1 more line that is not a "
                                                    "record); it was kept as " +
                          store().path(aside) + " and the table goes on with its 2 sound records");
    EXPECT_EQ(contents(aside), text);
    // The load writes the table anew from the sound records, so the 700 points that stood third
    // are now second. The lines that were dropped live on only in the copy kept aside.
    EXPECT_EQ(contents("records.txt"), front::formatTable(table));
    // The cheat mark has to survive the rebuilding, or a damaged table would turn a marked record
    // into a plain one.
    EXPECT_TRUE(table[1].cheat);

    // Read again, it is a sound table, and a game enters it.
    ASSERT_TRUE(records.load(table, notice = "", error)) << error;
    // The assignment in the call above emptied the notice before passing it on, so the text of the
    // earlier load cannot be mistaken for a new one.
    EXPECT_TRUE(notice.empty()) << notice;
    Record r;
    r.score = 800;
    size_t place = 0;
    ASSERT_TRUE(records.add(r, replayOf(3), place, notice, error)) << error;
    // 800 points go between the 900 and the 700 that were saved. The 800 of the bad line is gone
    // and does not count as an older tie.
    EXPECT_EQ(place, 2u);
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    EXPECT_EQ(scores(table), (std::vector<uint32_t>{900, 800, 700}));
    EXPECT_EQ(contents("a.replay"), replayOf(1));
    EXPECT_EQ(contents("b.replay"), replayOf(2));
}

// A table that is not one at all, for --scores or --verify: an error, and
// nothing is moved.
TEST(ReadingTheTable, ATableThatCannotBeReadIsAnErrorAndStaysWhereItIs) {
    const fs::path dir = workDir("storage_", "read_only");
    // A folder under the table's name is something that exists but cannot be read as a file, which
    // makes the failure independent of the user's permissions.
    fs::create_directories(dir / "records.txt");
    RecordStore records(dir.string());
    std::vector<Record> table;
    std::vector<std::string> problems;
    std::string error;
    EXPECT_FALSE(records.readTable(table, problems, error));
    EXPECT_EQ(error, (dir / "records.txt").string() + ": is a folder, not a file");
    EXPECT_TRUE(fs::is_directory(dir / "records.txt"));
    size_t names = 0;
    // The name of an entry is never empty, so this adds one for each entry. A total of 1 means
    // that neither a kept copy nor a lock file was left behind.
    for (const auto& e : fs::directory_iterator(dir)) names += e.path().filename() != "";
    EXPECT_EQ(names, 1u) << "nothing was moved aside or made";
}

// A table edited by hand may give two records one replay: it goes only
// with the last record that names it.
TEST_P(EveryStore, AReplayTwoRecordsShareGoesWithTheLastOfThem) {
    // Ten records fill the table with 1000 down to 100 points. The ninth (200) and the tenth (100)
    // name the same replay, which the loop writes twice, the second text replacing the first.
    std::string text = "# highway-borvale records 1\n";
    for (int i = 1; i <= 10; ++i) {
        const std::string replay = i >= 9 ? "shared.replay" : "r" + std::to_string(i) + ".replay";
        text += " " + std::to_string(i) + ". " + std::to_string(1100 - 100 * i) + " points phase 1 2026-12-18 10:00:00 - " +
                replay + "\n";
        ASSERT_TRUE(write(replay, replayOf(static_cast<uint32_t>(i))));
    }
    ASSERT_TRUE(write("records.txt", text));
    RecordStore records(store());
    records.setClock([] { return kNoon; });
    std::string notice, error;
    size_t place = 0;
    Record r;
    r.score = 5000;
    // The table now has eleven records, so the one with 100 points falls off. Its replay must
    // stay, since the record with 200 points, now tenth, names it too.
    ASSERT_TRUE(records.add(r, replayOf(11), place, notice, error)) << error;
    EXPECT_EQ(place, 1u);
    EXPECT_TRUE(store().exists("shared.replay")) << "the ninth record still names it";
    r.score = 4000;
    // Now the record with 200 points falls off and takes the shared replay with it. The record
    // with 300 points is the new tenth, so r8.replay has to stay.
    ASSERT_TRUE(records.add(r, replayOf(12), place, notice, error)) << error;
    EXPECT_FALSE(store().exists("shared.replay")) << "no record names it any more";
    EXPECT_TRUE(store().exists("r8.replay"));
}

// The replay a run plays may be a record's own (--replay DIR/r10.replay):
// its record may fall off, but the file stays.
TEST(RecordStoreInputs, AReplayTheRunReadsIsNeverRemoved) {
    const fs::path dir = workDir("storage_", "inputs");
    const fs::path rec = dir / "rec";
    fs::create_directories(rec);
    std::string text = "# highway-borvale records 1\n";
    for (int i = 1; i <= 10; ++i) {
        text += " " + std::to_string(i) + ". " + std::to_string(1100 - 100 * i) + " points phase 1 2026-12-18 10:00:00 - r" +
                std::to_string(i) + ".replay\n";
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before the record store reads the folder.
        std::ofstream(rec / ("r" + std::to_string(i) + ".replay")) << replayOf(static_cast<uint32_t>(i));
    }
    std::ofstream(rec / "records.txt") << text;
    // The target of a relative link is resolved from the folder the link lies in, which is dir, so
    // it leads to dir/rec/r9.replay.
    fs::create_symlink("rec/r9.replay", dir / "link.replay");
    RecordStore records(rec.string());
    // The files to keep are given before any game is added, as it is an add that removes the
    // replays of records that fall off.
    records.setClock([] { return kNoon; });
    // The run's input under another spelling of its path, and through a link.
    records.keepFiles({(dir / "rec" / ".." / "rec" / "r10.replay").string(), (dir / "link.replay").string()});
    std::string notice, error;
    size_t place = 0;
    Record r;
    r.score = 5000;
    // Each add pushes out the lowest record: 100 points (r10), then 200 (r9), then 300 (r8). Of
    // the old ones r1 to r7 stay, so the table ends at 400.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(records.add(r, replayOf(20), place, notice, error)) << error;
    std::vector<Record> table;
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    EXPECT_EQ(table.back().score, 400u) << "r8, r9 and r10 fell off";
    // Neither path matches the text of the record's own path, so these two files survive only if
    // the store finds out which file a path leads to.
    EXPECT_EQ(readAll(rec / "r10.replay"), replayOf(10));
    EXPECT_EQ(readAll(rec / "r9.replay"), replayOf(9));
    EXPECT_FALSE(fs::exists(rec / "r8.replay")) << "a replay the run does not read goes with its record";
}

// A clock the table cannot date by keeps no record, and never makes a
// table the next reading would refuse.
TEST_P(EveryStore, AClockOutsideTheTablesYearsKeepsNoRecord) {
    // The clocks below stand 30 days to either side of a limit. No time zone's offset comes near
    // that, so the local year is the intended one wherever the tests run.
    constexpr std::time_t kDay = 86400;
    constexpr std::time_t kYear1000 = -30610224000;  // 1000-01-01 00:00:00 UTC
    constexpr std::time_t kYear10000 = 253402300800; // 10000-01-01 00:00:00 UTC
    struct Clock {
        std::time_t now;
        bool kept;
    };
    // The first clock falls in the year 999 and the second in 10000, one step outside each end.
    // The last two fall in 1000 and 9999 and are kept. For the largest time_t the year does not
    // fit in a tm, so there is no date to write at all.
    const Clock clocks[] = {{kYear1000 - 30 * kDay, false}, {kYear10000 + 30 * kDay, false},
                            {std::numeric_limits<std::time_t>::max(), false},  // no local time at all
                            {kYear1000 + 30 * kDay, true}, {kYear10000 - 30 * kDay, true}};
    RecordStore records(store());
    // The score falls by one with each clock, so each record that is kept goes below those before
    // it and its place is kept + 1: 1 for the fourth clock and 2 for the fifth.
    uint32_t score = 100;
    size_t kept = 0;
    for (const Clock& c : clocks) {
        records.setClock([&] { return c.now; });
        Record r;
        r.score = score--;
        // Starts at a value no case expects, so a place of 0 must have been written by the add and
        // not left over.
        size_t place = 7;
        std::string notice, error;
        // A game that cannot be dated is not an error: the add returns true, gives place 0 and
        // explains itself in the notice.
        ASSERT_TRUE(records.add(r, replayOf(r.score), place, notice, error)) << error;
        EXPECT_EQ(place, c.kept ? kept + 1 : 0u) << c.now;
        kept += c.kept;
        if (!c.kept) {
            EXPECT_EQ(notice, "the game of " + std::to_string(r.score) +
                                  " points is not kept: the clock's date is not one the records table can hold (a year from 1000 "
                                  "to 9999)");
        }
        // The table is always one a reading takes whole.
        std::vector<Record> table;
        // A fresh list for each reading, so any problem found belongs to the game just added.
        std::vector<std::string> problems;
        ASSERT_TRUE(records.readTable(table, problems, error)) << error;
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(table.size(), kept);
    }
}

// --- Old records handed over ------------------------------------------------------

Record old(uint32_t score, const char* when, const char* file, bool cheat = false) {
    // Builds a record as an earlier store would hand it over, with its own time and replay name.
    // The phase is 2 in all of them, so two such records differ only in what a test passes.
    Record r;
    r.score = score;
    r.phase = 2;
    r.when = when;
    r.cheat = cheat;
    r.replay = file;
    return r;
}

TEST_P(EveryStore, OldRecordsAreHandedOverOnceWithTheirOwnTimes) {
    RecordStore records(store());
    records.setClock([] { return kNoon; });
    std::string notice, error;
    // A game played here before the old records came over: the older record
    // of the same score goes above it.
    Record fresh;
    // This game is dated kNoon, later than all the old records below, so among equal scores it
    // must end up last although it was the first to be added.
    fresh.score = 700;
    size_t place = 0;
    ASSERT_TRUE(records.add(fresh, replayOf(99), place, notice, error)) << error;

    const Record olds[] = {
        old(900, "2026-01-02 10:00:00", "20260102-100000-900.replay", true),
        old(700, "2026-01-03 11:00:00", "20260103-110000-700.replay"),
        old(700, "2026-01-01 09:00:00", "anything-else.replay"),
        // A file name that is no plain replay name gets one from its time.
        old(300, "2026-01-04 12:30:45", "../../escape.replay"),
    };
    // Among the 700s by time: the one of 2026-01-03 goes above today's
    // game, the one of 2026-01-01 above both.
    const size_t places[] = {1, 2, 2, 5};
    // The table grows as 900 and 700 (new), then the 700 of 3 January above the new one at 2, then
    // the 700 of 1 January above that, again at 2, and last the 300 at 5. The date decides between
    // equal scores, not the order of arrival.
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(records.importRecord(olds[i], replayOf(static_cast<uint32_t>(i)), place, notice, error)) << error;
        EXPECT_EQ(place, places[i]) << "old record " << i;
    }
    std::vector<Record> table;
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    ASSERT_EQ(scores(table), (std::vector<uint32_t>{900, 700, 700, 700, 300}));
    EXPECT_EQ(table[0].when, "2026-01-02 10:00:00");
    EXPECT_TRUE(table[0].cheat);
    EXPECT_EQ(table[0].replay, "20260102-100000-900.replay");
    // The name needs no date in it. A plain name ending in .replay that is still free is kept as
    // it came.
    EXPECT_EQ(table[1].replay, "anything-else.replay");
    EXPECT_EQ(table[2].replay, "20260103-110000-700.replay");
    EXPECT_EQ(table[3].when, whenAt(kNoon));
    // The name handed over was a path, so a new one is made from the record's time and score:
    // 2026-01-04 12:30:45 with 300 points gives 20260104-123045-300.
    EXPECT_EQ(table[4].replay, "20260104-123045-300.replay");
    EXPECT_FALSE(fs::exists(dir_ / "escape.replay"));
    const size_t at[] = {0, 2, 1, 4};  // where each old record stands
    // The second and third old records swapped places when they were sorted by time, hence the
    // indexes 2 and 1. Each must still lead to the replay that was handed over with it.
    for (size_t i = 0; i < 4; ++i) {
        std::string replay;
        ASSERT_TRUE(records.readReplay(table[at[i]], replay, error)) << error;
        EXPECT_EQ(replay, replayOf(static_cast<uint32_t>(i)));
    }

    // Handed over a second time (the page stopped before it could forget
    // them): nothing changes.
    const std::string before = front::formatTable(table);
    // These are the indexes above plus one. They differ from the places of the first round because
    // the table was still growing then.
    const size_t placesNow[] = {1, 3, 2, 5};
    for (size_t i = 0; i < 4; ++i) {
        // A record already in the table is recognised and its present place returned. This holds
        // for the fourth too, although it now stands under another replay name than the one passed
        // in.
        ASSERT_TRUE(records.importRecord(olds[i], replayOf(static_cast<uint32_t>(i)), place, notice, error)) << error;
        EXPECT_EQ(place, placesNow[i]) << "old record " << i << " where it stands";
    }
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    EXPECT_EQ(front::formatTable(table), before);

    // Another game of the same second, score and phase has another replay:
    // it is a record of its own, below the one of its time.
    ASSERT_TRUE(records.importRecord(olds[0], replayOf(50), place, notice, error)) << error;
    // Score and time equal those of the first record, so neither decides, and the record that was
    // there before stays above.
    EXPECT_EQ(place, 2u);
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    ASSERT_EQ(scores(table), (std::vector<uint32_t>{900, 900, 700, 700, 700, 300}));
    // The first record's replay has the wanted name, so the new one gets the suffix -2.
    EXPECT_EQ(table[1].replay, "20260102-100000-900-2.replay");
}

TEST_P(EveryStore, AnOldRecordWhoseNameIsTakenGetsAnotherName) {
    RecordStore records(store());
    // The replay of a record of a table kept aside: no record of the table
    // names it, and it stays all the same.
    ASSERT_TRUE(write("20260102-100000-900.replay", "a replay of something else"));
    ASSERT_TRUE(write("records.txt.unreadable-20260103-000000",
                      " 1. 900 points phase 2 2026-01-02 10:00:00 - 20260102-100000-900.replay\nmy notes\n"));
    std::string notice, error;
    size_t place = 0;
    ASSERT_TRUE(records.importRecord(old(900, "2026-01-02 10:00:00", "20260102-100000-900.replay"), replayOf(1), place,
                                     notice, error))
        << error;
    ASSERT_TRUE(records.importRecord(old(900, "2026-01-02 10:00:00", "20260102-100000-900.replay", true), replayOf(2),
                                     place, notice, error))
        << error;
    std::vector<Record> table;
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].replay, "20260102-100000-900-2.replay");
    EXPECT_EQ(table[1].replay, "20260102-100000-900-3.replay");
    EXPECT_EQ(contents("20260102-100000-900.replay"), "a replay of something else");
    EXPECT_EQ(contents(table[1].replay), replayOf(2));
}

TEST_P(EveryStore, AnOldRecordThatCannotBeATableLineIsRefused) {
    RecordStore records(store());
    struct Bad {
        Record r;
        const char* says;
    };
    // In turn: a date with no time, a full time with text after it, a T where the space should be,
    // and nothing at all. The time must match from its first to its last character.
    const Bad bad[] = {
        {old(10, "2026-01-02", "a.replay"), "is not YYYY-MM-DD HH:MM:SS"},
        {old(10, "2026-01-02 10:00:00 x", "a.replay"), "is not YYYY-MM-DD HH:MM:SS"},
        {old(10, "2026-01-02T10:00:00", "a.replay"), "is not YYYY-MM-DD HH:MM:SS"},
        {old(10, "", "a.replay"), "is not YYYY-MM-DD HH:MM:SS"},
    };
    for (const Bad& b : bad) {
        // Starts away from 0, so the check below proves that a refusal resets the place.
        size_t place = 7;
        std::string notice, error;
        EXPECT_FALSE(records.importRecord(b.r, "x", place, notice, error)) << b.r.when;
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        EXPECT_EQ(place, 0u);
    }
    Record highPhase = old(10, "2026-01-02 10:00:00", "a.replay");
    // 256 is the first value over the limit of 255. The time and the replay name are sound, so the
    // phase alone can be the cause of the refusal.
    highPhase.phase = 256;
    size_t place = 0;
    std::string notice, error;
    EXPECT_FALSE(records.importRecord(highPhase, "x", place, notice, error));
    EXPECT_NE(error.find("above 255"), std::string::npos) << error;
    // None of the refusals, the dates' or the phase's, may have begun a table.
    EXPECT_FALSE(store().exists("records.txt"));
}

// --- The same games, the same table -----------------------------------------------

// A session of games, with ties, marks, a full table and two games of the
// same score in the same second.
struct Game {
    uint32_t score;
    unsigned phase;
    bool assisted, cheat;
    int seconds;  // after the one before
};
// Fifteen games for a table of ten. The tenth game fills it, and the 5 points of the thirteenth no
// longer reach it. The last 300 goes below the two older ones, which puts it in eleventh place, so
// it is not kept either.
const Game kGames[] = {{1200, 3, false, false, 0}, {300, 1, true, false, 40},  {300, 1, false, true, 0},
                       {4500, 5, false, false, 95}, {0, 1, false, false, 30},   {800, 2, true, true, 61},
                       {800, 2, false, false, 0},   {800, 2, false, false, 0},  {150, 1, false, false, 3600},
                       {9000, 7, false, false, 5},  {20, 1, false, false, 1},   {2500, 4, false, false, 86400},
                       {5, 1, false, false, 2},     {12000, 8, true, false, 7}, {300, 1, false, false, 1}};

// Plays the whole session into one store and notes each place. It returns void because ASSERT
// needs that, and so hands the places back through the parameter.
void play(RecordStore& records, std::vector<size_t>& places) {
    std::time_t now = kNoon;
    records.setClock([&] { return now; });
    uint32_t seed = 0;
    for (const Game& g : kGames) {
        now += g.seconds;
        Record r;
        r.score = g.score;
        r.phase = g.phase;
        r.assisted = g.assisted;
        r.cheat = g.cheat;
        size_t place = 0;
        std::string notice, error;
        // The seed rises with each game, so even the games of the same second and score have
        // different replays, and a mix-up between them would show.
        ASSERT_TRUE(records.add(r, replayOf(++seed), place, notice, error)) << error;
        // No game of the session calls for a notice, not even those that miss the table: a score
        // that is too low is an ordinary result.
        EXPECT_TRUE(notice.empty()) << notice;
        places.push_back(place);
    }
}

TEST(SameRecordsEverywhere, TheFolderAndTheMemoryKeepTheSameTableAndReplays) {
    const fs::path dir = workDir("storage_", "same");
    RecordStore folder((dir / "rec").string());
    front::MemoryStorage memory;
    RecordStore inMemory(memory);
    std::vector<size_t> folderPlaces, memoryPlaces;
    play(folder, folderPlaces);
    play(inMemory, memoryPlaces);
    // Compared game by game, so the stores must agree after each step and not only in the final
    // table.
    EXPECT_EQ(folderPlaces, memoryPlaces);

    std::string notice, error;
    std::vector<Record> a, b;
    ASSERT_TRUE(folder.load(a, notice, error)) << error;
    ASSERT_TRUE(inMemory.load(b, notice, error)) << error;
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), front::kMaxRecords);
    EXPECT_EQ(scores(a), (std::vector<uint32_t>{12000, 9000, 4500, 2500, 1200, 800, 800, 800, 300, 300}));
    // Three games of 800 points in one second: three names.
    EXPECT_EQ(a[5].replay, stampAt(kNoon + 226) + "-800.replay");
    // The sixth game is 0 + 40 + 0 + 95 + 30 + 61 = 226 seconds after the start, and the next two
    // follow with 0 seconds. The suffixes follow the order of play.
    EXPECT_EQ(a[6].replay, stampAt(kNoon + 226) + "-800-2.replay");
    EXPECT_EQ(a[7].replay, stampAt(kNoon + 226) + "-800-3.replay");
    // The first of the three games of 800 points is the one with both marks, so this also checks
    // that equal scores keep their order.
    EXPECT_TRUE(a[5].assisted && a[5].cheat);

    // The table's text byte for byte, and nothing but the table and the ten
    // replays in either store (the folder's lock file aside).
    const std::string table = readAll(dir / "rec" / "records.txt");
    ASSERT_EQ(memory.files().count("records.txt"), 1u);
    EXPECT_EQ(memory.files().at("records.txt"), table);
    EXPECT_EQ(table, front::formatTable(a));
    // Both stores are brought into the same kind of map, name to contents, so one comparison finds
    // a missing, an extra and a changed file alike.
    std::map<std::string, std::string> onDisk;
    for (const auto& e : fs::directory_iterator(dir / "rec"))
        if (e.path().filename() != "records.lock") onDisk[e.path().filename().string()] = readAll(e.path());
    EXPECT_EQ(onDisk, (std::map<std::string, std::string>(memory.files().begin(), memory.files().end())));
    // Ten replays and the table. More would mean that the replay of a record that fell off, or of
    // a game that never got in, was left behind.
    EXPECT_EQ(onDisk.size(), front::kMaxRecords + 1);
}

// --- What a killed save left ----------------------------------------------------------

TEST(KilledSave, ItsTemporaryFilesGoWithTheNextSave) {
    const fs::path dir = workDir("storage_", "leftovers");
    const fs::path rec = dir / "rec";
    fs::create_directories(rec);
    // The old table has no heading line and names imported.replay. That name is not made from a
    // date and score, so only the table shows that its temporary file belongs to the store.
    std::ofstream(rec / "records.txt") << " 1. 900 points phase 1 2026-12-18 10:00:00 - imported.replay\n";
    std::ofstream(rec / "imported.replay") << replayOf(1);
    // What OutputFile leaves of the table and of replays when killed while writing...
    const char* gone[] = {".records.txt.AbC123", ".20261218-120000-500.replay.Xy12Z9", ".20261218-120000-500-2.replay.000000",
                          ".imported.replay.qwerty"};
    // ...and what is not the store's own to remove: a user's output beside
    // the table, a replay no record names, names not of that form, a folder.
    const char* stay[] = {".trace.jsonl.QwErTy", ".mine.replay.ABCDEF", ".records.txt.short", "records.txt.AbC123",
                          ".records.txt.ab-cd1", ".20261218-120000-x.replay.Xy12Z9"};
    // What goes has the form of a dot, a name, a dot and six letters or digits. The name is the
    // table's, one made from a time and score, or one a record names. The two replays of 500
    // points are in no record and still count by their form.
    for (const char* name : gone) std::ofstream(rec / name) << "cut short";
    // Each of these misses one condition: a name not of the store, a replay no record names, an
    // ending of five characters, no leading dot, a hyphen in the ending, an x where the score
    // should be.
    for (const char* name : stay) std::ofstream(rec / name) << "someone's";
    // "Folder" has six letters, so the name fits the form in full. Only the check that it is a
    // regular file keeps this one.
    fs::create_directory(rec / ".records.txt.Folder");
    RecordStore records(rec.string());
    records.setClock([] { return kNoon; });
    std::string notice, error;
    size_t place = 0;
    Record r;
    r.score = 5;
    // The clean-up is part of the add, so one saved game is enough to clear the leftovers.
    ASSERT_TRUE(records.add(r, replayOf(2), place, notice, error)) << error;
    EXPECT_EQ(place, 2u);
    for (const char* name : gone) EXPECT_FALSE(fs::exists(rec / name)) << name;
    for (const char* name : stay) EXPECT_EQ(readAll(rec / name), "someone's") << name;
    EXPECT_TRUE(fs::is_directory(rec / ".records.txt.Folder"));
}

// --- A store that refuses ------------------------------------------------------------

TEST(RefusingStore, AGameThatCannotBeKeptLeavesTheTableAsItWas) {
    front::MemoryStorage memory("memory");
    RecordStore records(memory);
    std::string notice, error;
    size_t place = 0;
    Record r;
    r.score = 100;
    ASSERT_TRUE(records.add(r, replayOf(1), place, notice, error)) << error;
    // A copy of all the files, so the comparison after the refused add covers the table and the
    // replays together.
    const front::MemoryStorage::Files before = memory.files();

    memory.refuseWrites("the storage is full");
    // A score of 200 would take first place, so the add has to write a replay and a new table and
    // cannot avoid the refusal.
    r.score = 200;
    EXPECT_FALSE(records.add(r, replayOf(2), place, notice, error));
    EXPECT_NE(error.find("memory/"), std::string::npos) << error;
    EXPECT_NE(error.find("the storage is full"), std::string::npos) << error;
    // Equal files mean that no replay of the refused game stays behind and that the table is still
    // the old one.
    EXPECT_EQ(memory.files(), before);

    // A table that cannot be read and cannot be moved aside either stops
    // the add: it is never written over.
    memory.files()["records.txt"] = "not a table\n";
    // The broken text was put straight into the map, which the refusal of writes does not stop.
    // The add must first move it aside, fails at that, and gives up before it writes a new table.
    EXPECT_FALSE(records.add(r, replayOf(3), place, notice, error));
    EXPECT_NE(error.find("and it cannot be moved aside: the storage is full"), std::string::npos) << error;
    EXPECT_EQ(memory.files().at("records.txt"), "not a table\n");
}

TEST(RefusingStore, TheDesktopFolderSaysWhatItCouldNotMake) {
    const fs::path dir = workDir("storage_", "under_a_file");
    // A plain file stands where a parent folder is needed, so making the records folder fails for
    // any user, whatever the permissions.
    std::ofstream(dir / "plain") << "a file, not a folder\n";
    RecordStore records((dir / "plain" / "rec").string());
    std::string notice, error;
    size_t place = 0;
    Record r;
    r.score = 5;
    EXPECT_FALSE(records.add(r, replayOf(1), place, notice, error));
    // Only the beginning is compared, because the reason after the last colon comes from the
    // system and differs between platforms.
    EXPECT_EQ(error.rfind((dir / "plain" / "rec").string() + ": the records folder cannot be made: ", 0), 0u) << error;
    std::string missing;
    // Reading fails with an error that names the replay asked for, so the player can tell which
    // file is missing.
    EXPECT_FALSE(records.readReplay(old(5, "2026-01-01 00:00:00", "gone.replay"), missing, error));
    EXPECT_NE(error.find("gone.replay"), std::string::npos) << error;
}

// --- A save that fails --------------------------------------------------------------

// A table with a line that is not a record, its sound records' replays
// beside it.
const std::string kDamaged = "# highway-borvale records 1\n"
                             " 1.  900 points  phase   2  2026-12-18 10:00:00  -  a.replay\n"
                             "my own notes\n"
                             " 2.  700 points  phase   1  2026-12-18 10:00:00  -  b.replay\n";

// A table with a bad line on a store that refuses to write (a full disk):
// the table stays whole where it is, nothing is kept aside, and the game
// that would have entered says where, and why it was not kept. Once the
// store takes writes again, the table is mended and the old one kept.
TEST(RefusingStore, ADamagedTableIsNeverEmptiedByASaveThatFails) {
    front::MemoryStorage memory("memory");
    memory.files()["records.txt"] = kDamaged;
    memory.files()["a.replay"] = replayOf(1);
    memory.files()["b.replay"] = replayOf(2);
    const front::MemoryStorage::Files before = memory.files();
    RecordStore records(memory);
    records.setClock([] { return kNoon; });
    memory.refuseWrites("the disk is full", front::StoreFailure::Full);

    // Loaded for the title: its sound records, and it stays.
    std::vector<Record> table;
    std::string notice, error;
    ASSERT_TRUE(records.load(table, notice, error)) << error;
    EXPECT_EQ(scores(table), (std::vector<uint32_t>{900, 700}));
    EXPECT_NE(notice.find("line 3: not a record"), std::string::npos) << notice;
    EXPECT_NE(notice.find("it stays as it is, as the table of its 2 sound records cannot be written: "), std::string::npos)
        << notice;
    EXPECT_NE(notice.find("the disk is full"), std::string::npos) << notice;
    EXPECT_EQ(memory.files(), before);

    // A game that would have been second.
    Record r;
    r.score = 800;
    size_t place = 0;
    EXPECT_FALSE(records.add(r, replayOf(3), place, notice, error));
    EXPECT_EQ(place, 2u);
    EXPECT_EQ(records.failure(), front::StoreFailure::Full);
    EXPECT_NE(error.find("the disk is full"), std::string::npos) << error;
    EXPECT_EQ(memory.files(), before) << "the damaged table was moved or changed";

    memory.refuseWrites("");
    ASSERT_TRUE(records.add(r, replayOf(3), place, notice, error)) << error;
    EXPECT_EQ(place, 2u);
    EXPECT_EQ(records.failure(), front::StoreFailure::None);
    EXPECT_EQ(memory.files().at(std::string("records.txt.unreadable-") + stampAt(kNoon)), kDamaged);
    ASSERT_TRUE(records.load(table, notice = "", error)) << error;
    EXPECT_EQ(scores(table), (std::vector<uint32_t>{900, 800, 700}));
    EXPECT_TRUE(notice.empty()) << notice;
}

// The table cannot be written after the replay was: the replay, which no
// record names, goes again, and the table is as it was.
TEST(RefusingStore, AReplayWhoseTableCannotBeWrittenGoesAgain) {
    front::MemoryStorage memory("memory");
    RecordStore records(memory);
    records.setClock([] { return kNoon; });
    Record r;
    r.score = 100;
    size_t place = 0;
    std::string notice, error;
    ASSERT_TRUE(records.add(r, replayOf(1), place, notice, error)) << error;
    const front::MemoryStorage::Files before = memory.files();
    memory.refuseWrites("the storage is full", front::StoreFailure::Refused, "records.txt");
    r.score = 200;
    EXPECT_FALSE(records.add(r, replayOf(2), place, notice, error));
    EXPECT_EQ(place, 1u);
    EXPECT_EQ(records.failure(), front::StoreFailure::Refused);
    EXPECT_EQ(memory.files(), before);
}

// What the folder's failures are, as the card after the game says them:
// each made for real (root cannot write through any of them).
TEST(FailingFolder, SaysWhatKindOfFailureKeptTheRecord) {
    struct Case {
        const char* name;
        const char* folder;                              // the records folder, in dir
        std::function<void(const fs::path& dir)> make;
        front::StoreFailure failure;
        const char* says;
    };
    const Case cases[] = {
        {"the folder is a file", "rec", [](const fs::path& dir) { std::ofstream(dir / "rec") << "a file\n"; },
         front::StoreFailure::NotAFolder, "/rec: the records folder is a file, not a folder"},
        {"a file is where the folder would be made", "above/rec",
         [](const fs::path& dir) { std::ofstream(dir / "above") << "a file\n"; }, front::StoreFailure::NotAFolder,
         "/above/rec: the records folder cannot be made: "},
        {"the lock is a link", "rec",
         [](const fs::path& dir) {
             fs::create_directories(dir / "rec");
             fs::create_symlink("../elsewhere.lock", dir / "rec/records.lock");
         },
         front::StoreFailure::LockIsLink, "it is a link, and the lock is never taken through one"},
        {"the lock is a folder", "rec", [](const fs::path& dir) { fs::create_directories(dir / "rec/records.lock"); },
         front::StoreFailure::NotAFile, "rec/records.lock: the records folder cannot be locked: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = workDir("storage_failing_", std::to_string(&c - cases));
        c.make(dir);
        RecordStore records((dir / c.folder).string());
        Record r;
        r.score = 300;
        size_t place = 0;
        std::string notice, error;
        EXPECT_FALSE(records.add(r, replayOf(1), place, notice, error));
        EXPECT_EQ(place, 1u);
        EXPECT_EQ(records.failure(), c.failure);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "elsewhere.lock")));
    }
}

// Runs `body` in a child process that has a small disk of its own at `at`
// (a tmpfs mounted with `options`, seen by that process alone, gone with
// it) and hands back what `body` returned; -1 when the system gives no
// such disk (no right to mount one), for the test to be skipped.
int onADiskOfItsOwn(const fs::path& at, const std::string& options, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// Fills the disk the file `path` is on, to the last byte.
void fillTheDisk(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const std::string block(4096, 'x');
    while (f != nullptr && std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    for (size_t n = 512; f != nullptr && n > 0; n /= 2) {  // what room is left in the last page
        while (std::fwrite(block.data(), 1, n, f) == n && std::fflush(f) == 0) {
        }
        std::clearerr(f);
    }
    if (f != nullptr) std::fclose(f);
}

// A disk that is full, or that takes no writing at all (which root cannot
// write past either): a game that would have entered the table is not
// kept, says why, and leaves the folder as it was (a damaged table is not
// moved aside, no replay or temporary file is left behind).
TEST(FailingFolder, AFullOrReadOnlyDiskLeavesTheFolderAsItWas) {
    struct Case {
        const char* name;
        bool damaged;   // the table has a line that is not a record
        bool readOnly;  // else full
        front::StoreFailure failure;
        const char* says;
    };
    const Case cases[] = {
        {"full, a sound table", false, false, front::StoreFailure::Full, "No space left on device"},
        {"full, a damaged table", true, false, front::StoreFailure::Full, "No space left on device"},
        {"read-only", true, true, front::StoreFailure::ReadOnly, "Read-only file system"},
    };
    const std::string sound = "# highway-borvale records 1\n"
                              " 1.  900 points  phase   2  2026-12-18 10:00:00  -  a.replay\n"
                              " 2.  700 points  phase   1  2026-12-18 10:00:00  -  b.replay\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = workDir("storage_disk_", std::to_string(&c - cases));
        const fs::path rec = dir / "rec", after = dir / "after";
        fs::create_directories(rec);
        fs::create_directories(after);
        const std::string table = c.damaged ? kDamaged : sound;
        const int ran = onADiskOfItsOwn(rec, "size=64k", [&] {
            std::ofstream(rec / "records.txt") << table;
            std::ofstream(rec / "a.replay") << replayOf(1);
            std::ofstream(rec / "b.replay") << replayOf(2);
            std::ofstream(rec / "records.lock");
            if (c.readOnly) {
                if (::mount(nullptr, rec.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 255;
            } else {
                fillTheDisk(rec / "filler");
            }
            RecordStore records(rec.string());
            records.setClock([] { return kNoon; });
            Record r;
            r.score = 800;
            size_t place = 0;
            std::string notice, error;
            const bool kept = records.add(r, replayOf(3), place, notice, error);
            std::ofstream(after / "outcome") << kept << " " << place << " " << static_cast<int>(records.failure()) << "\n"
                                             << error;
            // The folder as the save left it, but for the filler.
            for (const auto& e : fs::directory_iterator(rec))
                if (e.path().filename() != "filler") fs::copy(e.path(), after / e.path().filename());
            return 0;
        });
        if (ran < 0) GTEST_SKIP() << "no disk of its own can be mounted here (it takes the right to mount)";
        ASSERT_EQ(ran, 0);
        std::ifstream outcome(after / "outcome");
        int kept = -1, failure = -1;
        size_t place = 0;
        outcome >> kept >> place >> failure;
        std::string error;
        std::getline(outcome >> std::ws, error);
        EXPECT_EQ(kept, 0);
        EXPECT_EQ(place, 2u);
        EXPECT_EQ(failure, static_cast<int>(c.failure));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(after))
            if (e.path().filename() != "outcome") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.replay", "b.replay", "records.lock", "records.txt"}));
        EXPECT_EQ(readAll(after / "records.txt"), table);
    }
}

// A records folder that is a file holds no table: reading it is an error,
// never an empty table.
TEST(ReadingTheTable, AFolderThatIsAFileIsAnError) {
    const fs::path dir = workDir("storage_", "folder_is_a_file");
    std::ofstream(dir / "rec") << "a file\n";
    for (const fs::path& folder : {dir / "rec", dir / "rec" / "under"}) {
        SCOPED_TRACE(folder.string());
        RecordStore records(folder.string());
        std::vector<Record> table;
        std::vector<std::string> problems;
        std::string error;
        EXPECT_FALSE(records.readTable(table, problems, error));
        EXPECT_NE(error.find((folder / "records.txt").string() + ": cannot be read: the records folder " + folder.string()),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find((dir / "rec").string() + " is a file, not a folder"), std::string::npos) << error;
    }
    EXPECT_EQ(readAll(dir / "rec"), "a file\n");
}

// A save cut short between a replay and its table (a full disk, a killed
// program) leaves a replay no record names: the next save removes it, if
// it has this store's naming and no table kept aside names it, and never
// another file, one a record names, or one the run reads.
TEST_P(EveryStore, ReplaysNoRecordNamesGoWithTheNextSave) {
    const std::string kept = std::string("records.txt.unreadable-") + stampAt(kNoon - 3600);
    ASSERT_TRUE(write("records.txt", "# highway-borvale records 1\n"
                                     " 1.  900 points  phase   2  2026-12-18 10:00:00  -  20261218-100000-900.replay\n"
                                     " 2.  700 points  phase   1  2026-12-18 10:00:00  -  mine.replay\n"));
    ASSERT_TRUE(write(kept, " 1. 600 points phase 1 2026-12-17 09:00:00 - 20261217-090000-600.replay\n"
                            " 2. 650 points phase 1 2026-12-17 09:10:00 - 20261217-091000-650-2.replay\nmy notes\n"));
    const std::string stay[] = {"20261218-100000-900.replay", "mine.replay", "20261217-090000-600.replay",
                                "20261217-091000-650-2.replay", "left-by-me.replay", "20261218-1200-500.replay",
                                "notes.txt", kept};
    const std::string gone[] = {"20261218-120000-500.replay", "20261218-120001-500-2.replay", "20261218-120002-0.replay"};
    for (const std::string& name : stay) {
        if (!store().exists(name)) {
            ASSERT_TRUE(write(name, "stays"));
        }
    }
    for (const std::string& name : gone) ASSERT_TRUE(write(name, "cut short"));
    RecordStore records(store());
    records.setClock([] { return kNoon; });
    Record r;
    r.score = 800;
    size_t place = 0;
    std::string notice, error;
    ASSERT_TRUE(records.add(r, replayOf(1), place, notice, error)) << error;
    EXPECT_EQ(place, 2u);
    for (const std::string& name : stay) EXPECT_TRUE(store().exists(name)) << name;
    for (const std::string& name : gone) EXPECT_FALSE(store().exists(name)) << name;
    EXPECT_EQ(contents(stampAt(kNoon) + "-800.replay"), replayOf(1));
}

// A replay no record names that the run reads (--replay of it) stays.
TEST(RecordStoreInputs, AReplayNoRecordNamesThatTheRunReadsStays) {
    const fs::path dir = workDir("storage_", "unnamed_input");
    const fs::path rec = dir / "rec";
    fs::create_directories(rec);
    std::ofstream(rec / "20261218-120000-500.replay") << replayOf(7);
    RecordStore records(rec.string());
    records.setClock([] { return kNoon; });
    records.keepFiles({(rec / "20261218-120000-500.replay").string()});
    Record r;
    r.score = 5;
    size_t place = 0;
    std::string notice, error;
    ASSERT_TRUE(records.add(r, replayOf(1), place, notice, error)) << error;
    EXPECT_EQ(readAll(rec / "20261218-120000-500.replay"), replayOf(7));
}

// --- The settings -------------------------------------------------------------------

struct SettingsCase {
    const char* name;
    const char* text;
    bool muted;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds nothing of its own. It exists because TEST_P needs a class that carries the
// type of the parameter.
class SettingsText : public ::testing::TestWithParam<SettingsCase> {};

// parseSettings works on text alone, so these cases need no store and no file.
TEST_P(SettingsText, GivesTheMute) { EXPECT_EQ(front::parseSettings(GetParam().text).muted, GetParam().muted); }

// A line that cannot be understood changes nothing: in OtherLinesPassedOver the "maybe" leaves the
// mute on, as the line before it said. Among lines that are understood the last one counts, and
// keys and values are compared with their case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsText,
    ::testing::Values(SettingsCase{"Empty", "", false}, SettingsCase{"On", "mute = on\n", true},
                      SettingsCase{"OffWritten", "# highway-borvale settings\nmute = off\n", false},
                      SettingsCase{"NoSpacesNoNewline", "mute=on", true},
                      SettingsCase{"TabsAndCrlf", "\tmute\t=\ton \r\n", true},
                      SettingsCase{"TheLastLineWins", "mute = on\nmute = off\n", false},
                      SettingsCase{"OtherLinesPassedOver", "volume = 3\nmute = on\nmute = maybe\n", true},
                      SettingsCase{"ACommentIsNoSetting", "# mute = on\n", false},
                      SettingsCase{"CaseMatters", "MUTE = ON\n", false}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST_P(EveryStore, TheSettingsAreKeptAndReadBack) {
    EXPECT_FALSE(front::loadSettings(store()).muted) << "no file: the defaults";
    std::string error;
    ASSERT_TRUE(front::saveSettings(store(), front::Settings{true}, error)) << error;
    EXPECT_TRUE(front::loadSettings(store()).muted);
    // The exact text is checked, heading included, so a change to the format of the file does not
    // go unnoticed.
    EXPECT_EQ(contents(front::kSettingsFile), "# highway-borvale settings\nmute = on\n");
    ASSERT_TRUE(front::saveSettings(store(), front::Settings{false}, error)) << error;
    EXPECT_FALSE(front::loadSettings(store()).muted);
    // After 70 KiB of blanks the last line would turn the mute on. Getting the default back proves
    // that the file was refused for its size and not read in part or in full.
    ASSERT_TRUE(write(front::kSettingsFile, std::string(70 * 1024, ' ') + "\nmute = on\n"));
    EXPECT_FALSE(front::loadSettings(store()).muted) << "a file far too large is not the settings";
}

TEST(SettingsByPath, TheDesktopFileIsWrittenWithItsFolder) {
    const fs::path dir = workDir("storage_", "settings_path");
    // Neither of the two folders above the file exists yet, so the save has to make both. The load
    // before it must take the missing path as the defaults.
    const std::string path = (dir / "config" / "highway-borvale" / "settings.conf").string();
    EXPECT_FALSE(front::loadSettings(path).muted);
    std::string error;
    ASSERT_TRUE(front::saveSettings(path, front::Settings{true}, error)) << error;
    EXPECT_EQ(readAll(path), "# highway-borvale settings\nmute = on\n");
    EXPECT_TRUE(front::loadSettings(path).muted);
    // No file to keep them in: nothing is written, and that is no error.
    EXPECT_TRUE(front::saveSettings("", front::Settings{true}, error));
    // An empty path stands for no settings file. Loading gives the defaults, even though the save
    // just before was told to mute.
    EXPECT_FALSE(front::loadSettings("").muted);
    // A folder where the file should be.
    fs::create_directories(dir / "folder.conf");
    // Here there is a path but it cannot be written, so the save fails and the error names it,
    // unlike the empty path above.
    EXPECT_FALSE(front::saveSettings((dir / "folder.conf").string(), front::Settings{true}, error));
    EXPECT_NE(error.find("folder.conf"), std::string::npos) << error;
}

}  // namespace
}  // namespace hb::test
