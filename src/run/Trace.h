// The state trace: one JSON line per tick that ran, with the whole game
// state, both pools, the sounds started and every drawing operation, so
// that a run can be compared tick by tick with another.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "components/DrawLog.h"
#include "shell/Estado.h"

namespace hb::trace {

// Appends the JSON line of one tick (without the newline) to `out`.
void formatTick(std::string& out, uint64_t tick, uint64_t interval, const TJogo& g, const components::TickLog& log);
// Appends a double in the shortest form that reads back to the same bits.
void appendDouble(std::string& out, double v);

class Writer {
public:
    ~Writer();
    bool open(const std::string& path, uint32_t seed, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    void tick(uint64_t tick, uint64_t interval, const TJogo& g, const components::TickLog& log);
    // False with a reason when anything could not be written.
    bool close(std::string& error);
    bool failed() const { return failed_; }

private:
    void write(const std::string& s);
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string line_;
    bool failed_ = false;
};

}  // namespace hb::trace
