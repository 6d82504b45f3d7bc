// The tick: the title screen, the start of a game, the button edge and
// the game-over message.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace hb {
namespace {

using components::DrawKind;
using components::isButton1;
using test::Harness;
using test::states;

// The harness and a second generator start from the same seed, 4242, so the test can repeat the
// title's random draws and predict its colours. This holds only while the first tick draws nothing
// from the generator before them. The ten operations are one bar, three words, four images and two
// more, of which the last is a text.
TEST(Title, DrawsItsScreenInOrderWithColoursDrawnBlueGreenRed) {
    Harness h(4242);
    TRandom expected{4242};
    h.tick();
    const auto& ops = h.log.ops();
    ASSERT_EQ(ops.size(), 10u);
    EXPECT_EQ(ops[0].kind, DrawKind::Barra);
    EXPECT_EQ(ops[0].a[2], 800);
    const char* words[] = {"HIGHWAY", "CROSSING", "BORVALE"};
    TColor colours[3];
    for (TColor& c : colours) {
        // Each draw has its own statement because C++ leaves the order in which arguments are
        // evaluated open: drawn inside the RGB call, the channels could swap. Random(200) gives 0
        // to 199, so a channel lies between 50 and 249 and fits a byte.
        const auto b = static_cast<uint8_t>(expected.Random(200) + 50);
        const auto g = static_cast<uint8_t>(expected.Random(200) + 50);
        const auto r = static_cast<uint8_t>(expected.Random(200) + 50);
        c = RGB(r, g, b);
    }
    for (int i = 0; i < 3; ++i) {
        const auto& op = ops[static_cast<size_t>(1 + i)];
        EXPECT_EQ(op.kind, DrawKind::Texto);
        EXPECT_EQ(op.frase(), words[i]);
        EXPECT_EQ(op.a[0], 400);
        EXPECT_EQ(op.a[1], 50 + 100 * i);
        EXPECT_EQ(op.tamanho, 75);
        EXPECT_EQ(op.alinhamento, 'c');
        EXPECT_EQ(op.cor, colours[i]);
    }
    const struct {
        uint8_t list;
        int32_t index, x, y;
    } blits[] = {{3, 0, 220, 380}, {2, 4, 240, 430}, {2, 4, 338, 430}, {1, 5, 450, 340}};
    for (int i = 0; i < 4; ++i) {
        const auto& op = ops[static_cast<size_t>(4 + i)];
        EXPECT_EQ(op.kind, DrawKind::Draw);
        EXPECT_EQ(op.list, blits[i].list);
        EXPECT_EQ(op.index, blits[i].index);
        EXPECT_EQ(op.a[0], blits[i].x);
        EXPECT_EQ(op.a[1], blits[i].y);
    }
    EXPECT_EQ(ops[8].a[1], 480);
    EXPECT_EQ(ops[9].frase(), "APERTE Z PARA COMEÇAR");
    EXPECT_EQ(ops[9].a[1], 550);
    EXPECT_EQ(h.g().ciclo, 1);
}

// New colours are drawn only in a tick that finds ciclo at 0. The first tick picks them and leaves
// 1, the next five count 2, 3, 4, 5 and wrap to 0, and the seventh picks again.
TEST(Title, ColoursChangeEverySixthFrameAndCicloWrapsAtOnceFromSixOrMore) {
    Harness h;
    h.tick();
    const TColor first = h.g().cor1;
    for (int i = 0; i < 5; ++i) h.tick();
    EXPECT_EQ(h.g().cor1, first);
    EXPECT_EQ(h.g().ciclo, 0);
    h.tick();
    EXPECT_NE(h.g().cor1, first);

    // Far beyond the limit, ciclo falls to 0 in a single tick instead of counting down. The
    // unchanged seed proves that nothing was drawn.
    h.g().ciclo = 30;
    const uint32_t seed = h.form->rng.RandSeed;
    h.tick();
    EXPECT_EQ(h.g().ciclo, 0);
    EXPECT_EQ(h.form->rng.RandSeed, seed) << "no new colours: ciclo was not 0";
}

// A press counts when the button is held and botaoanterior, its state from the tick before, is
// false. A fresh game starts with false, which is why a button held from the outset counts as new.
TEST(Title, ANewPressStartsAGameInTheSameTickAndAHeldButtonNeedsARelease) {
    Harness h;
    h.tick();
    h.tick(states({isButton1}));
    EXPECT_EQ(h.g().tela, 2);
    EXPECT_EQ(h.g().fase, 1);
    EXPECT_TRUE(h.g().botaoanterior);
    // The game screen ran in the same tick, after the title's drawing.
    EXPECT_EQ(h.log.ops()[0].kind, DrawKind::Barra);
    EXPECT_GT(h.log.ops().size(), 10u);

    Harness held;
    held.tick(states({isButton1}));
    EXPECT_EQ(held.g().tela, 2) << "button held when the program starts: the first tick starts a game";

    // Back on the title with the button still held: no new game until it is
    // released and pressed again.
    Harness back;
    back.g().botaoanterior = true;
    back.tick(states({isButton1}));
    EXPECT_EQ(back.g().tela, 1);
    // The tick without the button clears botaoanterior, so the next one sees a new press.
    back.tick();
    EXPECT_EQ(back.g().tela, 1);
    back.tick(states({isButton1}));
    EXPECT_EQ(back.g().tela, 2);
}

// fimdejogo acts only once contador is past 200, and puts 201 back to 200.
TEST(GameOver, ShowsTheMessageHoldsTheCounterAndReturnsOnANewPress) {
    Harness h;
    h.tick(states({isButton1}));
    TJogo& g = h.g();
    g.vidas = 0;
    g.contador = 201;
    g.ciclo = 10;
    h.form->fimdejogo();
    EXPECT_EQ(g.contador, 200);
    EXPECT_EQ(g.cor1, RGB(255, 150, 150)) << "even ciclo: the light red";
    ASSERT_FALSE(h.log.ops().empty());
    const auto& msg = h.log.ops().back();
    EXPECT_EQ(msg.frase(), "FIM DO JOGO");
    EXPECT_EQ(msg.tamanho, 80);
    EXPECT_EQ(msg.a[1], 250);

    g.contador = 201;
    g.ciclo = 11;
    // The tick that started the game left this true. Cleared, it makes the held button a new
    // press.
    g.botaoanterior = false;
    h.input.held = states({isButton1});
    h.form->fimdejogo();
    EXPECT_EQ(g.cor1, RGB(255, 50, 50));
    EXPECT_EQ(g.tela, 1) << "a new press returns to the title";

    g.tela = 2;
    g.contador = 200;  // not past 200: nothing happens
    h.log.clear();
    h.form->fimdejogo();
    EXPECT_TRUE(h.log.ops().empty());
    EXPECT_EQ(g.tela, 2);
}

// The button is held, which would start a game on the first tick of an active window, so staying
// on screen 1 shows the input was dropped.
TEST(Focus, WhileTheWindowIsNotActiveAnUpdateSeesNothing) {
    Harness h;
    h.input.isActive = false;
    h.tick(states({isButton1}));
    EXPECT_EQ(h.g().tela, 1);
    EXPECT_FALSE(h.form->DXInput1.States.contains(isButton1));
}

}  // namespace
}  // namespace hb
