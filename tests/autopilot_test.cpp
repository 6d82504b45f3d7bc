// The autopilot: whole games from the title through a game over and back,
// the button presses it makes, the item it walks to, and hand-made traffic
// it must not step into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/Autopilot.h"
#include "TestSupport.h"
#include "state/Estado.h"

namespace hb {
namespace {

using components::isButton1;
using components::isDown;
using components::isLeft;
using components::isRight;
using components::isUp;
using components::TDXInputStates;
using test::Harness;
using test::states;

// One tick played by the autopilot.
void autoTick(Harness& h, Autopilot& ap) { h.tick(ap.decide(h.g())); }

std::string show(TDXInputStates s) {
    std::string out;
    const char* names[] = {"U", "D", "L", "R", "B1", "B2", "B9"};
    for (int i = 0; i <= components::isButton9; ++i)
        if (s.contains(static_cast<components::TDXInputState>(i))) out += names[i];
    return out.empty() ? "-" : out;
}

TEST(AutopilotGame, StartsReachesPhaseThreeEndsAndStartsAgain) {
    for (uint32_t seed : {1u, 2024u, 777777u, 4000000000u}) {
        SCOPED_TRACE(seed);
        Harness h(seed);
        Autopilot ap;
        TJogo& g = h.g();
        autoTick(h, ap);
        ASSERT_EQ(g.tela, kTelaJogo) << "the first tick presses Z on the title";
        ASSERT_EQ(g.fase, 1);

        int ticks = 0;
        while (g.fase < 3 && ticks < 15000) {
            autoTick(h, ap);
            ++ticks;
            ASSERT_EQ(g.tela, kTelaJogo);
        }
        ASSERT_GE(g.fase, 3) << "after " << ticks << " ticks, lives " << int{g.vidas};

        // The last life goes: the character is knocked down with none left.
        g.vidas = 0;
        g.estado = kDerrubado;
        g.contador = 0;
        ticks = 0;
        while (g.tela == kTelaJogo && ticks < 400) {
            autoTick(h, ap);
            ++ticks;
        }
        ASSERT_EQ(g.tela, kTelaTitulo) << "the game-over message takes a new press of Z";
        // Z was down at the message, so it must be let go before it counts.
        EXPECT_LE(ticks, 202);

        ticks = 0;
        while (g.tela == kTelaTitulo && ticks < 10) {
            autoTick(h, ap);
            ++ticks;
        }
        ASSERT_EQ(g.tela, kTelaJogo);
        EXPECT_EQ(ticks, 2) << "released on one title tick, pressed on the next";
        EXPECT_EQ(g.fase, 1);
        EXPECT_EQ(g.vidas, 3);
    }
}

TEST(AutopilotGame, SameSeedSameGame) {
    Harness a(99);
    Harness b(99);
    Autopilot pa;
    Autopilot pb;
    for (int t = 0; t < 3000; ++t) {
        const TDXInputStates sa = pa.decide(a.g());
        const TDXInputStates sb = pb.decide(b.g());
        ASSERT_EQ(sa, sb) << "tick " << t;
        a.tick(sa);
        b.tick(sb);
    }
    EXPECT_TRUE(a.g() == b.g());
}

TEST(AutopilotButtons, PressesOnlyWhereANewPressIsWanted) {
    struct Caso {
        const char* nome;
        uint8_t tela;
        uint8_t estado;
        uint8_t vidas;
        bool botaoanterior;
        bool bonus;
        int16_t esperafase;
        const char* quer;
    };
    const Caso casos[] = {
        {"title, button was up", kTelaTitulo, kAndando, 3, false, false, 0, "B1"},
        {"title, button was down", kTelaTitulo, kAndando, 3, true, false, 0, "-"},
        {"down with no life left", kTelaJogo, kDerrubado, 0, false, false, 0, "B1"},
        {"thrown with no life left", kTelaJogo, kAtropelado, 0, false, false, 0, "B1"},
        {"game over, button was down", kTelaJogo, kDerrubado, 0, true, false, 0, "-"},
        {"down with a life left", kTelaJogo, kDerrubado, 1, false, false, 0, "-"},
        {"tally running", kTelaJogo, kAndando, 3, false, true, 0, "-"},
        {"phase opening", kTelaJogo, kAndando, 3, false, false, 380, "-"},
        {"phase opening, one tick to go", kTelaJogo, kAndando, 3, false, false, 2, "-"},
        {"walking on an empty road", kTelaJogo, kAndando, 3, false, false, 0, "U"},
        {"opening ends this tick", kTelaJogo, kAndando, 3, false, false, 1, "U"},
        {"walking, button was down", kTelaJogo, kAndando, 3, true, false, 0, "U"},
    };
    for (const Caso& c : casos) {
        TJogo g;
        g.tela = c.tela;
        g.fase = 1;
        g.estado = c.estado;
        g.vidas = c.vidas;
        g.botaoanterior = c.botaoanterior;
        g.bonus = c.bonus;
        g.esperafase = c.esperafase;
        g.passo = 3;
        g.jogadorx = 300;
        g.jogadory = 530;
        g.esperainimigo = 200;
        g.efeitos[0] = TEfeito{kItensX[1], kItensY, kCaixaItem, 1, 0};
        Autopilot ap;
        EXPECT_EQ(show(ap.decide(g)), c.quer) << c.nome;
    }
}

// A game under way with the phase opening over, an empty road and the
// spawner held back, set up by hand.
struct Road {
    Harness h;
    TJogo& g = h.g();

    Road() {
        h.tick(states({isButton1}));
        EXPECT_EQ(g.tela, kTelaJogo);
        g.esperafase = 0;
        g.congelado = false;
        // Free slots keep a stale y below everything, out of the depth sort's way.
        for (TInimigo& s : g.inimigos) {
            s = TInimigo{};
            s.y = 1 << 20;
        }
        g.esperainimigo = 250;
    }
    // A vehicle or walker as the game makes it, keeping the spawner's hold.
    TInimigo& place(uint8_t tipo, int32_t x, int32_t y) {
        size_t k = 0;
        while (k < g.inimigos.size() && g.inimigos[k].tipo != 0) ++k;
        EXPECT_LT(k, g.inimigos.size());
        const uint8_t hold = g.esperainimigo;
        g.esperainimigo = 0;
        h.form->criainimigo(x, y, tipo);
        g.esperainimigo = hold;
        return g.inimigos.at(k);
    }
    // Plays `n` ticks; false as soon as the character is hit.
    bool survives(Autopilot& ap, int n) {
        for (int t = 0; t < n; ++t) {
            autoTick(h, ap);
            if (g.estado != kAndando) return false;
        }
        return true;
    }
};

struct Objeto {
    uint8_t tipo;
    int32_t x;
    int32_t y;
};

struct CasoTrafego {
    const char* nome;
    double x, y;                   // the character
    std::vector<Objeto> objetos;
    bool entering;                 // a car enters lane y 510 on the fifth tick
    TDXInputStates naive;          // held for `naiveTicks`, this gets the character hit
    int naiveTicks;
};

const std::vector<CasoTrafego>& casosTrafego() {
    static const std::vector<CasoTrafego> casos = {
        {"a car about to pass just above", 400, 515, {{1, 330, 510}}, false, states({isUp}), 1},
        {"a car from the right about to pass above", 400, 353, {{4, 480, 350}}, false, states({isUp}), 1},
        {"a car about to pass just below", 400, 476, {{2, 470, 510}}, false, states({isDown}), 1},
        {"standing in a lane with a car coming", 400, 494, {{1, 250, 510}}, false, TDXInputStates{}, 40},
        {"cars in both lanes around a narrow refuge", 400, 461,
         {{1, 200, 510}, {2, 250, 455}, {3, 560, 510}}, false, states({isUp}), 40},
        {"a dog coming along the refuge", 300, 173, {{9, 380, 173}}, false, TDXInputStates{}, 40},
        {"the man on the median, going up into him", 600, 305, {{8, 610, 285}}, false, states({isUp}), 10},
        {"a car entering at the left as it crosses", 40, 515, {}, true, states({isUp}), 20},
    };
    return casos;
}

// A seed whose spawner draws give no vehicle on four ticks, then one in
// lane 4. With an empty road those are the only draws of a tick.
uint32_t semente5() {
    for (uint32_t s = 1;; ++s) {
        TRandom r{s};
        bool ok = true;
        for (int t = 0; t < 4 && ok; ++t) ok = r.Random(10) != 0;
        if (ok && r.Random(10) == 0 && r.Random(8) == 4) return s;
    }
}

// The road of a case, with its objects heading as the case says.
void setUp(Road& r, const CasoTrafego& c) {
    r.g.jogadorx = c.x;
    r.g.jogadory = c.y;
    for (const Objeto& o : c.objetos) {
        TInimigo& s = r.place(o.tipo, o.x, o.y);
        if (o.tipo >= 7) s.angulo = o.x > c.x ? 3.14 : 0.0;  // walkers come towards the character
    }
    if (c.entering) {
        // Nothing enters on the first four ticks; on the fifth, lane 4 (y 510,
        // from the left). By then a character that stepped up at once is too
        // deep in the lane to get out before that car reaches it.
        r.h.form->rng.RandSeed = semente5();
        r.g.esperainimigo = 0;
    }
}

TEST(AutopilotRoad, DodgesWhatTheNaiveMoveRunsInto) {
    for (const CasoTrafego& c : casosTrafego()) {
        SCOPED_TRACE(c.nome);
        {
            Road r;
            setUp(r, c);
            bool hit = false;
            for (int t = 0; t < c.naiveTicks && !hit; ++t) {
                r.h.tick(c.naive);
                hit = r.g.estado != kAndando;
            }
            ASSERT_TRUE(hit) << "the case must be a real danger";
        }
        Road r;
        setUp(r, c);
        Autopilot ap;
        EXPECT_TRUE(r.survives(ap, 60)) << "hit at (" << r.g.jogadorx << ", " << r.g.jogadory << ")";
    }
}

TEST(AutopilotRoad, FirstMoveIsNotTheOneThatIsHit) {
    for (const CasoTrafego& c : casosTrafego()) {
        if (c.naiveTicks != 1) continue;
        SCOPED_TRACE(c.nome);
        Road r;
        setUp(r, c);
        Autopilot ap;
        const TDXInputStates s = ap.decide(r.g);
        EXPECT_NE(show(s), show(c.naive));
        r.h.tick(s);
        EXPECT_EQ(r.g.estado, kAndando);
    }
}

TEST(AutopilotRoad, WalksToTheNearestItem) {
    struct Caso {
        double x;
        int32_t item;
    };
    const Caso casos[] = {{160, 100}, {330, 300}, {420, 500}, {640, 700}, {780, 700}, {20, 100}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.x);
        Road r;
        r.g.jogadorx = c.x;
        Autopilot ap;
        int t = 0;
        while (!r.g.bonus && t < 240) {
            autoTick(r.h, ap);
            ASSERT_EQ(r.g.estado, kAndando);
            ++t;
        }
        ASSERT_TRUE(r.g.bonus) << "no item taken";
        int left = 0;
        for (const TEfeito& e : r.g.efeitos) {
            if (e.tipo == 0) continue;
            ++left;
            EXPECT_NE(e.x, c.item) << "the item at " << e.x << " is still there";
        }
        EXPECT_EQ(left, 3);
    }
}

// How far the autopilot gets: over many seeds, the deepest phase of each
// run and the lives it lost. Slow; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*Depth*.
// Phase after phase the traffic gets faster, and the autopilot must still
// clear each one: it plays on without a game over and hardly a life lost.
// Measured with these seeds and a dozen others: phase 11 after 20000 ticks
// (a phase takes some 1800), no life lost at all (none in 100000 ticks
// either); the bounds leave room for a change of its ways.
TEST(AutopilotDepth, ClearsPhaseAfterPhaseWithoutAGameOver) {
    constexpr int kTicks = 20000;
    for (uint32_t seed : {7919u, 47514u, 158380u}) {
        SCOPED_TRACE(seed);
        Harness h(seed);
        // Nobody looks at these frames: the game runs as always, only no
        // pixel is set.
        h.form->DXDraw1.Surface.setPainting(false);
        Autopilot ap;
        const TJogo& g = h.g();
        int hits = 0;
        uint8_t before = kAndando;
        for (int t = 0; t < kTicks; ++t) {
            autoTick(h, ap);
            ASSERT_EQ(g.tela, kTelaJogo) << "the game is over after " << t + 1 << " ticks, in phase " << int{g.fase};
            if (before == kAndando && g.estado != kAndando) ++hits;
            before = g.estado;
        }
        EXPECT_GE(g.fase, 8) << "after " << kTicks << " ticks";
        EXPECT_LE(hits, 1) << "lives lost in " << kTicks << " ticks";
    }
}

}  // namespace
}  // namespace hb
