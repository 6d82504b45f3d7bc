// The state trace: one JSON line per tick that ran, with the whole game
// state, both pools, the sounds started and every drawing operation, so
// that a run can be compared tick by tick with another.
#pragma once

#include <cstdint>
#include <string>

#include "components/DrawLog.h"
#include "run/OutputFile.h"
#include "state/Estado.h"

namespace hb::trace {

// Appends the JSON line of one tick (without the newline) to `out`.
void formatTick(std::string& out, uint64_t tick, uint64_t interval, const TJogo& g, const components::TickLog& log);
// Appends a double in the shortest form that reads back to the same bits.
void appendDouble(std::string& out, double v);

// Writes the trace file: the header at once, a line after every tick. The
// file is put in place whole by close; a trace never closed leaves what
// was there before.
class Writer {
public:
    bool open(const std::string& path, uint32_t seed, std::string& error);
    // Keeps the trace in memory instead (text()).
    void openInMemory(uint32_t seed);
    bool isOpen() const { return memory_ || file_.isOpen(); }
    // The trace kept in memory: the header line, then a line a tick.
    const std::string& text() const { return text_; }
    void tick(uint64_t tick, uint64_t interval, const TJogo& g, const components::TickLog& log);
    // False with a reason when anything could not be written.
    bool close(std::string& error);
    bool failed() const { return file_.failed(); }

private:
    void write(std::string_view bytes);

    run::OutputFile file_;
    bool memory_ = false;
    std::string text_;
    std::string line_;
};

}  // namespace hb::trace
