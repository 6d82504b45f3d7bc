// The game state's resets, item creation, start-up and the form's keys.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "state/Estado.h"

namespace hb {
namespace {

using test::Harness;

// The harness already has a form of its own, so a second one is built after the search function is
// replaced. The counter is captured by reference and covers both the constructor and FormCreate.
TEST(StartUp, SetsTheStartValuesAndLooksForTheCheatFileOnce) {
    int searches = 0;
    Harness h;
    h.platform.fileSearch = [&searches](const char* name) {
        ++searches;
        return std::string(name) == "Cheat.dat";
    };
    TForm1 form(h.platform);
    form.FormCreate();
    const TJogo& g = form.g;
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(g.trapaca);
    EXPECT_EQ(g.tela, 1);
    EXPECT_EQ(g.ciclomax, 40);
    EXPECT_EQ(g.fase, 1);
    EXPECT_EQ(g.gravidade, 0.8);
    EXPECT_FALSE(g.bonus);
    EXPECT_FALSE(g.congelado);
    EXPECT_EQ(g.esperafase, 380);
    EXPECT_EQ(g.proximavida, 5000u);
    EXPECT_EQ(g.vidas, 3);
    EXPECT_EQ(g.estado, 1);
    EXPECT_EQ(g.jogadorx, 400.0);
    EXPECT_EQ(g.jogadory, 530.0);
    EXPECT_EQ(g.direcao, 1);
    EXPECT_EQ(g.passo, 3);
    EXPECT_EQ(g.tempo, 1000);
    // Untouched until the first frames.
    EXPECT_EQ(g.caixajogador, TCaixa{});
    EXPECT_EQ(g.cor1, 0u);
    EXPECT_EQ(form.rng.RandSeed, 12345u);
}

// The second harness argument decides whether the cheat file is found. Without it trapaca stays
// false and F1 leaves the lives at 3.
TEST(StartUp, WithoutTheCheatFileF1DoesNothing) {
    Harness h(1, false);
    uint16_t f1 = VK_F1;
    h.form->FormKeyDown(f1);
    EXPECT_FALSE(h.g().trapaca);
    EXPECT_EQ(h.g().vidas, 3);
}

TEST(StartUp, ASoundDeviceThatFailsIsReportedAndTheGameGoesOnSilently) {
    Harness h;
    h.audio.fail = true;
    TForm1 form(h.platform);
    // Cleared just before FormCreate, so the single error counted below comes from this start-up.
    h.errors.clear();
    form.FormCreate();
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find("no sound card"), std::string::npos);
    EXPECT_FALSE(form.DXSound1.initialized());
    EXPECT_EQ(form.g.tela, 1);  // every start-up value was set before the sound
    form.DXWaveList1.Items[assets::kOuro].Play(false);
    EXPECT_TRUE(h.audio.played.empty());
}

// The rows share one form and build on each other, so their order matters: the first P stops the
// timer, the second starts it again, and the fourth life from F1 is still there when Escape ends
// the program.
TEST(Keys, EscapeQuitsPauseTogglesAndOtherKeysAreIgnored) {
    Harness h(1, true);
    struct Case {
        uint16_t key;
        bool terminated;
        bool timerEnabled;
        uint8_t vidas;
    };
    const Case cases[] = {
        {65, false, true, 3},   // 'A': ignored
        {90, false, true, 3},   // 'Z': a game key, read only as an input state
        {VK_P, false, false, 3},
        {VK_P, false, true, 3},
        {VK_F1, false, true, 4},
        {VK_ESCAPE, true, true, 4},
    };
    for (const Case& c : cases) {
        uint16_t key = c.key;
        h.form->FormKeyDown(key);
        EXPECT_EQ(key, c.key) << "the key is compared, never changed";
        EXPECT_EQ(h.application.Terminated(), c.terminated) << c.key;
        EXPECT_EQ(h.form->DXTimer1.Enabled, c.timerEnabled) << c.key;
        EXPECT_EQ(h.g().vidas, c.vidas) << c.key;
    }
}

TEST(Keys, F1AddsLivesUpTo255AlsoWhilePaused) {
    Harness h(1, true);
    uint16_t p = VK_P;
    h.form->FormKeyDown(p);
    // From 3 lives, 300 presses would make 303, which a byte that wrapped would show as 47. The
    // count has to stop at 255 instead.
    for (int i = 0; i < 300; ++i) {
        uint16_t f1 = VK_F1;
        h.form->FormKeyDown(f1);
    }
    EXPECT_EQ(h.g().vidas, 255);
    EXPECT_FALSE(h.form->DXTimer1.Enabled);
}

// The fields that must survive get values unlike their neighbours', so a reset that touched one
// would show. Lives, points and giro are set away from their start values to prove that they are
// reset.
TEST(Resets, ZerardadosjogadorLeavesTheDrawingFieldsAlone) {
    TJogo g;
    g.altura = 7;
    g.impulso = 3;
    g.quadro = 12;
    g.ajustey = -22;
    g.caixajogador = {1, 2, 3, 4};
    g.vidas = 0;
    g.pontos = 999;
    g.giro = 40;
    zerardadosjogador(g);
    EXPECT_EQ(g.altura, 7);
    EXPECT_EQ(g.impulso, 3);
    EXPECT_EQ(g.quadro, 12);
    EXPECT_EQ(g.ajustey, -22);
    EXPECT_EQ(g.caixajogador, (TCaixa{1, 2, 3, 4}));
    EXPECT_EQ(g.vidas, 3);
    EXPECT_EQ(g.pontos, 0u);
    EXPECT_EQ(g.giro, 0.0);
}

TEST(Resets, ANewGameIsNewItsItemsAndTrafficAreFresh) {
    Harness h(777);
    TJogo& g = h.g();
    // What a lost game leaves behind: items lying in seven slots, traffic.
    for (int i = 0; i < 7; ++i) h.form->criaefeito(100, 50, 1);
    for (auto& s : g.inimigos) s.tipo = 3;
    g.vidas = 0;
    g.fase = 9;
    g.esperainimigo = 11;
    g.ciclo = 4;

    // Copied from the live seed right before the call, this generator repeats the draws
    // iniciarjogo makes. Each type is Random(5) + 1, so 1 to 5.
    TRandom expected{h.form->rng.RandSeed};
    h.form->iniciarjogo();

    EXPECT_EQ(g.tela, 2);
    EXPECT_EQ(g.fase, 1);
    EXPECT_EQ(g.vidas, 3);
    EXPECT_EQ(g.esperafase, 380);
    int used = 0;
    // A tipo of 0 marks a free slot. Since criaefeito takes the first free one, the new items land
    // in slots 0 to 3 only if the seven old ones were cleared beforehand.
    for (const TEfeito& e : g.efeitos) used += e.tipo != 0;
    EXPECT_EQ(used, 4) << "the four new items, and none of the old ones";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.efeitos[static_cast<size_t>(i)].x, kItensX[i]);
        EXPECT_EQ(g.efeitos[static_cast<size_t>(i)].y, kItensY);
        EXPECT_EQ(g.efeitos[static_cast<size_t>(i)].tipo, expected.Random(5) + 1) << "one draw before each item";
    }
    EXPECT_EQ(h.form->rng.RandSeed, expected.RandSeed) << "exactly four draws";
    for (const TInimigo& s : g.inimigos) EXPECT_EQ(s.tipo, 0);
    // The wait for traffic and ciclo are not part of the reset and carry over from the lost game.
    EXPECT_EQ(g.esperainimigo, 11);
    EXPECT_EQ(g.ciclo, 4);
}

// With slots 0 to 3 taken and slot 2 freed, the next item goes into 2 and not into 4, the first
// slot never used.
TEST(Items, CriaefeitoTakesTheFirstFreeSlotOrNothing) {
    Harness h;
    TJogo& g = h.g();
    for (int i = 0; i < 4; ++i) h.form->criaefeito(10 * i, 5, static_cast<uint8_t>(i + 1));
    g.efeitos[2].tipo = 0;
    h.form->criaefeito(100, 50, 5);
    EXPECT_EQ(g.efeitos[2].tipo, 5);
    EXPECT_EQ(g.efeitos[2].x, 100);
    EXPECT_EQ(g.efeitos[2].caixa, kCaixaItem);
    EXPECT_EQ(g.efeitos[4].tipo, 0);

    for (int i = 0; i < 6; ++i) h.form->criaefeito(1, 2, 1);
    // A copy of all slots once they are full: one more item must be dropped without overwriting
    // any of them.
    const auto full = g.efeitos;
    h.form->criaefeito(700, 50, 2);
    EXPECT_EQ(g.efeitos, full);
}

// Each draw sets the state to state * 134775813 + 1, modulo 2 to the 32nd, and returns the upper
// 32 bits of state times range. From 0 the state becomes 1, and 1 * 10 has nothing in its upper
// half, hence 0.
TEST(Random, IsTheThirtyTwoBitCongruentialGenerator) {
    TRandom r{0};
    EXPECT_EQ(r.Random(10), 0u);  // state 1
    EXPECT_EQ(r.RandSeed, 1u);
    r.Random(10);
    EXPECT_EQ(r.RandSeed, 134775814u);
    TRandom big{0xffffffffu};
    const uint32_t next = 0xffffffffu * 134775813u + 1u;
    // The product needs 64 bits, as its upper half is the result. Here next is 4160191484, which
    // gives 193 for a range of 200.
    EXPECT_EQ(big.Random(200), static_cast<uint32_t>((uint64_t{next} * 200) >> 32));
}

// Rounding halves upwards would turn 10.5 into 11 and 16.5 into 17, where the even neighbours are
// 10 and 16. Values beyond the 32-bit range stop at its nearer end.
TEST(Rounding, HalvesGoToTheEvenNeighbourAndTheEndsHold) {
    const struct {
        double v;
        int32_t r;
    } cases[] = {{10.5, 10}, {79.5, 80}, {-0.5, 0}, {-1.5, -2}, {16.5, 16}, {2.4999, 2},
                 {1e300, INT32_MAX}, {-1e300, INT32_MIN}, {2147483647.4, INT32_MAX}, {-2147483648.4, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(Round(c.v), c.r) << c.v;
    // NaN compares false with every limit, so range checks alone would not settle it, and C++
    // leaves its conversion to an integer undefined.
    EXPECT_EQ(Round(std::numeric_limits<double>::quiet_NaN()), INT32_MIN);
}

}  // namespace
}  // namespace hb
