// Replay files: a recorded or scripted input for a run, one statement a
// line. Parsing, and writing a session down as a replay.
//
//   highway-replay 1
//   seed 12345
//   40 -          forty timer intervals with nothing held
//   300 U         three hundred with isUp held
//   key p         a key-down event before the next interval
//   focus off     the application loses the foreground
//
// A record's replay holds its own game alone: it starts on the title in
// the tick that starts the game, with the generator's state of that moment
// as its seed and, in "state" and "inimigo" lines, what the game takes
// over from the session before it (see StartState).
#pragma once

#include <cstdint>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/Input.h"
#include "run/OutputFile.h"
#include "state/Estado.h"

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

// The game state a run starts from where it is not the creation handler's:
// what a game started later in a session takes over from before its start.
// A new game resets nearly everything; what it does not reset, and a game
// still reads or shows, is the title's cycle and colours (the tick that
// starts a game draws the title first), the spawn cooldown, the thrown
// character's height and push, and the stale contents of the free vehicle
// slots (their y orders the depth sort, and the trace lists them). Each
// is set after the creation handler, before the first interval. None of
// them counts towards a score: the game resets everything that does.
//
//   state ciclo 4                 a variable of the game state, by name
//   inimigo 3 X Y ESQ TOPO DIR BASE QUADRO ANIMACAO ANIMACAOMAX BUZINA ANGULO VELOCIDADE
//                                 free vehicle slot 3 (tipo 0), in the trace's order
struct StartState {
    std::optional<uint8_t> ciclo;
    std::array<std::optional<TColor>, 3> cores;  // cor1, cor2, cor3
    std::optional<uint8_t> esperainimigo;
    std::optional<double> altura;
    std::optional<double> impulso;
    std::array<std::optional<TInimigo>, kNumInimigos> inimigos;  // each with tipo 0
    bool empty() const;
    bool operator==(const StartState&) const = default;
};

// What a game that starts in a tick on the title takes over from `before`,
// the state before that tick: what differs from a freshly created game's.
StartState carriedInto(const TJogo& before);
// Sets the start state in a game the creation handler has just made.
void applyStart(const StartState& start, TJogo& g);

struct Replay {
    uint32_t seed = 0;
    // "cheat on" / "cheat off": whether the cheat file was there when the
    // session was recorded. Without the statement, the current folder says.
    std::optional<bool> cheat;
    // "speed N": the session was played at N % of the game's own speed (50
    // to 99), slowed for the player; none at the game's own speed. It tells
    // how the run was played and changes nothing of how it replays.
    std::optional<int> speed;
    // "state" and "inimigo" lines: none in a replay of a whole session.
    StartState start;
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
//
// Beside the whole session it keeps the replay of the game in play alone,
// from the tick that started it: the one a record keeps. It starts with
// the generator's state before that tick as its seed and the start state
// the game takes over (StartState), so that it plays that game tick for
// tick as the session does, however long the session was before it.
class Recorder {
public:
    // Makes the output file ready (--record); the recording itself starts
    // with begin.
    bool open(const std::string& path, std::string& error) { return file_.open(path, error); }
    bool hasFile() const { return file_.isOpen(); }
    // Starts the recording: the header, the seed, whether the cheat file
    // was there, the speed when the session is played slowed, and the
    // start state the session's game was given (a replay of one game
    // played again).
    void begin(uint32_t seed, bool cheat, int speedPercent = 100, const StartState& start = {});
    bool isOpen() const { return begun_; }
    // Before a tick on the title, the only screen on which a game starts:
    // the game state and the generator's state it runs from, kept in case
    // the tick starts a game.
    void beforeTitleTick(const TJogo& g, uint32_t randSeed);
    void tick(components::TDXInputStates held);
    void key(uint16_t key);
    void focus(bool on);
    // The tick recorded last started a game: the game's own replay begins
    // with that tick.
    void gameStarted();
    // The replay recorded so far, whole: it plays back to the state the
    // session is in now.
    std::string text() const;
    // The replay of the game started last, from its first tick to now: it
    // plays that game as the session did. The whole session's while no
    // game has started.
    std::string gameText() const;
    // Writes the recording to its file and puts it in place; false with a
    // reason when anything could not be written. A recording never closed
    // leaves what was there before.
    bool close(std::string& error);

private:
    // One replay being written: its text so far and the run of ticks with
    // the same held states not written yet.
    struct Lane {
        std::string text;
        uint64_t runCount = 0;
        components::TDXInputStates runHeld;
        void flushRun();
        void tick(components::TDXInputStates held);
        void line(std::string_view statement);
        std::string whole() const;
    };
    std::string header(uint32_t seed, const StartState& start) const;

    run::OutputFile file_;
    bool begun_ = false;
    bool cheat_ = false;
    int speedPercent_ = 100;
    Lane session_;
    Lane game_;
    bool gameBegun_ = false;
    // The state before the last title tick, while it may start a game.
    TJogo titleBefore_;
    uint32_t seedBefore_ = 0;
    bool haveTitleBefore_ = false;
};

// A start state's "state" and "inimigo" lines, as a replay writes them.
std::string startLines(const StartState& start);

// The replay written in the one way the program writes replays: what the
// Recorder writes for the same content (its header, its start state, its
// steps as "COUNT HELD", "key NAME" and "focus on|off" lines), so that a
// replay the game recorded is written back byte for byte, and two texts
// that parse to the same replay (CR LF line ends, comments, blanks, a
// byte-order mark, a count split over lines, "key 27" for "key esc") are
// written the same. A "cheat" line is written only when the replay has
// one: without it, a replay means something else (the folder says).
std::string canonicalText(const Replay& replay);

}  // namespace hb::replay
