// Inputs that must not hurt the program: replays and pictures that are not
// plain files or are too large, the one bounded reader every file goes
// through, a settings file that is not one, a picture whose data inflates
// far beyond its size, replay text as editors write it, command lines with a
// forgotten value or options that cannot apply, and an export of the
// assets that fails partway. Most are shown on the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "ProgramRuns.h"
#include "assets/AssetFiles.h"
#include "front/Settings.h"
#include "run/CommandLine.h"
#include "run/Replay.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char* kHeader = "highway-replay 1\nseed 2024\n";

// Counts newline characters, so a last line that lacks its newline is not counted. The tests
// compare the result with the ticks of a run plus one.
size_t lineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The address space a run may take, where it can be limited: enough for
// the game, far less than a read or a decode without bounds would take.
// (AddressSanitizer reserves terabytes for itself: no limit there.)
std::string memoryLimit() {
#if defined(__SANITIZE_ADDRESS__)
    return "";
#else
    // `ulimit -v` takes units of 1024 bytes: 384 * 1024 = 393216. The closing semicolon ends the
    // shell command, because `runProgram` takes this text as the shell prefix of the program.
    return "ulimit -v 393216;";  // 384 MB
#endif
}

// --- PNG files made to measure ------------------------------------------------------

void putBe32(Bytes& v, uint32_t x) {
    // Most significant byte first, as PNG lengths and sizes and the zlib checksum are stored: the
    // shifts are 24, 16, 8 and 0, so 40 becomes 00 00 00 28.
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A chunk with a zero CRC: the decoder does not check CRCs.
void putChunk(Bytes& png, const char* type, const Bytes& data) {
    // The length counts the data alone, without the type or the CRC. An empty chunk such as IEND
    // therefore has length 0 and still takes 12 bytes.
    putBe32(png, static_cast<uint32_t>(data.size()));
    // Exactly the four letters of the type are copied; the terminating null of the literal must
    // stay out of the file.
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBe32(png, 0);
}

// The zlib stream of `raw` in stored (uncompressed) blocks.
Bytes storedZlib(const Bytes& raw) {
    // The two-byte zlib header. Read as one big-endian number it must be a multiple of 31, and
    // 0x7801 = 30721 = 31 * 991, so neither byte can be changed alone.
    Bytes z = {0x78, 0x01};
    size_t at = 0;
    // The body runs once even for empty `raw`, because a deflate stream needs a final block; that
    // block then has length 0. A stored block gives its length in 16 bits, hence at most 65535
    // bytes in each.
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        // Bit 0 marks the last block and the next two bits, zero here, say "stored". The rest of
        // the byte is padding, so the length starts on a whole byte.
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its one's complement, both low byte first, and an inflater
        // compares the two. For the 1694 bytes of a plain 40 x 14 picture (0x069E) the four bytes
        // are 9E 06 61 F9.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 over the uncompressed bytes: `a` starts at 1, so empty data gives 1 and not 0, and
    // both sums are kept modulo 65521. It is written high byte first, unlike the block lengths
    // above.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBe32(z, (b << 16) | a);
    return z;
}

// The cast keeps the value modulo 256: x 39, y 13, channel 2 gives 273 + 169 + 100 = 542, stored
// as 30. A step of one pixel, row or channel changes the byte, so a decoder that puts data in a
// neighbouring place is found out.
uint8_t pixelByte(uint32_t x, uint32_t y, int channel) { return static_cast<uint8_t>(x * 7 + y * 13 + static_cast<uint32_t>(channel) * 50); }

// A w x h 24-bit picture, plain or interlaced, every row with filter 0,
// and `extra` more bytes of image data than the picture has (fewer when
// negative).
Bytes makePng(uint32_t w, uint32_t h, bool interlaced, int extra) {
    // The image data before compression: for each row one filter byte, then three bytes a pixel. A
    // plain 40 x 14 picture has 14 * (1 + 40 * 3) = 1694 bytes.
    Bytes raw;
    // Appends one pass of the picture: the pixels from (x0, y0) in steps of dx and dy. A plain
    // picture is a single pass with steps of 1, so both layouts share this code and the same
    // `pixelByte` values.
    auto rows = [&](uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy) {
        for (uint32_t y = y0; y < h; y += dy) {
            // A pass whose first column lies outside the picture has no rows at all. Without this
            // test it would still add a filter byte for each row, and the data would be longer
            // than the format allows.
            if (x0 >= w) break;
            raw.push_back(0);
            for (uint32_t x = x0; x < w; x += dx)
                for (int c = 0; c < 3; ++c) raw.push_back(pixelByte(x, y, c));
        }
    };
    if (!interlaced) {
        rows(0, 0, 1, 1);
    } else {
        // The start and step of the seven Adam7 passes, in the order the format stores them. They
        // cover each pixel once but need more filter bytes: 21 x 5 makes 11 pass rows, so 315 + 11
        // = 326 bytes against 320 when plain.
        const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
        const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) rows(x0[p], y0[p], dx[p], dy[p]);
    }
    if (extra > 0) raw.insert(raw.end(), static_cast<size_t>(extra), 0);
    // Cuts from the end of the last row. `-extra` must not exceed the size of `raw`, or the
    // unsigned subtraction would wrap to a huge length.
    if (extra < 0) raw.resize(raw.size() - static_cast<size_t>(-extra));
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    putBe32(ihdr, w);
    putBe32(ihdr, h);
    // After width and height: 8 bits a channel, colour type 2 (RGB), the one defined compression
    // and filter method, then 1 for Adam7 interlacing or 0 for none. The last value must agree
    // with the pass layout of `raw` above.
    for (uint8_t b : {8, 2, 0, 0, static_cast<int>(interlaced)}) ihdr.push_back(b);
    putChunk(png, "IHDR", ihdr);
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", {});
    return png;
}

// 40 x 14, like the shadow's slot, with 61 KB of image data that inflate to
// 60 MiB: the fuzz corpus holds the same file.
Bytes bomb() {
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After a
    // failed read the caller goes on with whatever is in `bytes`, which is why a test may check
    // the size again.
    EXPECT_TRUE(assets::readFile(HB_SOURCE_DIR "/fuzz/corpus/assets/bomb-40x14-inflates-to-60mib.png", bytes, error)) << error;
    return bytes;
}

// --- Replays and pictures that are not plain files or are too large ---------------

struct InputCase {
    // Serves as the test's name and as part of its work folder's name, so it must be unique in the
    // table and made of letters and digits, as googletest requires.
    const char* name;
    // Runs before the program, with the fresh work folder, and puts the input in place; the cases
    // that read a device or a pipe leave it empty.
    std::function<void(const fs::path& dir)> setUp;
    std::string prefix;  // shell before the program
    const char* args;
    int status;
    const char* says;  // in the message on standard error, or the ticks' count when 0
};

// Runs the real program to get a complete set of assets. The path is wrapped in single quotes for
// the shell, so it may hold spaces but no single quote. ASSERT leaves just this function: the
// caller still goes on after a failure.
void exportTo(const fs::path& dir) {
    ASSERT_EQ(std::system(("'" HB_GAME_EXE "' --export-assets '" + dir.string() + "'").c_str()), 0);
}

// The shadow's slot of an exported folder, emptied for something else.
fs::path shadowSlot(const fs::path& dir) {
    // A complete export comes first, so that the slot is the one thing wrong with the folder and
    // the refusal must be about it. The picture is then removed because making a folder, a pipe or
    // a link fails where the name is already taken.
    exportTo(dir / "a");
    const fs::path slot = dir / "a" / "Icones" / "00-Sombra.png";
    fs::remove(slot);
    return slot;
}

void writeBytes(const fs::path& p, const Bytes& bytes) { ASSERT_TRUE(assets::writeFile(p.string(), bytes)) << p; }

// A replay of about `bytes` bytes: the header (27 bytes), then comment
// lines of 4000 bytes; byte N (from 0) is on line 3 + (N - 27) / 4000.
void bigReplay(const fs::path& p, uint64_t bytes) {
    std::ofstream out(p, std::ios::binary);
    out << kHeader;
    // A line of 4000 bytes with its newline stays below the 4096-byte line limit, so it is the
    // size of the whole replay that gets refused and not one of its lines.
    const std::string comment = "#" + std::string(3998, 'x') + "\n";
    // Whole lines are written until `bytes` is reached, so the file may end up to 3999 bytes past
    // it, plus the last statement. For 32 MiB - 8000 that is 33548031 bytes in all, still 6401
    // under the limit.
    for (uint64_t n = std::string(kHeader).size(); n < bytes; n += comment.size()) out << comment;
    // The single statement that makes ticks. When the file is accepted the run has 3 of them,
    // which is the count the case states in `says`.
    out << "3 -\n";
}

class InputNotPlainOrTooLarge : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputNotPlainOrTooLarge, IsAClearMessageNamingTheFile) {
    const InputCase& c = GetParam();
    const fs::path dir = workDir("hb_safety_in_", c.name);
    c.setUp(dir);
    const ProgramRun r = runProgram(dir, c.prefix, c.args);
    EXPECT_EQ(r.status, c.status) << "124: a hang; -1: killed by a signal; " << r.err;
    if (c.status == 0) {
        // For an accepted input `says` holds a number of ticks, and the trace has one line more
        // than that: "3" expects 4 lines. A text that is not a number would make `std::stoul`
        // throw.
        EXPECT_EQ(lineCount(readAll(dir / "out.jsonl")), 1 + std::stoul(c.says)) << r.err;
    } else {
        // `rfind` with position 0 finds the text only at the very start, so the message must begin
        // with the program's name and nothing may be printed before it.
        EXPECT_EQ(r.err.rfind("highway-borvale: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The C++ runtime prints this word when an exception is not caught. Its absence shows that
        // the refusal was reported by the program and did not come from a crash.
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputNotPlainOrTooLarge,
    ::testing::Values(
        InputCase{"ReplayIsAFolder", [](const fs::path& d) { fs::create_directory(d / "in.replay"); }, "",
                  "--headless --replay in.replay", 1, "in.replay: is a folder, not a replay file"},
        InputCase{"ReplayIsMissing", [](const fs::path&) {}, "", "--headless --replay in.replay", 1,
                  "in.replay: cannot be opened: No such file or directory"},
        // One endless line: refused at its limit, not read into memory.
        InputCase{"ReplayIsDevZero", [](const fs::path&) {}, memoryLimit(), "--headless --replay /dev/zero", 1,
                  "/dev/zero:1: the line is longer than 4096 bytes"},
        InputCase{"ReplayLineTooLong",
                  [](const fs::path& d) { std::ofstream(d / "in.replay") << kHeader << "3 -\n#" << std::string(4096, 'x') << "\n"; },
                  "", "--headless --replay in.replay", 1, "in.replay:4: the line is longer than 4096 bytes"},
        InputCase{"ReplayLargerThanTheLimit", [](const fs::path& d) { bigReplay(d / "in.replay", (32u << 20) + 1); }, memoryLimit(),
                  "--headless --replay in.replay", 1, "in.replay:8391: the replay is larger than 32 MiB"},
        InputCase{"ReplayJustUnderTheLimit", [](const fs::path& d) { bigReplay(d / "in.replay", (32u << 20) - 8000); }, memoryLimit(),
                  "--headless --replay in.replay --trace out.jsonl", 0, "3"},
        // A pipe is read as a stream, like a file.
        InputCase{"ReplayFromAPipe", [](const fs::path&) {}, "printf 'highway-replay 1\\nseed 3\\n4 -\\n1 B\\n' |",
                  "--headless --replay /dev/stdin --trace out.jsonl", 0, "5"},
        InputCase{"PictureIsAFolder", [](const fs::path& d) { fs::create_directory(shadowSlot(d)); }, "",
                  "--headless --intervals 1 --assets a", 1, "a/Icones/00-Sombra.png: is a folder, not a file"},
        InputCase{"PictureIsANamedPipe", [](const fs::path& d) { ASSERT_EQ(mkfifo(shadowSlot(d).c_str(), 0600), 0); }, "",
                  "--headless --intervals 1 --assets a", 1, "a/Icones/00-Sombra.png: is a named pipe, not a file"},
        InputCase{"PictureIsALinkToNothing", [](const fs::path& d) { fs::create_symlink("no-such.png", shadowSlot(d)); }, "",
                  "--headless --intervals 1 --assets a", 1, "a/Icones/00-Sombra.png: is a link to a file that does not exist"},
        InputCase{"PictureLargerThanTheLimit",
                  [](const fs::path& d) {
                      const fs::path slot = shadowSlot(d);
                      // The slot first gets a picture of the right size and is then extended with
                      // zeros to one byte over 16 MiB. Its beginning stays a well-formed picture,
                      // so the size is what the refusal has to be about.
                      writeBytes(slot, makePng(40, 14, false, 0));
                      fs::resize_file(slot, (16u << 20) + 1);  // sparse: takes no room on the disk
                  },
                  "", "--headless --intervals 1 --assets a", 1, "a/Icones/00-Sombra.png: is larger than 16 MiB"},
        InputCase{"PictureInflatesFarBeyondItsSize", [](const fs::path& d) { writeBytes(shadowSlot(d), bomb()); }, memoryLimit(),
                  "--headless --intervals 1 --assets a", 1,
                  "a/Icones/00-Sombra.png: the PNG has more image data than 40 \u00d7 14"}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// --- The one bounded reader of every file ------------------------------------------

using assets::ReadFailure;

// A file to read, made in `dir`: its path (empty: `dir / "f"`).
struct ReaderCase {
    // Also the end of the work folder's name, so two cases with one name would share a folder as
    // well as clash as tests.
    const char* name;
    // Makes the input and returns the path to hand to the reader, which need not exist: the
    // "Missing" case returns a name that was not created.
    std::function<std::string(const fs::path& dir)> make;
    bool read;                // read whole, or refused
    ReadFailure failure;      // when refused
    const char* why;          // when refused: the reason, without the path
    size_t bytes;             // when read: how many
};

// The limit every case below is read with.
constexpr size_t kLimit = 1000;

// The temporary stream is destroyed at the end of its statement, which flushes and closes the
// file, so its full size is on disk before the path is returned. A second call in the same folder
// replaces the first file.
std::string fileOf(const fs::path& dir, size_t bytes) {
    const fs::path p = dir / "f";
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    return p.string();
}

class BoundedReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(BoundedReader, ReadsARegularFileWithinItsLimitAndRefusesTheRest) {
    const ReaderCase& c = GetParam();
    const fs::path dir = workDir("hb_reader_", c.name);
    const std::string path = c.make(dir);
    // A value no case's file holds. It shows that a refusal does not clear or partly fill `out`,
    // and that a successful read replaces the text instead of appending to it: the empty file must
    // turn it into an empty string.
    std::string out = "untouched";
    assets::ReadProblem problem;
    const bool read = assets::readBoundedFile(path, kLimit, out, problem);
    ASSERT_EQ(read, c.read) << problem.why;
    if (c.read) {
        EXPECT_EQ(problem.failure, ReadFailure::None);
        EXPECT_EQ(out, std::string(c.bytes, 'x'));
        return;
    }
    EXPECT_EQ(problem.failure, c.failure) << problem.why;
    EXPECT_EQ(problem.why, c.why);
    EXPECT_EQ(out, "untouched") << "a refused file leaves `out` as it was";
    // The other form names the file.
    std::string error;
    // Reads the same path a second time through the overload that gives one string. It must refuse
    // again for the same reason, with the path and a colon put in front, so `why` itself has to
    // stay free of the path.
    EXPECT_FALSE(assets::readBoundedFile(path, kLimit, out, error));
    EXPECT_EQ(error, path + ": " + c.why);
}

// The limit is inclusive: 1000 bytes are read and 1001 refused. A name that does not exist, or
// whose parent is a plain file, is `Missing`, while a link to nothing is `NotAFile`, because the
// link itself is there. A link to a regular file is followed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedReader,
    ::testing::Values(
        ReaderCase{"Regular", [](const fs::path& d) { return fileOf(d, 10); }, true, ReadFailure::None, "", 10},
        ReaderCase{"Empty", [](const fs::path& d) { return fileOf(d, 0); }, true, ReadFailure::None, "", 0},
        ReaderCase{"AtTheLimit", [](const fs::path& d) { return fileOf(d, kLimit); }, true, ReadFailure::None, "", kLimit},
        ReaderCase{"OverTheLimit", [](const fs::path& d) { return fileOf(d, kLimit + 1); }, false, ReadFailure::TooLarge,
                   "is larger than 1000 bytes", 0},
        ReaderCase{"ThroughALink",
                   [](const fs::path& d) {
                       // The returned path is not needed. The link's target "f" is relative, so it
                       // is resolved from the folder that holds the link, not from the test's
                       // current directory.
                       fileOf(d, 5);
                       fs::create_symlink("f", d / "link");
                       return (d / "link").string();
                   },
                   true, ReadFailure::None, "", 5},
        ReaderCase{"Missing", [](const fs::path& d) { return (d / "none").string(); }, false, ReadFailure::Missing,
                   "cannot be opened: No such file or directory", 0},
        ReaderCase{"InAFileNotAFolder", [](const fs::path& d) { return fileOf(d, 1) + "/f"; }, false, ReadFailure::Missing,
                   "cannot be opened: Not a directory", 0},
        ReaderCase{"AFolder", [](const fs::path& d) { return d.string(); }, false, ReadFailure::Folder, "is a folder, not a file", 0},
        // Opened without waiting: no writer is needed for the refusal.
        ReaderCase{"ANamedPipe",
                   [](const fs::path& d) {
                       // EXPECT is needed because this lambda returns a string, where ASSERT would
                       // not compile. Nothing opens the writing end, so a reader that opened the
                       // pipe in the ordinary blocking way would hang the test here.
                       EXPECT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
                       return (d / "pipe").string();
                   },
                   false, ReadFailure::NotAFile, "is a named pipe, not a file", 0},
        ReaderCase{"ADevice", [](const fs::path&) { return std::string("/dev/zero"); }, false, ReadFailure::NotAFile,
                   "is a device, not a file", 0},
        ReaderCase{"ALinkToNothing",
                   [](const fs::path& d) {
                       fs::create_symlink("none", d / "link");
                       return (d / "link").string();
                   },
                   false, ReadFailure::NotAFile, "is a link to a file that does not exist", 0}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(BoundedReader, StatesItsLimitInKibibytesOrMebibytes) {
    const fs::path dir = workDir("hb_reader_", "units");
    // 2049 bytes is more than each of the three limits below, so one file serves them all. A limit
    // of 1024 is worded as "1 KiB", 2048 as "2 KiB", and 1 takes the singular "byte".
    const std::string path = fileOf(dir, 2049);
    const std::pair<size_t, const char*> cases[] = {{1024, "is larger than 1 KiB"}, {2048, "is larger than 2 KiB"}, {1, "is larger than 1 byte"}};
    for (const auto& [limit, why] : cases) {
        std::string out;
        assets::ReadProblem problem;
        EXPECT_FALSE(assets::readBoundedFile(path, limit, out, problem));
        EXPECT_EQ(problem.why, why) << limit;
    }
    // Grows the same file with zeros to 3145729 bytes, one more than 3 MiB, to reach the wording
    // in mebibytes.
    fs::resize_file(path, (3u << 20) + 1);  // sparse: takes no room on the disk
    std::string out;
    assets::ReadProblem problem;
    EXPECT_FALSE(assets::readBoundedFile(path, 3u << 20, out, problem));
    EXPECT_EQ(problem.why, "is larger than 3 MiB");
}

// What a stream reader is handed, piece by piece.
struct Taken {
    std::string bytes;
    size_t pieces = 0;
    // The default is larger than any amount a test takes, so the taker goes on accepting until a
    // test sets a smaller number.
    size_t stopAfter = SIZE_MAX;  // bytes taken before `take` says no
    // The returned function holds a pointer to this object, so the `Taken` must outlive the read
    // and stay where it is. Each piece is copied into `bytes`, since a view need not stay valid
    // after the call.
    std::function<bool(std::string_view)> take() {
        return [this](std::string_view piece) {
            bytes.append(piece);
            ++pieces;
            // Judged after the piece was added: the piece that passes `stopAfter` is still counted
            // and kept, and `bytes` can end up larger than `stopAfter`.
            return bytes.size() <= stopAfter;
        };
    }
};

TEST(BoundedStream, ReadsAFileAPipeOrADeviceInPiecesToOneBytePastTheLimit) {
    const fs::path dir = workDir("hb_stream_", "kinds");
    {
        Taken t;
        assets::ReadProblem problem;
        EXPECT_TRUE(assets::readBoundedStream(fileOf(dir, 200000), 300000, t.take(), problem)) << problem.why;
        EXPECT_EQ(t.bytes, std::string(200000, 'x'));
        EXPECT_GT(t.pieces, 1u) << "read in pieces, not whole";
    }
    {
        // A pipe, as /dev/stdin is when the replay is piped in.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Three bytes fit in the pipe's own buffer, so the write returns without a reader. The
        // writing end is closed next: while it stayed open, the reader would wait for more and not
        // see the end of the data.
        ASSERT_EQ(::write(fds[1], "abc", 3), 3);
        ::close(fds[1]);
        Taken t;
        assets::ReadProblem problem;
        // The pipe is reached by a path made from its descriptor's number, so the reading end has
        // to stay open in this process until the read is over.
        EXPECT_TRUE(assets::readBoundedStream("/dev/fd/" + std::to_string(fds[0]), 100, t.take(), problem)) << problem.why;
        ::close(fds[0]);
        EXPECT_EQ(t.bytes, "abc");
    }
    {
        // An endless device: the limit, and one byte past it, are handed over.
        Taken t;
        assets::ReadProblem problem;
        EXPECT_FALSE(assets::readBoundedStream("/dev/zero", 100000, t.take(), problem));
        EXPECT_EQ(problem.failure, ReadFailure::TooLarge);
        EXPECT_EQ(problem.why, "is larger than 100000 bytes");
        // The byte past the limit is what tells an input of exactly 100000 bytes from a longer
        // one. A taker must therefore be ready for one byte more than the limit before the read is
        // refused as too large.
        EXPECT_EQ(t.bytes.size(), 100001u);
    }
    {
        // The taker stops the read: nothing more is handed over.
        Taken t;
        // The first piece of the device already holds more than 10 bytes, so the taker says no at
        // once and `pieces` stays 1. The failure is then `Stopped` and not `TooLarge`, which lets
        // a caller tell its own refusal from the reader's.
        t.stopAfter = 10;
        assets::ReadProblem problem;
        EXPECT_FALSE(assets::readBoundedStream("/dev/zero", 1u << 20, t.take(), problem));
        EXPECT_EQ(problem.failure, ReadFailure::Stopped);
        EXPECT_EQ(t.pieces, 1u);
    }
}

TEST(BoundedStream, RefusesAFolderALinkToNothingAndWhatIsMissing) {
    const fs::path dir = workDir("hb_stream_", "refused");
    fs::create_symlink("none", dir / "link");
    struct Case {
        std::string path;
        ReadFailure failure;
        const char* why;
    };
    const Case cases[] = {{dir.string(), ReadFailure::Folder, "is a folder, not a file"},
                          {(dir / "link").string(), ReadFailure::NotAFile, "is a link to a file that does not exist"},
                          {(dir / "none").string(), ReadFailure::Missing, "cannot be opened: No such file or directory"}};
    for (const Case& c : cases) {
        Taken t;
        assets::ReadProblem problem;
        EXPECT_FALSE(assets::readBoundedStream(c.path, 100, t.take(), problem)) << c.path;
        EXPECT_EQ(problem.failure, c.failure) << c.path;
        EXPECT_EQ(problem.why, c.why) << c.path;
        // The refusal comes before anything is handed over, so a taker sees no data from a path
        // that cannot be read as a stream.
        EXPECT_EQ(t.pieces, 0u) << c.path;
    }
}

// --- The settings file: anything but a small regular file gives the defaults --------

TEST(SettingsFile, WhatIsNotASmallRegularFileGivesTheDefaults) {
    const fs::path dir = workDir("hb_settings_", "kinds");
    // The one case that must come out muted. It has a comment line, leading blanks, spaces around
    // the equals sign and a blank with a carriage return at the end, and none of these may keep
    // the setting from being read.
    std::ofstream(dir / "muted.conf") << "# highway-borvale settings\n  mute = on \r\n";
    // When a setting is given twice the later line wins, and it counts even though no newline ends
    // it.
    std::ofstream(dir / "last.conf") << "mute=on\nmute = off";
    // Over the limit, even though it says to mute.
    std::ofstream(dir / "large.conf") << "mute = on\n" << std::string(64 * 1024, '#') << "\n";
    fs::create_directory(dir / "folder.conf");
    ASSERT_EQ(::mkfifo((dir / "pipe.conf").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool muted;
    };
    // A named pipe or a device must neither wait for a writer nor be read
    // without end.
    const Case cases[] = {{(dir / "muted.conf").string(), true}, {(dir / "last.conf").string(), false},
                          {(dir / "large.conf").string(), false}, {(dir / "folder.conf").string(), false},
                          {(dir / "pipe.conf").string(), false},  {"/dev/zero", false},
                          {(dir / "none.conf").string(), false},  {"", false}};
    // Not muted is also the default, so "large.conf" shows a refusal only because its first line
    // asks for mute. For the pipe and the device, returning at all is part of what is tested.
    for (const Case& c : cases) EXPECT_EQ(front::loadSettings(c.path).muted, c.muted) << c.path;
}

// --- Image data beyond the picture's size -------------------------------------------

struct DataCase {
    const char* name;
    uint32_t w, h;
    bool interlaced;
    int extra;         // bytes of image data beyond the picture's (fewer when negative)
    const char* says;  // the refusal; null: decodes
};

class ImageDataSize : public ::testing::TestWithParam<DataCase> {};

TEST_P(ImageDataSize, ExactlyThePicturesDataDecodesAndMoreIsRefused) {
    const DataCase& c = GetParam();
    std::string error;
    // The slot is given the same size as the header declares, so the size check passes and the
    // amount of image data alone decides the outcome.
    const auto img = assets::decodePng(makePng(c.w, c.h, c.interlaced, c.extra), static_cast<int>(c.w), static_cast<int>(c.h), error);
    if (c.says == nullptr) {
        ASSERT_TRUE(img.has_value()) << error;
        ASSERT_EQ(img->rgb.size(), size_t{c.w} * c.h * 3);
        // The decoded rows follow each other without filter bytes or padding, three bytes a pixel.
        // Each byte is compared with the formula that `makePng` used, so an interlaced picture
        // must come out the same as a plain one.
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(img->rgb[(size_t{y} * c.w + x) * 3 + static_cast<size_t>(ch)], pixelByte(x, y, ch)) << x << "," << y;
    } else {
        EXPECT_FALSE(img.has_value());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// 121 extra bytes are one full row of the 40-pixel picture: the filter byte and 40 * 3 bytes. The
// 21 x 5 size is not a multiple of 8, so the interlaced passes have uneven widths. Too little data
// gets another message than too much.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageDataSize,
    ::testing::Values(DataCase{"Plain", 40, 14, false, 0, nullptr}, DataCase{"Interlaced", 40, 14, true, 0, nullptr},
                      DataCase{"InterlacedOddSize", 21, 5, true, 0, nullptr},
                      DataCase{"OneByteMore", 40, 14, false, 1, "the PNG has more image data than 40 \u00d7 14"},
                      DataCase{"InterlacedOneByteMore", 21, 5, true, 1, "the PNG has more image data than 21 \u00d7 5"},
                      DataCase{"ARowMore", 40, 14, false, 121, "the PNG has more image data than 40 \u00d7 14"},
                      DataCase{"OneByteLess", 40, 14, false, -1, "the PNG cannot be decoded"}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

TEST(ImageDataSize, APictureForASlotOfAnotherSizeIsRefusedBeforeItIsDecoded) {
    std::string error;
    // The picture is one pixel wider than the slot but otherwise well formed, so its size is the
    // one reason to refuse it. The message gives the picture's size first and the slot's second.
    EXPECT_FALSE(assets::decodePng(makePng(41, 14, false, 0), 40, 14, error).has_value());
    EXPECT_EQ(error, "is 41 x 14 pixels, its slot takes 40 x 14");
    // Without a slot, the size the header declares is the bound.
    error.clear();
    EXPECT_TRUE(assets::decodePng(makePng(41, 14, false, 0), error).has_value()) << error;
}

// The bomb is refused before it takes memory: with the address space held
// to 16 MB more than in use, the reason is its size, not a want of memory.
TEST(ImageDataSize, ABombIsRefusedWithinTheMemoryOfItsSlot) {
    const Bytes png = bomb();
    // Guards the test's own input: `bomb` goes on after a failed read, and an empty or shortened
    // file would be refused for reasons that prove nothing here.
    ASSERT_GT(png.size(), 60000u);
    for (const bool forSlot : {true, false}) {
        std::string error;
        const auto img = forSlot ? assets::decodePng(png, 40, 14, error) : assets::decodePng(png, error);
        EXPECT_FALSE(img.has_value());
        EXPECT_EQ(error, "the PNG has more image data than 40 \u00d7 14");
    }
#if !defined(__SANITIZE_ADDRESS__)
    // 16 MiB of headroom is far less than the 60 MiB the data inflates to, so a decoder that
    // inflated everything first would run out of memory. The outcome comes back as a number: 0 for
    // the right reason, 1 for another, 2 when the picture was decoded.
    const int status = runWithAddressSpaceHeadroom(16ull << 20, [&png] {
        std::string error;
        if (assets::decodePng(png, 40, 14, error)) return 2;
        return error.find("more image data than") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << describeChildStatus(status) << " (1: refused for another reason (a want of memory); 2: decoded)";
#endif
}

// --- Replay text as editors write it ------------------------------------------------

struct TextCase {
    const char* name;
    std::string text;
    const char* says;  // the refusal; null: parsed
};

class ReplayText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReplayText, IsParsedOrRefusedShowingTheTokenSafely) {
    const TextCase& c = GetParam();
    replay::Replay r;
    std::string error;
    // The name "f" stands for the file in the messages, so a refusal starts with "f:" and the line
    // number, and the text is parsed from memory without a file.
    const bool parsed = replay::parse(c.text, "f", r, error);
    if (c.says == nullptr) {
        EXPECT_TRUE(parsed) << error;
    } else {
        EXPECT_FALSE(parsed);
        // The whole message is compared, so the line, the quoting and the escapes are all fixed by
        // the table; a change in wording has to be made there too.
        EXPECT_EQ(error, c.says);
    }
}

// Bytes outside printable ASCII are shown as `\x` and two digits, and a backslash is doubled, so
// typed text cannot look like an escaped byte. A 32-byte token is shown whole, a longer one is cut
// and gets "...". In these C++ literals a hex escape takes all hex digits that follow, so the next
// character must not be one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayText,
    ::testing::Values(
        TextCase{"AByteOrderMark", "\xEF\xBB\xBFhighway-replay 1\r\nseed 5\r\n3 -\r\n", nullptr},
        TextCase{"AByteOrderMarkBeforeACommentLine", "\xEF\xBB\xBF# made by hand\nhighway-replay 1\nseed 5\n", nullptr},
        TextCase{"AByteOrderMarkNotAtTheStart", "highway-replay 1\n\xEF\xBB\xBFseed 5\n",
                 "f:2: the second line must be \"seed S\" with S a 32-bit unsigned decimal number"},
        TextCase{"ControlCharactersInAKey", "highway-replay 1\nseed 5\nkey \x1b[2J\x07\n", "f:3: unknown key \"\\x1b[2J\\x07\""},
        TextCase{"ABackslashInAKey", "highway-replay 1\nseed 5\nkey a\\x1b\n", "f:3: unknown key \"a\\\\x1b\""},
        TextCase{"UTF8InAHeldColumn", "highway-replay 1\nseed 5\n3 \xC3\xA9\n",
                 "f:3: the held states \"\\xc3\\xa9\" are not \"-\" or letters of U, D, L, R, B each at most once"},
        TextCase{"AVeryLongCount", "highway-replay 1\nseed 5\n" + std::string(2000, '9') + " U\n",
                 "f:3: the interval count \"99999999999999999999999999999999...\" is not a whole number of 1 or more"},
        TextCase{"ATokenOfExactly32Bytes", "highway-replay 1\nseed 5\nkey " + std::string(32, 'k') + "\n",
                 "f:3: unknown key \"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk\""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// What may come right after the seed line: "cheat on|off" at most once and
// right after it, then "speed N" (how slowly a session was played, 50 to
// 99 %) at most once, before the first step.
struct HeaderCase {
    const char* name;
    const char* afterSeed;
    // -2 is for the rows about speed, where the cheat statement is not the subject and its result
    // is not compared.
    int cheat;         // -1: not stated, 0: off, 1: on; -2: not looked at
    int speed;         // 0: not stated
    const char* says;  // the refusal; null: parsed
};

class HeaderStatement : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderStatement, ComesOnceInItsPlace) {
    const HeaderCase& c = GetParam();
    replay::Replay r;
    std::string error;
    const bool parsed = replay::parse(std::string(kHeader) + c.afterSeed, "f", r, error);
    if (c.says != nullptr) {
        EXPECT_FALSE(parsed);
        EXPECT_EQ(error, c.says);
        return;
    }
    ASSERT_TRUE(parsed) << error;
    if (c.cheat != -2) {
        // A replay that does not state the cheat is kept apart from one that states "off": the
        // first leaves the optional empty, the second fills it with false. The value is read below
        // only when there is one.
        EXPECT_EQ(r.cheat.has_value(), c.cheat >= 0);
        if (r.cheat) {
            EXPECT_EQ(*r.cheat, c.cheat == 1);
        }
    }
    // 0 can stand for "not stated" because a stated speed lies between 50 and 99.
    EXPECT_EQ(r.speed.value_or(0), c.speed);
    // Each accepted case has exactly one statement, "3 -". The cheat and speed lines must end up
    // in their own fields and add no step.
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.steps[0].count, 3u);
}

// 50 and 99 are accepted, 49 and 100 refused: both ends of the speed range are tested from both
// sides. A comment line, a blank line or a comment behind the value does not break "right after
// the seed line", but a speed line does, so cheat has to come before speed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderStatement,
    ::testing::Values(HeaderCase{"CheatOn", "cheat on\n3 -\n", 1, 0, nullptr}, HeaderCase{"CheatOff", "cheat off\n3 -\n", 0, 0, nullptr},
                      HeaderCase{"CheatNotStated", "3 -\n", -1, 0, nullptr},
                      HeaderCase{"CheatAfterACommentAndABlankLine", "# recorded without Cheat.dat\n\ncheat off # here\n3 -\n", 0, 0, nullptr},
                      HeaderCase{"CheatTwice", "cheat on\ncheat on\n3 -\n", -1, 0, "f:4: \"cheat on|off\" may come only once, right after the seed line"},
                      HeaderCase{"CheatAfterAStep", "3 -\ncheat on\n", -1, 0, "f:4: \"cheat on|off\" may come only once, right after the seed line"},
                      HeaderCase{"CheatWithoutItsState", "cheat\n3 -\n", -1, 0, "f:3: \"cheat\" takes on or off"},
                      HeaderCase{"CheatWithAnotherState", "cheat yes\n3 -\n", -1, 0, "f:3: \"cheat\" takes on or off"},
                      HeaderCase{"SpeedAfterTheCheatLine", "cheat off\nspeed 50\n3 -\n", -2, 50, nullptr},
                      HeaderCase{"SpeedRightAfterTheSeed", "speed 99\n3 -\n", -2, 99, nullptr},
                      HeaderCase{"SpeedNotStated", "cheat on\n3 -\n", -2, 0, nullptr},
                      HeaderCase{"SpeedTheGamesOwnSpeed", "speed 100\n3 -\n", -2, 0, "f:3: \"speed\" takes a whole percentage from 50 to 99"},
                      HeaderCase{"SpeedTooSlow", "speed 49\n3 -\n", -2, 0, "f:3: \"speed\" takes a whole percentage from 50 to 99"},
                      HeaderCase{"SpeedNotANumber", "speed 7e1\n3 -\n", -2, 0, "f:3: \"speed\" takes a whole percentage from 50 to 99"},
                      HeaderCase{"SpeedTwice", "speed 60\nspeed 60\n3 -\n", -2, 0, "f:4: \"speed N\" may come only once, before the first interval, key or focus line"},
                      HeaderCase{"SpeedAfterAStep", "3 -\nspeed 60\n", -2, 0, "f:4: \"speed N\" may come only once, before the first interval, key or focus line"},
                      HeaderCase{"SpeedBeforeTheCheatLine", "speed 60\ncheat on\n3 -\n", -2, 0, "f:4: \"cheat on|off\" may come only once, right after the seed line"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(ReplaySteps, RunsOfTheSameHeldStatesAreOneStepOnTheirFirstLine) {
    std::string text = kHeader;
    for (int i = 0; i < 1000; ++i) text += "1 U\n";
    // 2 D and 3 D add up to 5, but the key before 4 D starts a new step. The largest 64-bit count
    // and the 1 after it hold the same states and still stay two steps, since their sum would wrap
    // to 0. That makes six steps.
    text += "2 D\n3 D\nkey p\n4 D\n18446744073709551615 -\n1 -\n";
    replay::Replay r;
    std::string error;
    ASSERT_TRUE(replay::parse(text, "f", r, error)) << error;
    ASSERT_EQ(r.steps.size(), 6u);
    EXPECT_EQ(r.steps[0].count, 1000u);
    EXPECT_EQ(r.steps[0].line, 3);
    EXPECT_EQ(r.steps[1].count, 5u);
    EXPECT_EQ(r.steps[1].line, 1003);
    EXPECT_EQ(r.steps[2].kind, replay::Step::Kind::Key);
    EXPECT_EQ(r.steps[3].count, 4u) << "a key between runs keeps them apart";
    EXPECT_EQ(r.steps[4].count, UINT64_MAX) << "a sum that would not fit is not made";
    EXPECT_EQ(r.steps[5].count, 1u);
}

// The same limits hold for text parsed from memory as for a file.
TEST(ReplaySteps, TextBeyondTheLimitIsRefusedAtTheLineWhereItPassesIt) {
    // Two statements of 4 bytes each, so a position in the text divides evenly into lines. As they
    // alternate, neighbouring statements hold different states and are not joined into one step.
    const std::string line = "1 U\n1 D\n";
    std::string text = kHeader;
    while (text.size() <= replay::kMaxReplayBytes) text += line;
    replay::Replay r;
    std::string error;
    EXPECT_FALSE(replay::parse(text, "f", r, error));
    // Byte 32 MiB (from 0) is in the statement (33554432 - 27) / 4 = 8388601
    // after the two header lines: line 8388604.
    EXPECT_EQ(error, "f:8388604: the replay is larger than 32 MiB, the most a replay file may hold");
}

// --- Command lines ------------------------------------------------------------------

std::vector<std::string> split(const std::string& line) {
    // Splits at white space without any quoting, so no argument in these tables can be empty or
    // contain a blank. The program's own name is not part of the list.
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct CommandCase {
    const char* args;
    const char* says;  // the refusal, in full
};

class CommandLineRefusal : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineRefusal, SaysWhy) {
    const CommandCase& c = GetParam();
    Options o;
    std::string error;
    // Parsed inside the test, without starting the program, so nothing named on these lines is
    // opened or written.
    EXPECT_FALSE(parseCommandLine(split(c.args), o, error)) << c.args;
    EXPECT_EQ(error, c.says) << c.args;
}

// The hint to write "./" appears for options whose value can be a path and not for `--seed`. "-h
// --help" counts as one option given twice, while an unknown argument is reported as unknown even
// when repeated. The tests are named by position, so a case put in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefusal,
    ::testing::Values(
        CommandCase{"--headless --intervals 3 --trace --no-sound",
                    "--trace needs a value, and --no-sound is an option (a file or folder of that name can be given as ./--no-sound)"},
        CommandCase{"--replay --headless", "--replay needs a value, and --headless is an option (a file or folder of that name can be given as ./--headless)"},
        CommandCase{"--seed --intervals 3", "--seed needs a value, and --intervals is an option"},
        CommandCase{"--headless --intervals 3 --seed 1 --seed 1", "--seed is given twice"},
        CommandCase{"--no-sound --no-sound", "--no-sound is given twice"},
        CommandCase{"-h --help", "--help is given twice"},
        CommandCase{"--headless --intervals 3 --trace a --trace b", "--trace is given twice"},
        CommandCase{"--headless --intervals 3 --scale 2", "--scale sizes the window: a headless run has none"},
        CommandCase{"--headless --intervals 3 --scale 1", "--scale sizes the window: a headless run has none"},
        CommandCase{"--scale 2 --fullscreen",
                    "--scale and --fullscreen cannot be used together: --fullscreen sizes the picture to the desktop"},
        CommandCase{"--headless --intervals 3 --fullscreen", "--fullscreen fills the desktop with the window: a headless run has none"},
        CommandCase{"--export-assets d --trace t", "--export-assets writes the pictures and sounds and exits: --trace cannot be used with it"},
        CommandCase{"--export-assets d --assets e",
                    "--export-assets writes the pictures and sounds and exits: --assets cannot be used with it"},
        CommandCase{"--headless --replay r --record x",
                    "--record writes a windowed game down; a headless run already has its replay"},
        CommandCase{"--headless --replay r --intervals 3", "--intervals and --replay cannot be used together"},
        CommandCase{"--soak 10", "--soak is for headless runs: add --headless"},
        CommandCase{"--bogus --bogus", "unknown argument \"--bogus\" (see --help)"},
        CommandCase{"--share 1", "--share needs --page URL, the address of the page that plays the link"},
        CommandCase{"--page https://x.example/", "--page gives the address for --share's link: give --share N too"},
        CommandCase{"--share 0 --page https://x.example/", "--share 0: not the place of a record, 1 to 10 (see --scores)"},
        CommandCase{"--share 1 --page https://x.example/ --watch 2",
                    "--share prints a link and exits: it cannot be used with --scores, --verify or --watch"},
        CommandCase{"--share 1 --page https://x.example/ --replay r", "--share prints a link and exits: it runs no game of its own"},
        CommandCase{"--share 1 --page https://x.example/ --classic", "--classic keeps no records: --share needs them"},
        CommandCase{"--watch r.replay --headless",
                    "--watch plays a replay in the window: it cannot be used with --headless, --replay, --autopilot or --intervals"},
        CommandCase{"--watch https://x.example/#watch=abc --classic",
                    "--classic turns off the players' layer, which plays a watched replay: --watch cannot be used with it"},
        CommandCase{"--watch 1 --watch r.replay", "--watch is given twice"},
        CommandCase{"--watch 11", "--watch 11: not the place of a record, 1 to 10 (see --scores)"},
        CommandCase{"--watch --no-sound", "--watch needs a value, and --no-sound is an option (a file or folder of that name can be given as ./--no-sound)"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return "Case" + std::to_string(info.index); });

// Combinations that work keep working.
TEST(CommandLineAccepted, CombinationsThatApply) {
    // Values that begin with a dash are taken when they are no option's name ("-r") or have "./"
    // in front. In the same way "--watch 3" is the place of a record, but "--watch ./5" is a file
    // named 5.
    const char* accepted[] = {
        "--headless --no-sound --intervals 3",
        "--headless --export-assets d",
        "--export-assets ./--d",
        "--scale 2 --no-sound --record r.replay --autopilot",
        "--fullscreen --replay r.replay --screenshot s.png",
        "--headless --soak 10 --autopilot --trace t --screenshot s --assets a --seed 4",
        "--headless --replay r --seed 1 --trace ./--no-sound",
        "--headless --replay -r",
        "--help --no-sound --scale 2",
        "--version --headless",
        "--watch 3",
        "--watch r.replay --scale 2",
        "--watch ./5",
        "--watch https://x.example/jogo/#watch=abc",
        "--share 2 --page https://x.example/jogo/ --records d",
    };
    for (const char* args : accepted) {
        // New for every line, so that no option is still set from the line before and reported as
        // given twice.
        Options o;
        std::string error;
        EXPECT_TRUE(parseCommandLine(split(args), o, error)) << args << ": " << error;
    }
}

// The help shows each option with its own description: the words that
// belong to an option sit in the lines right below its name.
TEST(CommandLineHelp, EachOptionIsDescribedUnderItsOwnName) {
    std::map<std::string, std::string> described;  // option -> its description
    std::string current;
    std::istringstream lines(usageText());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  --", 0) == 0) {
            // The name runs from column 2 to the next space: in "  --budget INTERVALS" that space
            // is at 10, so 8 characters are taken. Without a space the length becomes huge and
            // `substr` takes the rest of the line. What follows the name starts the description.
            current = line.substr(2, line.find(' ', 2) - 2);
            described[current] = line.substr(2 + current.size());
        } else if (line.rfind("                       ", 0) == 0 && !current.empty()) {
            // A line indented by 23 blanks continues the option above it, with its text joined by
            // one space. Changing the indentation of the help means changing the literal and this
            // number together.
            described[current] += " " + line.substr(23);
        } else {
            // Any other line, such as a blank one, closes the description, so indented text
            // further down is not added to the last option by mistake.
            current.clear();
        }
    }
    for (const std::string_view option : kOptionNames) EXPECT_EQ(described.count(std::string(option)), 1u) << option;
    // With the loop above, equal counts mean that both lists hold the same names. This has to stay
    // before the look-ups below, because `operator[]` adds an entry for a name it does not find.
    EXPECT_EQ(described.size(), std::size(kOptionNames)) << "the help shows only options the command line takes";
    EXPECT_NE(described["--export-assets"].find("and exit"), std::string::npos)
        << described["--export-assets"];
    EXPECT_EQ(described["--classic"].find("exit"), std::string::npos) << described["--classic"];
}

TEST(CommandLineProgram, AForgottenValueWritesNothingAndDotSlashNamesAFileLikeAnOption) {
    const fs::path dir = workDir("hb_safety_", "dashes");
    const ProgramRun refused = runProgram(dir, "", "--headless --intervals 3 --trace --no-sound");
    // Status 2 is a command line that was refused, unlike the 1 of an input that could not be
    // used. The check on the folder below shows that "--no-sound" was not taken as the trace's
    // file name.
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("--no-sound is an option"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "--no-sound"));
    const ProgramRun taken = runProgram(dir, "", "--headless --intervals 3 --trace ./--no-sound");
    EXPECT_EQ(taken.status, 0) << taken.err;
    // The same name with "./" in front is a file: three intervals give three ticks, and the trace
    // has one line more.
    EXPECT_EQ(lineCount(readAll(dir / "--no-sound")), 4u);
}

// --- An export that fails partway ---------------------------------------------------

// Every path below `dir`, relative, sorted.
std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> out;
    // A folder that is not there gives an empty list, where the iterator would throw. The export
    // into a new place starts from this state, and the comparison afterwards treats an absent
    // folder and an empty one alike.
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    // Directory iteration has no fixed order, so two listings can only be compared once sorted.
    // Folders are listed as well as files, but just by name: contents are not compared.
    std::sort(out.begin(), out.end());
    return out;
}

struct ExportCase {
    const char* name;
    // Gets the export's target, "out/assets" in the work folder, which is not created beforehand.
    // A case that wants something there has to make the parent folders too.
    std::function<void(const fs::path& target)> setUp;  // before the export
    const char* prefix;
    const char* says;
};

class ExportFailsPartway : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportFailsPartway, LeavesThePlaceAsItWas) {
    const ExportCase& c = GetParam();
    const fs::path dir = workDir("hb_safety_export_", c.name);
    const fs::path target = dir / "out" / "assets";
    c.setUp(target);
    // Taken from "out" and not from the target, so that a temporary file or folder left beside
    // "assets" would also be noticed after the failed export.
    const std::vector<std::string> before = tree(dir / "out");
    const ProgramRun r = runProgram(dir, c.prefix, "--export-assets out/assets");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(tree(dir / "out"), before) << r.err;
    // Once the cause is gone, the export goes through.
    const ProgramRun again = runProgram(dir, "", "--export-assets out/assets2");
    EXPECT_EQ(again.status, 0) << again.err;
    // `tree` lists folders as well as files, and the sum of 66 counts both. Adding or removing
    // something that is exported changes this number. The second target is a new folder, so
    // whatever `setUp` left in the first cannot get in its way.
    EXPECT_EQ(tree(dir / "out" / "assets2").size(), 5u + 53u + 8u);
}

// A file size limit stops a write partway (SIGXFSZ ignored, so that the
// write fails as on a full disk); a folder in the place of the last sound
// stops the export at its very end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFailsPartway,
    ::testing::Values(ExportCase{"IntoANewFolderOnAFullDisk", [](const fs::path&) {}, "trap '' XFSZ; ulimit -f 1;",
                                 "cannot be written"},
                      ExportCase{"IntoAFolderWithAFolderInTheWay",
                                 [](const fs::path& t) {
                                     // The folder bears the sound's file name and is not empty, so
                                     // a file cannot be renamed over it and a plain removal fails
                                     // too. The export must also leave "keep" inside it alone.
                                     fs::create_directories(t / "Waves" / "7-Introducao.wav" / "keep");
                                     // A file that does not belong to the export. Undoing a failed
                                     // export must take back its own files and not clear the
                                     // folder, or this one would be gone from the second listing.
                                     std::ofstream(t / "notes.txt") << "mine\n";
                                 },
                                 "", "out/assets/Waves/7-Introducao.wav: cannot be written"}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hb::test
