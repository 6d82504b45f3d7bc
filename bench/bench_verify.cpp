// Benchmarks of the verification of a run (run/Verify.h) next to today's
// headless replay of the same input: ticks a second on the long replays of
// the release checks and on an autopilot run, verifications a second of a
// typical 30,000-tick run, and the memory one verifier holds.
//
// "headless" is the replay as the program played a record's before the
// verification existed: every frame drawn into the draw log, no pixel set,
// a listener for the games. "plain" is `--headless --replay` without a
// trace: the frames are neither logged nor painted, but drawn all the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "run/Run.h"
#include "run/Replay.h"
#include "run/Session.h"
#include "run/Verify.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string releaseReplay(int n) { return readFile(std::string(HB_SOURCE_DIR) + "/tests/release/replays/long" + std::to_string(n) + ".replay"); }

// An autopilot run of `intervals` intervals, recorded as a replay.
std::string autopilotReplay(uint64_t intervals) {
    hb::Options options;
    options.headless = true;
    options.autopilot = true;
    options.intervals = intervals;
    options.seed = 2027;
    hb::Session session;
    std::string error;
    if (!session.prepare(options, error)) return "";
    hb::run::HeadlessHost host;
    hb::run::RunSetup setup;
    setup.paint = false;
    setup.keepReplay = true;
    hb::run::Run run(session, host, std::move(setup));
    run.start();
    if (!run.play(error)) return "";
    return run.recordedReplay();
}

// Each input made when first asked for.
const std::string& input(int which) {
    static std::string inputs[5];
    static bool made[5] = {};
    if (!made[which]) {
        inputs[which] = which < 3 ? releaseReplay(which + 1) : autopilotReplay(which == 3 ? 200000 : 30000);
        made[which] = true;
    }
    return inputs[which];
}
const char* const kNames[] = {"long1", "long2", "long3", "autopilot-200000", "autopilot-30000"};

// Today's headless replay of the input: the same session and loop as the
// program's, drawing every frame.
uint64_t headlessReplay(const std::string& text, bool logged) {
    hb::SessionData data;
    data.replay.emplace();
    std::string error;
    if (!hb::replay::parse(text, "replay", *data.replay, error)) return 0;
    hb::Options options;
    options.headless = true;
    hb::Session session;
    if (!session.prepare(options, std::move(data), error)) return 0;
    hb::run::RunSetup setup;
    setup.paint = false;
    hb::run::LastGame games;
    uint64_t ticks = 0;
    if (logged) hb::run::playHeadless(session, std::move(setup), {&games}, error, [&](const hb::run::View& v) { ticks = v.ticks(); });
    else hb::run::playHeadless(session, std::move(setup), {}, error, [&](const hb::run::View& v) { ticks = v.ticks(); });
    return ticks;
}

void BM_HeadlessReplay(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    uint64_t ticks = 0;
    for (auto _ : state) ticks += headlessReplay(text, state.range(1) != 0);
    state.SetLabel(std::string(kNames[state.range(0)]) + (state.range(1) != 0 ? " headless" : " plain"));
    state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessReplay)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_Verify(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    hb::run::Verifier verifier;
    uint64_t ticks = 0;
    for (auto _ : state) {
        verifier.begin(text);
        verifier.run(UINT64_MAX);
        ticks += verifier.verdict().ticks;
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + " verified");
    state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Verify)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Verifications a second of a typical 30,000-tick run on one core, in one
// process: the verifier made once, each run begun and played.
void BM_VerificationsOf30000Ticks(benchmark::State& state) {
    const std::string& text = input(4);
    hb::run::Verifier verifier;
    for (auto _ : state) {
        verifier.begin(text);
        verifier.run(UINT64_MAX);
        benchmark::DoNotOptimize(verifier.verdict().ticks);
    }
    state.counters["verifications_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ticks"] = static_cast<double>(verifier.verdict().ticks);
}
BENCHMARK(BM_VerificationsOf30000Ticks)->Unit(benchmark::kMillisecond);

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The memory one verifier holds: the resident set beyond the program's at
// rest (with the pictures and sounds that the verifiers of a process share,
// loaded once), with the verifier made and a run verified (run this one
// alone, in a process of its own: bench/figures.sh does). "with_shared"
// counts the shared pictures and sounds too.
void BM_VerifierMemory(benchmark::State& state) {
    // Read from its file: no session has run in the process before.
    const std::string text = releaseReplay(1);
    long beyond = 0, withShared = 0;
    for (auto _ : state) {
        const long atStart = residentKiB();
        std::string error;
        if (!hb::run::loadSharedAssets(error)) state.SkipWithError(error.c_str());
        const long before = residentKiB();
        hb::run::Verifier verifier;
        verifier.begin(text);
        verifier.run(UINT64_MAX);
        beyond = residentKiB() - before;
        withShared = residentKiB() - atStart;
        benchmark::DoNotOptimize(verifier.verdict().ticks);
    }
    state.counters["rss_beyond_kib"] = static_cast<double>(beyond);
    state.counters["with_shared_kib"] = static_cast<double>(withShared);
}
BENCHMARK(BM_VerifierMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
