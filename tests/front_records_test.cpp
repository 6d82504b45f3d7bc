// The records table: where a game enters, the ten-best cut and its ties
// (for a game of the past, by its time), the marks, the text a person
// reads and its parser, the records as JSON for the page and the escaping
// of its strings, a table that cannot be read (not a table, far too large,
// a folder, a named pipe) kept aside, and two games ending at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRuns.h"
#include "front/Json.h"
#include "front/Records.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using front::Record;

// Builds a sound record from a score alone. The phase follows from the score and stays within 1 to
// 7, so expected texts can be worked out by hand: 12345 % 7 is 4, which gives phase 5. The tag
// goes into the replay name and tells apart records that have the same score.
Record rec(uint32_t score, const char* tag = "a") {
    Record r;
    r.score = score;
    r.phase = 1 + score % 7;
    r.when = "2026-12-18 10:00:00";
    r.replay = std::string("r-") + tag + ".replay";
    return r;
}

// Keeps the order of the records, so one comparison checks both which scores are in a table and
// how they are sorted.
std::vector<uint32_t> scores(const std::vector<Record>& records) {
    std::vector<uint32_t> out;
    for (const Record& r : records) out.push_back(r.score);
    return out;
}

struct EntryCase {
    const char* name;
    std::vector<uint32_t> table;
    uint32_t score;
    // Counted from 1, so the record is found at index place - 1.
    size_t place;                  // 0: does not enter
    std::vector<uint32_t> after;
};

class Entering : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entering, TakesItsPlaceBestFirst) {
    std::vector<Record> table;
    // The records already there are tagged "old" and the entering one "new". In a tie the scores
    // look alike, {900, 500, 500, 400}, and only the replay name shows which of the two 500s came
    // in.
    for (uint32_t s : GetParam().table) table.push_back(rec(s, "old"));
    std::vector<Record> dropped;
    EXPECT_EQ(front::enterRecord(table, rec(GetParam().score, "new"), &dropped), GetParam().place);
    EXPECT_EQ(scores(table), GetParam().after);
    EXPECT_LE(table.size(), front::kMaxRecords);
    // A place of 0 has no index: 0 - 1 would wrap round to a huge size_t and read outside the
    // table.
    if (GetParam().place > 0) {
        EXPECT_EQ(table[GetParam().place - 1].replay, "r-new.replay");
    }
    // No record vanishes unreported: the old ones and the new one are each either in the table or
    // in the dropped list. With a full table that is 10 + 1 = 10 + 1, also when the new record is
    // itself the one that does not enter.
    EXPECT_EQ(GetParam().table.size() + 1, table.size() + dropped.size());
}

// The full table shows both sides of the cut. 15 beats the last score, 10, and takes the tenth
// place from it; another 10 would go below the older 10, to an eleventh place, and so gets 0. The
// last argument makes the case name part of the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Entering,
    ::testing::Values(EntryCase{"IntoAnEmptyTable", {}, 500, 1, {500}},
                      EntryCase{"AtTheTop", {900, 400}, 1000, 1, {1000, 900, 400}},
                      EntryCase{"InTheMiddle", {900, 400}, 500, 2, {900, 500, 400}},
                      // A tie goes below the older record of the same score.
                      EntryCase{"ATieGoesBelowTheOlder", {900, 500, 400}, 500, 3, {900, 500, 500, 400}},
                      EntryCase{"ZeroPointsStillEnterAShortTable", {100}, 0, 2, {100, 0}},
                      EntryCase{"TheTenthPlacePushesTheLastOut",
                                {100, 90, 80, 70, 60, 50, 40, 30, 20, 10},
                                15,
                                10,
                                {100, 90, 80, 70, 60, 50, 40, 30, 20, 15}},
                      EntryCase{"BelowAFullTableItDoesNotEnter",
                                {100, 90, 80, 70, 60, 50, 40, 30, 20, 10},
                                10,
                                0,
                                {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// A record of the past goes among those of its score by its time.
struct PastCase {
    const char* name;
    std::vector<std::pair<uint32_t, const char*>> table;  // score, time
    uint32_t score;
    const char* when;
    size_t place;
};

// GoogleTest finds this by the type's namespace and prints the case by its name; without it, a
// failure would show the struct as raw bytes.
void PrintTo(const PastCase& c, std::ostream* os) { *os << c.name; }

class EnteringThePast : public ::testing::TestWithParam<PastCase> {};

TEST_P(EnteringThePast, GoesAmongItsScoreByItsTime) {
    std::vector<Record> table;
    for (const auto& [score, when] : GetParam().table) {
        table.push_back(rec(score, "old"));
        table.back().when = when;
    }
    // The time replaces the fixed one that rec gives; here it decides the place among records of
    // the same score.
    Record r = rec(GetParam().score, "past");
    r.when = GetParam().when;
    std::vector<Record> dropped;
    EXPECT_EQ(front::enterPastRecord(table, r, &dropped), GetParam().place);
    if (GetParam().place > 0) {
        EXPECT_EQ(table[GetParam().place - 1].replay, "r-past.replay");
    }
    EXPECT_LE(table.size(), front::kMaxRecords);
    EXPECT_EQ(GetParam().table.size() + 1, table.size() + dropped.size());
}

// Best first, and the older first within a score, as the table itself is kept. A 500 from February
// goes before both ties (place 2), one from April between them (3) and one from July after them
// (4). The same second as the March record counts as later than it, which gives 3 again.
const std::vector<std::pair<uint32_t, const char*>> kTies = {
    {900, "2026-05-01 10:00:00"}, {500, "2026-03-01 10:00:00"}, {500, "2026-06-01 10:00:00"}, {100, "2026-01-01 10:00:00"}};
// Full, with a last record that is newer than the rest. Another 10 from January is older than that
// June record, so it takes place 10 and pushes it out; one from July would come eleventh and does
// not enter.
const std::vector<std::pair<uint32_t, const char*>> kFullTable = {
    {100, "2026-01-01 00:00:00"}, {90, "2026-01-01 00:00:00"}, {80, "2026-01-01 00:00:00"}, {70, "2026-01-01 00:00:00"},
    {60, "2026-01-01 00:00:00"},  {50, "2026-01-01 00:00:00"}, {40, "2026-01-01 00:00:00"}, {30, "2026-01-01 00:00:00"},
    {20, "2026-01-01 00:00:00"},  {10, "2026-06-01 00:00:00"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, EnteringThePast,
    ::testing::Values(PastCase{"IntoAnEmptyTable", {}, 500, "2026-01-01 00:00:00", 1},
                      PastCase{"OlderThanBothTies", kTies, 500, "2026-02-01 10:00:00", 2},
                      PastCase{"BetweenTheTies", kTies, 500, "2026-04-01 10:00:00", 3},
                      PastCase{"NewerThanBothTies", kTies, 500, "2026-07-01 10:00:00", 4},
                      PastCase{"OfTheSameSecondItGoesBelow", kTies, 500, "2026-03-01 10:00:00", 3},
                      PastCase{"AnotherScoreIgnoresTheTime", kTies, 600, "2030-01-01 00:00:00", 2},
                      PastCase{"OlderThanTheLastOfItsScorePushesItOut", kFullTable, 10, "2026-01-01 00:00:00", 10},
                      PastCase{"NewerThanTheLastOfItsScoreDoesNotEnter", kFullTable, 10, "2026-07-01 00:00:00", 0}),
    [](const ::testing::TestParamInfo<PastCase>& info) { return std::string(info.param.name); });

// Writes and reads back the extremes: the largest uint32_t score, a score of zero, a phase of 255,
// and records with no mark, one mark and both marks.
TEST(RecordsTable, ReadsBackWhatItWritesMarksIncluded) {
    std::vector<Record> table = {rec(4294967295u, "top"), rec(12345, "b"), rec(0, "c")};
    table[0].phase = 255;
    table[1].assisted = true;
    table[1].cheat = true;
    table[2].cheat = true;
    const std::string text = front::formatTable(table);
    // Fixes the exact layout of a row: the place, the score and phase padded on the left to line
    // up, and two marks joined by a comma without a space.
    EXPECT_NE(text.find(" 2.      12345 points  phase   5  2026-12-18 10:00:00  assisted,cheat  r-b.replay"), std::string::npos)
        << text;
    std::vector<Record> back;
    std::string error;
    ASSERT_TRUE(front::parseTable(text, back, error)) << error;
    EXPECT_EQ(back, table);
}

TEST(RecordsTable, RefusesWhatIsNotATableNamingTheLine) {
    // Each text breaks one rule: a word after the replay, a negative score, a phase too large
    // (300), a time without seconds, an unknown mark, a replay path that leaves the folder, and a
    // second record that beats the first (13 after 12).
    const char* bad[] = {
        "# highway-borvale records 1\n 1. 12 points phase 1 2026-12-18 10:00:00 - ok.replay extra\n",
        " 1. -12 points phase 1 2026-12-18 10:00:00 - ok.replay\n",
        " 1. 12 points phase 300 2026-12-18 10:00:00 - ok.replay\n",
        " 1. 12 points phase 1 2026-12-18 10:00 - ok.replay\n",
        " 1. 12 points phase 1 2026-12-18 10:00:00 lucky ok.replay\n",
        " 1. 12 points phase 1 2026-12-18 10:00:00 - ../../etc/passwd.replay\n",
        " 1. 12 points phase 1 2026-12-18 10:00:00 - ok.replay\n 2. 13 points phase 1 2026-12-18 10:00:00 - ok2.replay\n",
    };
    for (const char* text : bad) {
        std::vector<Record> out;
        std::string error;
        EXPECT_FALSE(front::parseTable(text, out, error)) << text;
        // Only the presence of an error is checked here; the wording and the line number are
        // compared in the TableLines cases.
        EXPECT_FALSE(error.empty());
    }
}

// Each line on its own: the sound ones are the records, each other one is
// named with its line, and none costs the others.
struct LinesCase {
    const char* name;
    std::string text;
    std::vector<uint32_t> scores;           // of the records read
    std::vector<std::string> problems;      // the start of each problem, in order
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class TableLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(TableLines, KeepTheSoundRecordsAndNameEachBadLine) {
    const LinesCase& c = GetParam();
    const front::TableLines lines = front::parseTableLines(c.text);
    EXPECT_EQ(scores(lines.records), c.scores);
    // Must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(lines.problems.size(), c.problems.size()) << (lines.problems.empty() ? "" : lines.problems.front());
    // rfind with position 0 can match only at the start, so this is a test for a prefix: a case
    // gives the line number and the beginning of the message, and the rest is free to change.
    for (size_t i = 0; i < c.problems.size(); ++i)
        EXPECT_EQ(lines.problems[i].rfind(c.problems[i], 0), 0u) << lines.problems[i];
    // The strict reading takes the same text only when every line is sound,
    // and then gives the same records.
    std::vector<Record> strict;
    std::string error;
    EXPECT_EQ(front::parseTable(c.text, strict, error), c.problems.empty()) << error;
    if (c.problems.empty()) {
        EXPECT_EQ(strict, lines.records);
    } else {
        // The strict parser reports the first problem that the line by line reading finds, word
        // for word, so the two must go on sharing their messages.
        EXPECT_EQ(error, lines.problems.front());
    }
}

// Writes the place as 1 on each line. Tables built from several of these are still expected to be
// sound, so the parser must not hold the written place against the actual order.
std::string line(uint32_t score, const std::string& replay = "ok.replay") {
    return " 1. " + std::to_string(score) + " points phase 1 2026-12-18 10:00:00 - " + replay + "\n";
}

std::string tenLines() {
    std::string t;
    // The unsigned counter ends the loop by landing exactly on 0 after 10. A start that is not a
    // multiple of the step would skip 0 and wrap round.
    for (uint32_t s = 100; s > 0; s -= 10) t += line(s, "r" + std::to_string(s) + ".replay");
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableLines,
    ::testing::Values(
        LinesCase{"AllSound", "# highway-borvale records 1\n" + line(30) + line(20) + line(10), {30, 20, 10}, {}},
        LinesCase{"ByteOrderMark", "\xEF\xBB\xBF# highway-borvale records 1\n" + line(30), {30}, {}},
        LinesCase{"ByteOrderMarkBeforeARecord", "\xEF\xBB\xBF" + line(30) + line(20), {30, 20}, {}},
        LinesCase{"CrlfAndComments", "# highway-borvale records 1\r\n" + line(30).insert(line(30).size() - 1, "\r") + "# mine\n",
                  {30}, {}},
        LinesCase{"ABadLineBetweenTwo", "# highway-borvale records 1\n" + line(30) + "my own notes\n" + line(10), {30, 10},
                  {"3: not a record"}},
        LinesCase{"AReplayOutsideTheFolder", line(30) + line(20, "../../x.replay") + line(10), {30, 10},
                  {"2: its replay \"../../x.replay\" is not a file of the records folder"}},
        LinesCase{"AnAbsoluteReplay", line(30, "/tmp/x.replay") + line(10), {10}, {"1: its replay \"/tmp/x.replay\""}},
        LinesCase{"AHiddenReplay", line(30) + line(10, ".x.replay"), {30}, {"2: its replay \".x.replay\""}},
        LinesCase{"NotAReplayName", line(30, "records.txt"), {}, {"1: its replay \"records.txt\""}},
        LinesCase{"AnEleventhRecord", tenLines() + line(5) + line(1), {100, 90, 80, 70, 60, 50, 40, 30, 20, 10},
                  {"11: more than 10 records", "12: more than 10 records"}},
        LinesCase{"ARecordAboveTheOneBefore", line(30) + line(50) + line(20), {30, 20}, {"2: the records are not best first"}},
        LinesCase{"NothingButBadLines", "a\nb\n\nc\n", {}, {"1: not a record", "2: not a record", "4: not a record"}},
        LinesCase{"Empty", "", {}, {}}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(RecordsTable, GoesToThePageAsJson) {
    std::vector<Record> table = {rec(4294967295u, "top"), rec(0, "c")};
    table[0].assisted = true;
    table[1].cheat = true;
    // The whole text is compared, so the order of the fields and the lack of spaces are fixed as
    // well. The marks become two booleans, and the phases come from rec: 4294967295 % 7 is 3,
    // hence 4.
    EXPECT_EQ(front::recordsJson(table),
              "[{\"score\":4294967295,\"phase\":4,\"when\":\"2026-12-18 10:00:00\",\"assisted\":true,\"cheat\":false,"
              "\"replay\":\"r-top.replay\"},"
              "{\"score\":0,\"phase\":1,\"when\":\"2026-12-18 10:00:00\",\"assisted\":false,\"cheat\":true,"
              "\"replay\":\"r-c.replay\"}]");
    EXPECT_EQ(front::recordsJson({}), "[]");
    // No real time has quotes in it; this shows that the field goes through the string escaping
    // and is not pasted in as it stands.
    table[1].when = "a \"quoted\" time";
    EXPECT_NE(front::recordsJson(table).find("\"when\":\"a \\\"quoted\\\" time\""), std::string::npos);
}

struct JsonCase {
    const char* name;
    std::string text;
    // The complete literal, with its surrounding quotes.
    std::string json;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class JsonStrings : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStrings, AreQuotedAndEscaped) { EXPECT_EQ(front::jsonString(GetParam().text), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStrings,
    ::testing::Values(
        JsonCase{"Empty", "", R"("")"}, JsonCase{"Plain", "20261218-193005-12345.replay", R"("20261218-193005-12345.replay")"},
        JsonCase{"QuotesAndBackslashes", R"(a "b" \c\)", R"("a \"b\" \\c\\")"},
        JsonCase{"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        JsonCase{"OtherControlsAsCodes", std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        JsonCase{"DeleteAndSlashPassThrough", "\x7f/", "\"\x7f/\""},
        JsonCase{"Utf8KeptAsItIs", "fase \xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e",
                 "\"fase \xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\""},
        JsonCase{"AStrayContinuationByte", "a\x80" "b", R"("a\ufffdb")"},
        JsonCase{"ALeadByteAtTheEnd", "a\xc3", R"("a\ufffd")"},
        JsonCase{"ASequenceCutShortIsOneReplacement", "\xe2\x82x", R"("\ufffdx")"},
        JsonCase{"AnOverlongForm", "\xc0\xaf", R"("\ufffd\ufffd")"},
        JsonCase{"AnOverlongThreeByteForm", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},
        JsonCase{"ASurrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
        JsonCase{"AboveTheLastCodePoint", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
        JsonCase{"TheLastCodePoint", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
        JsonCase{"BytesThatNeverLead", "\xf5\xff", R"("\ufffd\ufffd")"}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

TEST(RecordStore, AddsAGameWithItsReplayAndKeepsTheTenBest) {
    const fs::path dir = workDir("records_", "store");
    front::RecordStore store(dir.string());
    std::string notice, error;
    for (uint32_t s = 1; s <= 12; ++s) {
        size_t place = 0;
        Record r;
        r.score = s * 100;
        r.phase = 1;
        // The record is given without a replay name; the store takes the replay's text and the
        // name is read back from the table further down.
        ASSERT_TRUE(store.add(r, "highway-replay 1\nseed " + std::to_string(s) + "\n1 -\n", place, notice, error)) << error;
        // Scores rise from 100 to 1200, so each game is the best so far. After twelve of them, 100
        // and 200 have fallen off and 300 is the last.
        EXPECT_EQ(place, 1u);
    }
    std::vector<Record> table;
    ASSERT_TRUE(store.load(table, notice, error)) << error;
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(table.front().score, 1200u);
    EXPECT_EQ(table.back().score, 300u);
    EXPECT_EQ(readAll(dir / table.front().replay), "highway-replay 1\nseed 12\n1 -\n");
    // The replays of the two that fell off went with them.
    size_t replays = 0;
    for (const auto& e : fs::directory_iterator(dir)) replays += e.path().extension() == ".replay";
    EXPECT_EQ(replays, 10u);
    EXPECT_TRUE(notice.empty());
}

// A records.txt that is not a table: what it is, and what the notice says.
struct UnreadableCase {
    const char* name;
    // Puts the odd thing at the path where the store expects its table, before the store is
    // created.
    std::function<void(const fs::path& table)> make;
    const char* says;
    std::function<bool(const fs::path& aside)> kept;  // the thing kept aside is the one that was there
};

class UnreadableTable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableTable, IsKeptAsideAndANewOneStarts) {
    const UnreadableCase& c = GetParam();
    const fs::path dir = workDir("records_", std::string("broken_") + c.name);
    c.make(dir / "records.txt");
    front::RecordStore store(dir.string());
    std::string notice, error;
    size_t place = 0;
    Record r;
    r.score = 70;
    ASSERT_TRUE(store.add(r, "highway-replay 1\nseed 1\n", place, notice, error)) << error;
    EXPECT_EQ(place, 1u);
    EXPECT_NE(notice.find("kept as"), std::string::npos) << notice;
    EXPECT_NE(notice.find(c.says), std::string::npos) << notice;
    bool keptAside = false;
    // The rest of the name after the prefix is not known to the test, so the folder is searched
    // for it.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("records.txt.unreadable-", 0) == 0) keptAside = c.kept(e.path());
    EXPECT_TRUE(keptAside);
    std::vector<Record> table;
    ASSERT_TRUE(store.load(table, notice, error));
    // The new table starts empty: it has the game just added and nothing from what was put aside.
    EXPECT_EQ(scores(table), std::vector<uint32_t>{70});
}

// The kept checks for the folder and the pipe look only at the file type. Opening the pipe to read
// it would block, as nothing writes to it. An ASSERT inside a make lambda leaves only that lambda,
// not the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableTable,
    ::testing::Values(
        UnreadableCase{"NotATable", [](const fs::path& t) { std::ofstream(t) << "my own notes, not a table\n"; }, "line 1: not a record",
                       [](const fs::path& a) { return readAll(a) == "my own notes, not a table\n"; }},
        // Ten records are a few hundred bytes: 64 KiB is the most it reads.
        UnreadableCase{"FarTooLarge", [](const fs::path& t) { std::ofstream(t) << std::string(64 * 1024 + 1, '#'); },
                       "is far too large for a records table", [](const fs::path& a) { return fs::file_size(a) == 64 * 1024 + 1; }},
        UnreadableCase{"AFolder", [](const fs::path& t) { fs::create_directory(t); }, "is a folder, not a file",
                       [](const fs::path& a) { return fs::is_directory(a); }},
        // Never waited on for a writer.
        UnreadableCase{"ANamedPipe", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }, "is a named pipe, not a file",
                       [](const fs::path& a) { return fs::is_fifo(a); }}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST(RecordStore, TwoGamesEndingAtOnceLoseNeitherRecord) {
    const fs::path dir = workDir("records_", "two");
    // Each thread has a store of its own on the same folder, so no member of a shared object can
    // keep the two apart; reading, changing and writing the table must exclude each other through
    // the folder itself.
    auto writer = [&](uint32_t base) {
        front::RecordStore store(dir.string());
        // Five games from each thread make exactly ten, the size of the table. None can be cut for
        // its score, so a missing one was overwritten by the other thread.
        for (uint32_t k = 0; k < 5; ++k) {
            std::string notice, error;
            size_t place = 0;
            Record r;
            r.score = base + k;
            ASSERT_TRUE(store.add(r, "highway-replay 1\nseed 1\n", place, notice, error)) << error;
        }
    };
    std::thread a(writer, 1000), b(writer, 2000);
    // Both must be finished before the table is read, and before dir, which the lambda holds by
    // reference, goes away.
    a.join();
    b.join();
    front::RecordStore store(dir.string());
    std::vector<Record> table;
    std::string notice, error;
    ASSERT_TRUE(store.load(table, notice, error));
    EXPECT_EQ(scores(table), (std::vector<uint32_t>{2004, 2003, 2002, 2001, 2000, 1004, 1003, 1002, 1001, 1000}));
    for (const Record& r : table) EXPECT_TRUE(fs::exists(dir / r.replay)) << r.replay;
}

}  // namespace
}  // namespace hb::test
