// Benchmarks of one tick of the frame loop, drawing into the surface, and
// the floor no drawing can beat: copying one frame's bytes. The tick
// benchmarks count heap allocations made inside the ticks.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "../tests/TestSupport.h"
#include "assets/AssetStore.h"
#include "rules/Traffic.h"

namespace {

std::atomic<uint64_t> gAlocacoes{0};

// Kept out of line so that the compiler does not pair a malloc it can see
// with the delete of an unrelated new expression.
[[gnu::noinline]] void* aloca(std::size_t n) {
    gAlocacoes.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n == 0 ? 1 : n);
}
[[gnu::noinline]] void libera(void* p) { std::free(p); }

}  // namespace

// Every allocation of the program passes through here and is counted.
void* operator new(std::size_t n) {
    if (void* p = aloca(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return aloca(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return aloca(n); }
void operator delete(void* p) noexcept { libera(p); }
void operator delete[](void* p) noexcept { libera(p); }
void operator delete(void* p, std::size_t) noexcept { libera(p); }
void operator delete[](void* p, std::size_t) noexcept { libera(p); }

namespace {

using hb::TJogo;

// The real pictures when they are built in, plain ones otherwise, and the
// embedded font so that the texts are really rendered.
struct Mesa {
    std::unique_ptr<hb::components::FontFace> fonte;
    std::unique_ptr<hb::test::Harness> h;
    bool reais = false;

    Mesa() {
        hb::AssetSet set;
        std::string erro;
        reais = hb::assets::loadEmbeddedAssets(set, erro);
        if (!reais) set = hb::test::plainAssets();
        size_t tamanho = 0;
        if (const uint8_t* dados = hb::assets::embeddedFont(tamanho)) fonte = hb::components::FontFace::load(dados, tamanho);
        h = std::make_unique<hb::test::Harness>(12345, false, std::move(set));
        h->platform.font = fonte.get();
        h->form->DXDraw1.Surface.Canvas.SetFontFace(fonte.get());
        if (fonte) {
            // The sizes the game draws with: rendered ahead, as the game's
            // start-up may do, so that the measured ticks find them ready.
            for (int pontos : {15, 42, 75, 80}) fonte->warm(hb::components::FontFace::emPixels(pontos));
        }
    }
    TJogo& g() { return h->form->g; }
};

// Phase 6 after its opening: the five walkers, every other slot a vehicle
// somewhere along its lane, the character walking on the bottom sidewalk.
void ocupado(Mesa& m) {
    hb::TForm1& f = *m.h->form;
    m.h->tick(hb::test::states({hb::components::isButton1}));
    TJogo& g = m.g();
    g.fase = 6;
    for (uint8_t fase = 2; fase <= 6; ++fase) {
        const hb::TCaminhanteFase* c = hb::caminhantedafase(fase);
        f.criainimigo(c->x, c->y, c->tipo);
    }
    for (int i = 0; g.inimigos[hb::kNumInimigos - 1].tipo == 0 || i < hb::kNumInimigos; ++i) {
        const hb::TFaixa& faixa = hb::kFaixas[i % 8];
        g.esperainimigo = 0;
        f.criainimigo(60 + (i * 97) % 700, faixa.y, static_cast<uint8_t>((faixa.paradireita ? 1 : 4) + i % 3));
        bool cheio = true;
        for (const hb::TInimigo& s : g.inimigos) cheio &= s.tipo != 0;
        if (cheio) break;
    }
    g.esperafase = 0;
    g.congelado = false;
    g.jogadorx = 200;
    // Warm-up ticks: every size of text and every image has been drawn once.
    for (int i = 0; i < 3; ++i) m.h->tick(hb::test::states({hb::components::isRight}));
}

void BM_BusyGameTick(benchmark::State& state) {
    Mesa m;
    ocupado(m);
    const TJogo foto = m.g();
    const hb::TRandom rng = m.h->form->rng;
    const auto direita = hb::test::states({hb::components::isRight});
    uint64_t alocacoes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m.g() = foto;  // the same busy state every time
        m.h->form->rng = rng;
        state.ResumeTiming();
        const uint64_t antes = gAlocacoes.load(std::memory_order_relaxed);
        m.h->tick(direita);
        alocacoes += gAlocacoes.load(std::memory_order_relaxed) - antes;
        benchmark::DoNotOptimize(std::as_const(m.h->form->DXDraw1.Surface).pixels().data());
    }
    int ocupados = 0;
    for (const hb::TInimigo& s : m.g().inimigos) ocupados += s.tipo != 0;
    state.counters["slots_in_use"] = ocupados;
    state.counters["walking"] = m.g().estado == hb::kAndando;
    state.counters["real_pictures"] = m.reais;
    state.counters["font"] = m.fonte != nullptr;
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(alocacoes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BusyGameTick);

void BM_TitleTick(benchmark::State& state) {
    Mesa m;
    for (int i = 0; i < 6; ++i) m.h->tick();
    uint64_t alocacoes = 0;
    for (auto _ : state) {
        const uint64_t antes = gAlocacoes.load(std::memory_order_relaxed);
        m.h->tick();
        alocacoes += gAlocacoes.load(std::memory_order_relaxed) - antes;
        benchmark::DoNotOptimize(std::as_const(m.h->form->DXDraw1.Surface).pixels().data());
    }
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(alocacoes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TitleTick);

void BM_FrameCopyFloor(benchmark::State& state) {
    const size_t bytes = size_t{800} * 600 * 4;
    std::vector<uint32_t> origem(bytes / 4, 0x00808080u), destino(bytes / 4);
    for (auto _ : state) {
        std::memcpy(destino.data(), origem.data(), bytes);
        benchmark::DoNotOptimize(destino.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_FrameCopyFloor);

}  // namespace

BENCHMARK_MAIN();
