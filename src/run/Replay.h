// Replay files: a recorded or scripted input for a run, one statement a
// line. Parsing, and writing a session down as a replay.
//
//   highway-replay 1
//   seed 12345
//   40 -          forty timer intervals with nothing held
//   300 U         three hundred with isUp held
//   key p         a key-down event before the next interval
//   focus off     the application loses the foreground
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/Input.h"
#include "run/OutputFile.h"

namespace hb::replay {

// Fields are ordered widest first so that a step takes 24 bytes: a long
// replay is held in memory as its steps.
struct Step {
    enum class Kind : uint8_t { Intervals, Key, FocusOff, FocusOn };
    uint64_t count = 0;               // Intervals
    components::TDXInputStates held;  // Intervals
    int line = 0;                     // where it stands in the file (its first line)
    uint16_t key = 0;                 // Key: a virtual-key code
    Kind kind = Kind::Intervals;
};

struct Replay {
    uint32_t seed = 0;
    // "cheat on" / "cheat off": whether the cheat file was there when the
    // session was recorded. Without the statement, the current folder says.
    std::optional<bool> cheat;
    // "speed N": the session was played at N % of the game's own speed (50
    // to 99), slowed for the player; none at the game's own speed. It tells
    // how the run was played and changes nothing of how it replays.
    std::optional<int> speed;
    // Consecutive "COUNT HELD" lines with the same HELD are one step.
    std::vector<Step> steps;
};

// The most a replay may hold, so that reading one takes bounded memory
// whatever it is given (a 2 GB file, /dev/zero): longer files and lines are
// refused with a message that states the limit. Being under the byte limit
// also keeps the line number well inside an int.
inline constexpr uint64_t kMaxReplayBytes = uint64_t{32} << 20;  // 32 MiB
inline constexpr size_t kMaxLineBytes = 4096;

// Parses the text of a replay file. On failure, `error` names the file and
// the line: "FILE:LINE: what is wrong". A UTF-8 byte-order mark before the
// first line is skipped.
bool parse(std::string_view text, const std::string& fileName, Replay& out, std::string& error);
// Reads a replay file as a stream (a pipe or a device works too) and parses
// it as it comes; a folder, a link to nothing or a read error is a message
// naming the file.
bool load(const std::string& path, Replay& out, std::string& error);

// The HELD column: "UDLRB" letters in this order, or "-".
std::string heldText(components::TDXInputStates held);
// The key name of a replay line: "esc", "p", "f1" or the decimal code.
std::string keyName(uint16_t key);

// Writes a session as a replay while it runs: each tick that ran becomes a
// "1 HELD" line, merged into "COUNT HELD" runs, with the key and focus
// events between them in the order they came. Every write is checked.
class Recorder {
public:
    // Makes the output file ready (--record); the recording itself starts
    // with begin.
    bool open(const std::string& path, std::string& error) { return file_.open(path, error); }
    bool hasFile() const { return file_.isOpen(); }
    // Starts the recording: the header, the seed, whether the cheat file
    // was there, and the speed when the session is played slowed.
    void begin(uint32_t seed, bool cheat, int speedPercent = 100);
    bool isOpen() const { return begun_; }
    void tick(components::TDXInputStates held);
    void key(uint16_t key);
    void focus(bool on);
    // The replay recorded so far, whole: it plays back to the state the
    // session is in now.
    std::string text() const;
    // Writes the recording to its file and puts it in place; false with a
    // reason when anything could not be written. A recording never closed
    // leaves what was there before.
    bool close(std::string& error);

private:
    void flushRun();
    run::OutputFile file_;
    bool begun_ = false;
    std::string text_;
    uint64_t runCount_ = 0;
    components::TDXInputStates runHeld_;
};

}  // namespace hb::replay
