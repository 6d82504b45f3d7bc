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
#include <string>
#include <string_view>
#include <vector>

#include "components/Input.h"
#include "run/OutputFile.h"

namespace hb::replay {

struct Step {
    enum class Kind : uint8_t { Intervals, Key, FocusOff, FocusOn };
    Kind kind = Kind::Intervals;
    uint64_t count = 0;               // Intervals
    components::TDXInputStates held;    // Intervals
    uint16_t key = 0;                 // Key: a virtual-key code
    int line = 0;                     // where it stands in the file
};

struct Replay {
    uint32_t seed = 0;
    std::vector<Step> steps;
};

// Parses the text of a replay file. On failure, `error` names the file and
// the line: "FILE:LINE: what is wrong".
bool parse(std::string_view text, const std::string& fileName, Replay& out, std::string& error);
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
    bool open(const std::string& path, uint32_t seed, std::string& error);
    bool isOpen() const { return file_.isOpen(); }
    void tick(components::TDXInputStates held);
    void key(uint16_t key);
    void focus(bool on);
    // Writes what is pending and puts the file in place; false with a
    // reason when anything could not be written. A recording never closed
    // leaves what was there before.
    bool close(std::string& error);

private:
    void flushRun();
    void write(const std::string& line) { file_.write(line); }
    run::OutputFile file_;
    uint64_t runCount_ = 0;
    components::TDXInputStates runHeld_;
};

}  // namespace hb::replay
