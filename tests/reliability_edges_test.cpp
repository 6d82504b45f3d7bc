// The far edges of the rules, reached by setting the state directly and
// running the real frame loop: a game-over screen held for days with a
// thrown character flying on, the phase after 255, a score at the top of
// its 32-bit range, and 255 spare lives. Nothing may be undefined (the
// sanitizer build runs these too), nothing may throw, and every drawing
// call must stay within the catalogue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "assets/Catalogue.h"

namespace hb::test {
namespace {

using components::DrawKind;
using components::isButton1;

// A game started through the title screen, past its opening, with the road
// empty and the spawner held back.
struct Game {
    Harness h{777};
    TJogo& g = h.form->g;
    TForm1& f = *h.form;

    Game() {
        h.tick(states({isButton1}));
        g.esperafase = 0;
        g.congelado = false;
        clearRoad();
    }
    void clearRoad() {
        for (TInimigo& s : g.inimigos) {
            s = TInimigo{};
            s.y = 1 << 20;  // free slots sort to the back
        }
        g.esperainimigo = 255;
    }
    int countSound(int wave) const {
        int n = 0;
        for (int32_t s : h.log.sounds()) n += s == wave;
        return n;
    }
    bool drew(std::string_view text) const {
        for (const auto& op : h.log.ops())
            if (op.kind == DrawKind::Texto && op.frase() == text) return true;
        return false;
    }
    // Every picture drawn exists in the catalogue.
    ::testing::AssertionResult drawsInCatalogue() const {
        for (const auto& op : h.log.ops()) {
            if (op.kind != DrawKind::Draw && op.kind != DrawKind::DrawRotate) continue;
            if (op.list >= assets::kNumLists || op.index < 0 ||
                static_cast<size_t>(op.index) >= assets::kLists[op.list].images.size())
                return ::testing::AssertionFailure() << "image " << op.index << " of list " << int{op.list};
        }
        return ::testing::AssertionSuccess();
    }
    const components::DrawOp* characterDraw() const {
        for (const auto& op : h.log.ops())
            if (op.kind == DrawKind::DrawRotate && op.list == static_cast<uint8_t>(assets::ListId::Borvale)) return &op;
        return nullptr;
    }
};

// --- The game-over screen held for days ---------------------------------------------

struct FlyingCase {
    const char* name;
    double x;
    double giro;
    double impulso;
    uint8_t direcao;  // 4: pushed right (+18, +10), 2: pushed left
};

class GameOverForDays : public ::testing::TestWithParam<FlyingCase> {};

TEST_P(GameOverForDays, TheMessageStaysAndTheFlyingCharacterIsDrawnClampedToTheIntegerRange) {
    const FlyingCase c = GetParam();
    Game game;
    TJogo& g = game.g;
    g.jogadorx = c.x;
    g.jogadory = 300;
    g.giro = c.giro;
    g.impulso = c.impulso;
    g.altura = 0;
    g.estado = kAtropelado;
    g.direcao = c.direcao;
    g.vidas = 0;
    g.contador = 201;
    g.esperainimigo = 0;  // traffic runs on behind the message

    const double push = c.direcao == kEsquerda ? 18.0 : -18.0;
    const double turn = c.direcao == kEsquerda ? 10.0 : -10.0;
    for (int t = 0; t < 3000; ++t) {
        const double x = g.jogadorx, giro = g.giro;
        ASSERT_NO_THROW(game.h.tick()) << "tick " << t;
        ASSERT_EQ(g.tela, kTelaJogo) << "tick " << t;
        ASSERT_EQ(g.contador, 200) << "tick " << t;
        ASSERT_EQ(g.estado, kAtropelado);
        ASSERT_EQ(g.jogadorx, x + push) << "tick " << t;
        ASSERT_EQ(g.giro, giro + turn) << "tick " << t;
        ASSERT_GE(g.altura, 0.0);
        ASSERT_TRUE(game.drew("FIM DO JOGO")) << "tick " << t;
        ASSERT_TRUE(game.drawsInCatalogue()) << "tick " << t;
        const components::DrawOp* op = game.characterDraw();
        if (op != nullptr) {
            ASSERT_EQ(op->a[0], Round(g.jogadorx)) << "tick " << t;
            ASSERT_EQ(op->a[4], Round(g.giro)) << "tick " << t;
        }
        for (const TInimigo& s : g.inimigos) ASSERT_LE(s.tipo, 9);
    }
    // The last frame's character is drawn at the clamped integer place, or
    // inside the range when the run started there.
    const components::DrawOp* op = game.characterDraw();
    ASSERT_NE(op, nullptr);
    if (std::abs(g.jogadorx) > 2147483648.0) {
        EXPECT_EQ(op->a[0], g.jogadorx > 0 ? INT32_MAX : INT32_MIN);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameOverForDays,
    ::testing::Values(FlyingCase{"FarRight", 1e12, 1e12, -1e6, kEsquerda},
                      FlyingCase{"FarLeft", -1e12, -1e12, -1e6, kDireita},
                      // Crosses the top of the 32-bit range within the run.
                      FlyingCase{"AcrossInt32Max", 2147483000.0, 2147483000.0, 0.0, kEsquerda},
                      FlyingCase{"AcrossInt32Min", -2147483000.0, -2147483000.0, 0.0, kDireita},
                      // Where +18 no longer changes a double.
                      FlyingCase{"BeyondDoublePrecision", 1e300, 1e300, -1e300, kEsquerda}),
    [](const ::testing::TestParamInfo<FlyingCase>& info) { return std::string(info.param.name); });

TEST(GameOverForDaysPress, ANewPressStillReturnsToTheTitleAfterThousandsOfTicks) {
    Game game;
    TJogo& g = game.g;
    g.jogadorx = 1e12;
    g.giro = 1e12;
    g.estado = kAtropelado;
    g.direcao = kEsquerda;
    g.vidas = 0;
    g.contador = 201;
    for (int t = 0; t < 2000; ++t) game.h.tick();
    game.h.tick(states({isButton1}));
    EXPECT_EQ(g.tela, kTelaTitulo);
    game.h.tick();  // the title, drawn with the flying character's values still in the state
    EXPECT_TRUE(game.drew("APERTE Z PARA COMEÇAR"));
    game.h.tick(states({isButton1}));
    EXPECT_EQ(g.tela, kTelaJogo);
    EXPECT_EQ(g.jogadorx, 400.0);
    EXPECT_EQ(g.giro, 0.0);
    EXPECT_EQ(g.estado, kAndando);
}

// --- Phase 255, then 0 ------------------------------------------------------------

TEST(PhaseWrap, ThePhaseAfter255Is0WithFourNewItemsAnOpeningAndNoWalker) {
    Game game;
    TJogo& g = game.g;
    g.fase = 255;
    for (TEfeito& e : g.efeitos) e.tipo = 0;
    g.bonus = false;
    game.h.tick();
    EXPECT_EQ(g.fase, 0);
    int items = 0;
    for (const TEfeito& e : g.efeitos) items += e.tipo != 0;
    EXPECT_EQ(items, 4);
    EXPECT_EQ(g.esperafase, 380);
    game.h.tick();
    EXPECT_EQ(game.countSound(assets::kIntroducao), 1);
    EXPECT_TRUE(g.congelado);
    for (const TInimigo& s : g.inimigos) EXPECT_EQ(s.tipo, 0) << "phase 0 has no walker";
}

struct SpeedCase {
    uint8_t fase;
    uint8_t tipo;
    int32_t y;
    int32_t dx;
};

class VehicleSpeedAtTheWrap : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(VehicleSpeedAtTheWrap, AVehicleDrivesAtPhasePlusSevenAndKeepsItsLane) {
    const SpeedCase c = GetParam();
    Game game;
    TJogo& g = game.g;
    g.fase = c.fase;
    g.esperainimigo = 0;
    game.f.criainimigo(400, c.y, c.tipo);  // leaves the cooldown at 20: the spawner waits
    ASSERT_EQ(g.inimigos[0].tipo, c.tipo);
    EXPECT_EQ(g.inimigos[0].velocidade, static_cast<double>(c.fase) + 7.0);
    game.h.tick();
    const TInimigo* v = nullptr;
    for (const TInimigo& s : g.inimigos)
        if (s.tipo == c.tipo) v = &s;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->x, 400 + c.dx);
    EXPECT_EQ(v->y, c.y);
    EXPECT_TRUE(game.drawsInCatalogue());
}

INSTANTIATE_TEST_SUITE_P(Cases, VehicleSpeedAtTheWrap,
                         ::testing::Values(SpeedCase{255, 1, 263, 262}, SpeedCase{255, 4, 165, -262},
                                           SpeedCase{0, 1, 263, 7}, SpeedCase{0, 4, 165, -7},
                                           SpeedCase{254, 6, 110, -261}));

struct TallyCase {
    uint8_t fase;
    uint32_t points;
};

class TallyAtTheWrap : public ::testing::TestWithParam<TallyCase> {};

TEST_P(TallyAtTheWrap, EachTallyFrameIsWorthThePhasesPoints) {
    const TallyCase c = GetParam();
    Game game;
    TJogo& g = game.g;
    g.fase = c.fase;
    g.pontos = 1000;
    g.proximavida = 100000;
    g.bonus = true;
    g.tempo = 10;
    game.h.tick();
    EXPECT_EQ(g.tempo, 5);
    EXPECT_EQ(g.pontos, 1000 + c.points);
    EXPECT_TRUE(g.congelado);
}

INSTANTIATE_TEST_SUITE_P(Cases, TallyAtTheWrap,
                         ::testing::Values(TallyCase{255, 3}, TallyCase{0, 1}, TallyCase{3, 1}, TallyCase{4, 2},
                                           TallyCase{6, 2}, TallyCase{7, 3}));

// --- The score at the top of its range --------------------------------------------

TEST(ScoreWrap, TwoItemsOnOneSpotTakeTheScorePast2To32AndItWrapsModulo) {
    Game game;
    TJogo& g = game.g;
    for (TEfeito& e : g.efeitos) e.tipo = 0;
    game.f.criaefeito(100, 50, 1);
    game.f.criaefeito(100, 50, 2);
    game.f.criaefeito(700, 50, 3);  // one left, so no phase opens
    g.pontos = 4294967000u;
    g.proximavida = 4294967295u;
    g.jogadorx = 100;
    g.jogadory = 52;
    g.protecao = 0;
    game.h.tick();
    EXPECT_EQ(g.pontos, static_cast<uint32_t>(4294967000ull + 500ull));  // 204
    EXPECT_EQ(game.countSound(assets::kOuro), 2);
    EXPECT_TRUE(g.bonus);
}

TEST(ScoreWrap, ATallyFrameAtTheTopWrapsAfterTheLastLife) {
    Game game;
    TJogo& g = game.g;
    g.fase = 7;
    g.pontos = 4294967295u;
    g.proximavida = 4294965000u;  // the last threshold that fits in 32 bits
    g.bonus = true;
    g.tempo = 10;
    const uint8_t vidas = g.vidas;
    game.h.tick();
    EXPECT_EQ(g.pontos, 2u);
    // The score reached the threshold first: one life, and the threshold
    // stopped at the top of its range (it used to wrap round to 4999).
    EXPECT_EQ(g.vidas, vidas + 1);
    EXPECT_EQ(g.proximavida, 4294967295u);
    game.h.tick();
    EXPECT_EQ(g.vidas, vidas + 1);
}

// The threshold used to wrap round past 2^32 to 2704, below the score, and
// the unsigned test then gave a life and played "Ouro" on every tick, for
// 1.7 million ticks. Now it stops at the top of its range, where no score
// passes it, not even the top score itself.
TEST(ScoreWrap, TheNextLifeThresholdStopsAtTheTopInsteadOfWrapping) {
    Game game;
    TJogo& g = game.g;
    g.vidas = 3;
    g.pontos = 4294960000u;
    g.proximavida = 4294960000u;
    game.h.tick();
    EXPECT_EQ(g.proximavida, 4294965000u) << "a threshold that fits moves on by 5000 as always";
    EXPECT_EQ(g.vidas, 4);
    g.pontos = 4294965000u;
    game.h.tick();
    EXPECT_EQ(g.proximavida, 4294967295u);
    EXPECT_EQ(g.vidas, 5);
    EXPECT_EQ(game.countSound(assets::kOuro), 1);
    for (uint32_t pontos : {4294965000u, 4294967294u, 4294967295u}) {
        g.pontos = pontos;
        for (int t = 0; t < 5; ++t) {
            game.h.tick();
            EXPECT_EQ(game.countSound(assets::kOuro), 0) << pontos;
        }
        EXPECT_EQ(g.proximavida, 4294967295u) << pontos;
        EXPECT_EQ(g.vidas, 5) << pontos;
    }
    EXPECT_TRUE(game.drawsInCatalogue());
}

// --- 255 spare lives ----------------------------------------------------------------

TEST(LivesCap, AnExtraLifeAt255MovesTheThresholdAndPlaysButAddsNothing) {
    Game game;
    TJogo& g = game.g;
    g.vidas = 255;
    g.pontos = 5000;
    g.proximavida = 5000;
    game.h.tick();
    EXPECT_EQ(g.vidas, 255);
    EXPECT_EQ(g.proximavida, 10000u);
    EXPECT_EQ(game.countSound(assets::kOuro), 1);
    EXPECT_TRUE(game.drawsInCatalogue());
}

TEST(LivesCap, F1At255AddsNothingAndTheScoreboardStillDrawsWithinTheCatalogue) {
    Harness h(5, /*cheatFile=*/true);
    h.tick(states({isButton1}));
    TJogo& g = h.form->g;
    g.vidas = 254;
    for (int k = 0; k < 5; ++k) {
        uint16_t key = VK_F1;
        h.form->FormKeyDown(key);
    }
    EXPECT_EQ(g.vidas, 255);
    h.tick();
    for (const auto& op : h.log.ops())
        if (op.kind == DrawKind::Draw) {
            ASSERT_LT(op.list, assets::kNumLists);
            EXPECT_LT(static_cast<size_t>(op.index), assets::kLists[op.list].images.size());
        }
}

TEST(LivesCap, AHitWith255LivesRespawnsWith254) {
    Game game;
    TJogo& g = game.g;
    g.vidas = 255;
    g.estado = kDerrubado;
    g.contador = 149;
    game.h.tick();
    EXPECT_EQ(g.estado, kAndando);
    EXPECT_EQ(g.vidas, 254);
}

}  // namespace
}  // namespace hb::test
