// The character: steering, walking images, the throw and the knock-down,
// the wait and the respawn, protection and blinking, and where it is drawn.
#include <cmath>

#include "rules/Player.h"
#include "playfield_support.h"

namespace hb {
namespace {

using components::isDown;
using components::isLeft;
using components::isRight;
using components::isUp;
using test::Campo;
using test::states;

using Jogador = Campo;

// One steering case. dx and dy are the displacement expected from the start point 400, 300, and
// nome labels a failure through SCOPED_TRACE.
struct Direcao {
    const char* nome;
    components::TDXInputStates held;
    double dx, dy;
    uint8_t direcao;  // direcao afterwards, from 4 (left) before
    uint8_t contador; // contador afterwards, from 5 before
};

// The counter shows how many moves ran. Up and down together leave the place unchanged but raise
// contador from 5 to 7, so both moves are carried out and the second one, down, sets the facing;
// left and right end facing right in the same way. A vertical key shuts out the horizontal ones
// even when the vertical pair cancels: all four keys give the same result as up and down. With no
// key held the counter goes back to 0.
TEST_F(Jogador, SteeringTakesUpOrDownFirstAndCancelsOpposites) {
    const Direcao casos[] = {
        {"nothing", {}, 0, 0, 4, 0},
        {"up", states({isUp}), 0, -3, 1, 6},
        {"down", states({isDown}), 0, 3, 3, 6},
        {"left", states({isLeft}), -3, 0, 4, 6},
        {"right", states({isRight}), 3, 0, 2, 6},
        {"up and down", states({isUp, isDown}), 0, 0, 3, 7},
        {"left and right", states({isLeft, isRight}), 0, 0, 2, 7},
        {"up and left", states({isUp, isLeft}), 0, -3, 1, 6},
        {"down and right", states({isDown, isRight}), 0, 3, 3, 6},
        {"all four", states({isUp, isDown, isLeft, isRight}), 0, 0, 3, 7},
    };
    // The cases share one game state, so position, facing and counter are set again for each;
    // otherwise a case would start where the one before it ended.
    for (const Direcao& c : casos) {
        SCOPED_TRACE(c.nome);
        g.estado = kAndando;
        g.congelado = false;
        g.jogadorx = 400;
        g.jogadory = 300;
        g.direcao = kEsquerda;
        g.contador = 5;
        h.input.held = c.held;
        f.controlarjogador();
        EXPECT_EQ(g.jogadorx, 400 + c.dx);
        EXPECT_EQ(g.jogadory, 300 + c.dy);
        EXPECT_EQ(g.direcao, c.direcao);
        EXPECT_EQ(g.contador, c.contador);
    }
}

// The counter runs from 0 to 24 and then wraps, and it counts calls of mover, not distance.
TEST_F(Jogador, StepCounterRunsThroughTwentyFiveValues) {
    g.contador = 23;
    f.mover(3, 0);
    EXPECT_EQ(g.contador, 24);
    f.mover(3, 0);
    EXPECT_EQ(g.contador, 0);
    // Neither part set: the facing stays, the counter still runs.
    g.direcao = kBaixo;
    f.mover(0, 0);
    EXPECT_EQ(g.direcao, kBaixo);
    EXPECT_EQ(g.contador, 1);
}

// The anchor may lie from 20 to 780 across and from 10 to 540 down, both ends included. A step of
// 3 is taken in full and the result is then held: 779 + 3 = 782 becomes 780, and 11 - 3 = 8
// becomes 10.
TEST_F(Jogador, AnchorIsKeptInThePlayArea) {
    struct Caso {
        double x, y;
        components::TDXInputState tecla;
        double xdepois, ydepois;
    };
    const Caso casos[] = {
        {22, 300, isLeft, 20, 300},   // 19 is clamped to 20
        {779, 300, isRight, 780, 300},
        {400, 539, isDown, 400, 540},
        {400, 11, isUp, 400, 10},
        {20, 300, isRight, 23, 300},  // on the edge and inside: untouched
    };
    for (const Caso& c : casos) {
        g.estado = kAndando;
        g.jogadorx = c.x;
        g.jogadory = c.y;
        h.input.held = states({c.tecla});
        f.controlarjogador();
        EXPECT_EQ(g.jogadorx, c.xdepois) << c.x << "," << c.y;
        EXPECT_EQ(g.jogadory, c.ydepois) << c.x << "," << c.y;
    }
    // From the start point four steps down reach 542, held at 540.
    g.jogadorx = 400;
    g.jogadory = 530;
    h.input.held = states({isDown});
    for (int i = 0; i < 4; ++i) f.controlarjogador();
    EXPECT_EQ(g.jogadory, 540);
}

// The three cases each break one condition: thrown, knocked down, or walking while congelado is
// set. Left is held throughout, so a step that ran by mistake would change both the place and the
// counter.
TEST_F(Jogador, NoSteeringAndNoInputUpdateUnlessWalkingInAThawedWorld) {
    struct Caso {
        uint8_t estado;
        bool congelado;
    };
    for (const Caso c : {Caso{kAtropelado, false}, Caso{kDerrubado, false}, Caso{kAndando, true}}) {
        g.estado = c.estado;
        g.congelado = c.congelado;
        g.jogadorx = 22;  // would be clamped if the step ran
        g.jogadory = 300;
        g.contador = 9;
        // Cleared so that isLeft can appear in States only if controlarjogador updates the input
        // itself. Without this a state left by an earlier update could give a false failure.
        f.DXInput1.States = {};
        h.input.held = states({isLeft});
        f.controlarjogador();
        EXPECT_EQ(g.jogadorx, 22);
        EXPECT_EQ(g.contador, 9);
        EXPECT_FALSE(f.DXInput1.States.contains(isLeft)) << "no update was due";
    }
}

// Between the four counter values the image is simply kept, so a new facing does not show until
// the counter next reaches one of them.
TEST_F(Jogador, WalkingImageChangesOnlyAtTheFourCounterValues) {
    // Rows by facing (1 up, 2 right, 3 down, 4 left); columns 0, 6, 12, 18.
    const uint8_t tabela[4][4] = {{0, 1, 0, 2}, {3, 4, 3, 5}, {9, 10, 9, 11}, {6, 7, 6, 8}};
    for (uint8_t direcao = 1; direcao <= 4; ++direcao) {
        for (uint8_t c = 0; c <= 24; ++c) {
            g.estado = kAndando;
            g.direcao = direcao;
            g.contador = c;
            g.quadro = 77;  // a value no walking image has
            f.desenhaborvale();
            // c / 6 picks the column: facing 2 at counter 18 gives tabela[1][3], image 5. Counter
            // 24 is also a multiple of 6 but changes nothing, which is why the limit of 18 is
            // needed.
            const uint8_t quer = (c % 6 == 0 && c <= 18) ? tabela[direcao - 1][c / 6] : 77;
            EXPECT_EQ(g.quadro, quer) << "direcao " << int{direcao} << " contador " << int{c};
        }
    }
}

// Facing right is used because its ajustey is 0, so the Y depends on the image height alone.
TEST_F(Jogador, DrawingOffsetAndEvenSizesByImage) {
    // The drawn size is each side rounded to an even number, halves to even.
    struct Caso {
        uint8_t quadro;
        int32_t w, h;
    };
    const Caso casos[] = {{0, 32, 108}, {1, 32, 108}, {2, 32, 108}, {3, 32, 106}, {4, 42, 108},
                          {5, 62, 108}, {6, 32, 106}, {7, 42, 108}, {8, 62, 108}, {9, 32, 112},
                          {10, 36, 110}, {11, 36, 112}, {12, 76, 116}, {13, 58, 86}, {14, 58, 86}};
    for (const Caso& c : casos) {
        g.estado = kAndando;
        g.contador = 1;  // keeps quadro
        g.direcao = kDireita;
        g.quadro = c.quadro;
        g.jogadorx = 400;
        g.jogadory = 530;
        h.log.clear();
        f.desenhaborvale();
        const auto d = desenhos();
        ASSERT_EQ(d.size(), 2u);
        // The shadow is placed from the anchor, 20 to the left and 7 up (400 - 20, 530 - 7),
        // whatever the size of the image.
        EXPECT_EQ(d[0], "Draw Icones 0 380 523");
        char quer[96];
        // Y lies half the drawn height above the anchor: image 12 is 116 high, so 530 - 58 = 472.
        // An even height keeps that half a whole number. The last value is the turn, 0 while
        // walking.
        std::snprintf(quer, sizeof quer, "DrawRotate Borvale %d 400 %d %d %d 0", c.quadro, 530 - c.h / 2, c.w, c.h);
        EXPECT_EQ(d[1], quer);
        EXPECT_EQ(h.log.ops()[1].centerx, 0.5);
        EXPECT_EQ(h.log.ops()[1].centery, 0.5);
    }
}

// ajustey is subtracted from the Y, so a negative value moves the sprite down. Facing up with
// image 0: 530 - 54 + 3 = 479. When knocked down the value is -22 for both facings tried, giving
// 509.
TEST_F(Jogador, FacingAndKnockDownLowerTheSprite) {
    struct Caso {
        uint8_t estado, direcao, quadro;
        int8_t ajustey;
        int32_t y;  // the DrawRotate Y
    };
    const Caso casos[] = {
        {kAndando, kCima, 0, -3, 530 - 54 + 3},
        {kAndando, kDireita, 3, 0, 530 - 53},
        {kAndando, kBaixo, 9, -5, 530 - 56 + 5},
        {kAndando, kEsquerda, 6, 0, 530 - 53},
        {kDerrubado, kCima, 13, -22, 530 - 43 + 22},
        {kDerrubado, kBaixo, 13, -22, 530 - 43 + 22},
    };
    for (const Caso& c : casos) {
        g.estado = c.estado;
        g.direcao = c.direcao;
        // Counter 1 is no multiple of 6 or 10, so the image set below is kept, and it is far from
        // the 150 that would bring the respawn.
        g.contador = 1;
        g.quadro = c.quadro;
        g.vidas = 3;
        g.jogadorx = 400;
        g.jogadory = 530;
        h.log.clear();
        f.desenhaborvale();
        EXPECT_EQ(g.ajustey, c.ajustey);
        ASSERT_EQ(h.log.ops().size(), 2u);
        EXPECT_EQ(h.log.ops()[1].a[1], c.y) << int{c.estado} << "/" << int{c.direcao};
    }
}

TEST_F(Jogador, ThrownCharacterFliesAnArcWhileItIsPushedAndTurned) {
    g.estado = kAtropelado;
    g.impulso = 15;
    g.altura = 0;
    g.direcao = kEsquerda;
    g.contador = 0;
    g.vidas = 3;
    g.jogadorx = 400;
    g.jogadory = 300;
    double maior = 0;
    int quadromaior = 0;
    // Sixty frames stay below the 150 of the respawn, which would put the character back at the
    // start point in the middle of the test.
    for (int n = 1; n <= 60; ++n) {
        h.log.clear();
        f.desenhaborvale();
        EXPECT_GE(g.altura, 0.0);
        EXPECT_EQ(g.quadro, 12);
        EXPECT_EQ(g.jogadorx, 400 + 18.0 * n);
        // The turn is not wrapped at 360; it reaches 600 at the last frame.
        EXPECT_EQ(g.giro, 10.0 * n);
        if (g.altura > maior) {
            maior = g.altura;
            quadromaior = n;
        }
        if (n == 36) {
            EXPECT_GT(g.altura, 0.0);
        }
        if (n >= 37) {
            EXPECT_EQ(g.altura, 0.0) << n;
        }
        // The shadow stays on the ground; the sprite rises with altura.
        const auto d = desenhos();
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(h.log.ops()[0].a[1], 293);
        // 58 is half the height of image 12, and the 0 is ajustey, which does not lower a thrown
        // character facing left.
        EXPECT_EQ(h.log.ops()[1].a[1], Round(300 - 58 - 0 - g.altura));
        EXPECT_EQ(h.log.ops()[1].a[4], 10 * n);
    }
    EXPECT_EQ(quadromaior, 18);
    // altura is a running sum of fractions that binary floating point cannot hold exactly, so the
    // peak is compared with a tolerance.
    EXPECT_NEAR(maior, 133.2, 1e-9);
}

// The push goes against the facing: a character looking right is thrown to the left and turned the
// negative way. Facing up or down gives neither push nor turn.
TEST_F(Jogador, ThrowPushAndTurnFollowTheFacing) {
    struct Caso {
        uint8_t direcao;
        double dx, dgiro;
    };
    for (const Caso c : {Caso{kDireita, -18, -10}, Caso{kEsquerda, 18, 10}, Caso{kCima, 0, 0}, Caso{kBaixo, 0, 0}}) {
        g.estado = kAtropelado;
        g.direcao = c.direcao;
        g.contador = 0;
        g.jogadorx = 400;
        g.giro = 0;
        f.desenhaborvale();
        EXPECT_EQ(g.jogadorx, 400 + c.dx);
        EXPECT_EQ(g.giro, c.dgiro);
    }
}

TEST_F(Jogador, ThrownFarOffTheScreenStillDrawsWithHeldCoordinates) {
    // After days of flight the anchor and the turn are far beyond 32 bits;
    // the drawing coordinates are held at the ends.
    g.estado = kAtropelado;
    g.direcao = kEsquerda;
    // No spare life, so a counter past 150 does not bring the respawn and the huge coordinates
    // reach the drawing.
    g.vidas = 0;
    g.contador = 200;
    g.jogadorx = 1e12;
    g.giro = -1e12;
    f.desenhaborvale();
    ASSERT_EQ(h.log.ops().size(), 2u);
    // Converting a double outside the range of int32_t is undefined in C++, so the value has to be
    // limited before the conversion.
    EXPECT_EQ(h.log.ops()[0].a[0], INT32_MAX);
    EXPECT_EQ(h.log.ops()[1].a[0], INT32_MAX);
    EXPECT_EQ(h.log.ops()[1].a[4], INT32_MIN);
}

// contador is not cleared by the hit, so the steps already counted shorten the wait: a counter of
// 7 leaves 143 frames and one of 24 leaves 126. The respawn costs one life and keeps the score.
TEST_F(Jogador, RespawnComesOneHundredFiftyFramesAfterTheHitLessTheStepCount) {
    struct Caso {
        uint8_t estado, c;
    };
    for (const Caso c : {Caso{kAtropelado, 0}, Caso{kDerrubado, 0}, Caso{kDerrubado, 7}, Caso{kAtropelado, 24}}) {
        SCOPED_TRACE(testing::Message() << "estado " << int{c.estado} << " c " << int{c.c});
        g.estado = c.estado;
        g.contador = c.c;
        g.vidas = 2;
        g.pontos = 1234;
        g.impulso = 15;
        g.direcao = kEsquerda;
        g.jogadorx = 100;
        int quadros = 0;
        // The limit of 300 ends the loop if the respawn never comes, so the test fails instead of
        // hanging.
        while (g.estado != kAndando && quadros < 300) {
            f.desenhaborvale();
            ++quadros;
        }
        EXPECT_EQ(quadros, 150 - c.c);
        EXPECT_EQ(g.vidas, 1);
        EXPECT_EQ(g.pontos, 1234u);
        EXPECT_EQ(g.jogadorx, 400);
        EXPECT_EQ(g.jogadory, 530);
        EXPECT_EQ(g.protecao, 39);  // 40, lowered in the same frame
        EXPECT_EQ(g.tempo, 1000);
    }
}

// The wait is over at 150 or any later count, not at exactly 150; otherwise a life gained at 180
// could no longer bring the character back. The respawn spends that life, so play goes on with 0
// spare.
TEST_F(Jogador, WithoutSpareLivesTheCharacterStaysDownAndCounts) {
    g.estado = kDerrubado;
    g.contador = 0;
    g.vidas = 0;
    for (int i = 0; i < 180; ++i) f.desenhaborvale();
    EXPECT_EQ(g.estado, kDerrubado);
    EXPECT_EQ(g.contador, 180);
    // A life gained past 150 brings the respawn in the next frame.
    g.vidas = 1;
    f.desenhaborvale();
    EXPECT_EQ(g.estado, kAndando);
    EXPECT_EQ(g.vidas, 0);
}

// The fields start at values unlike the ones expected after the reset, so a field left out would
// show. The life that a respawn costs is not taken here, and ajustey stays at -22 because
// desenhaborvale works it out again from state and facing.
TEST(JogadorReinicio, ResetsTheCharacterButNotLivesScoreOrStep) {
    TJogo g;
    g.estado = kDerrubado;
    g.jogadorx = -5;
    g.jogadory = 99;
    g.direcao = kBaixo;
    g.contador = 170;
    g.giro = 320;
    g.impulso = -7;
    g.altura = 3;
    g.tempo = 17;
    g.quadro = 13;
    g.protecao = 0;
    g.vidas = 2;
    g.pontos = 777;
    g.passo = 3;
    g.ajustey = -22;
    reiniciarjogador(g);
    EXPECT_EQ(g.estado, kAndando);
    EXPECT_EQ(g.jogadorx, 400);
    EXPECT_EQ(g.jogadory, 530);
    EXPECT_EQ(g.direcao, kCima);
    EXPECT_EQ(g.contador, 0);
    EXPECT_EQ(g.giro, 0);
    EXPECT_EQ(g.impulso, 0);
    EXPECT_EQ(g.altura, 0);
    EXPECT_EQ(g.tempo, 1000);
    EXPECT_EQ(g.quadro, 0);
    EXPECT_EQ(g.protecao, 40);
    EXPECT_EQ(g.vidas, 2);
    EXPECT_EQ(g.pontos, 777u);
    EXPECT_EQ(g.ajustey, -22);
}

// The image is chosen from the counter as it stood before the frame raised it: the seventh frame
// still sees 9, the eighth sees 10 and changes. Any image other than 13 gives 13 first, then 13
// and 14 take turns.
TEST_F(Jogador, KnockedDownImagesAlternateOnMultiplesOfTen) {
    g.estado = kDerrubado;
    g.vidas = 3;
    g.quadro = 4;  // the walking image it had mid-stride
    g.contador = 3;
    std::vector<int> quadros;
    for (int i = 0; i < 18; ++i) {
        f.desenhaborvale();
        quadros.push_back(g.quadro);
    }
    // Counter 3 to 9 keep image 4; 10 gives 13; 20 gives 14.
    const std::vector<int> quer = {4, 4, 4, 4, 4, 4, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14};
    EXPECT_EQ(quadros, quer);
    // Held at 200 on the game-over screen: it switches every frame.
    g.vidas = 0;
    for (int i = 0; i < 4; ++i) {
        // Set again on each pass so that every frame sees a multiple of ten. With vidas at 0 this
        // count does not end in a respawn.
        g.contador = 200;
        const uint8_t antes = g.quadro;
        f.desenhaborvale();
        EXPECT_NE(g.quadro, antes);
    }
}

// Starting at 149 makes the first frame the respawn. protecao is set to 40 and lowered at once, so
// frame n ends with 39 - n, above 0 for n = 0 to 38.
TEST_F(Jogador, ProtectionLastsThirtyNineFramesAndBlinksOnOddCycles) {
    g.estado = kDerrubado;
    g.contador = 149;
    g.vidas = 1;
    int protegidos = 0;
    for (int n = 0; n < 60; ++n) {
        g.ciclo = static_cast<uint8_t>(n % 40);
        h.log.clear();
        f.desenhaborvale();
        const bool protegido = g.protecao > 0;
        protegidos += protegido;
        // The blink goes by the value already lowered in this frame: at n = 39 the cycle is odd
        // but protecao has just reached 0, so the sprite is drawn again.
        const size_t quer = (protegido && g.ciclo % 2 == 1) ? 1u : 2u;
        ASSERT_EQ(h.log.ops().size(), quer) << n;
        EXPECT_EQ(test::descreve(h.log.ops()[0]), "Draw Icones 0 380 523");  // the shadow never blinks
    }
    EXPECT_EQ(protegidos, 39);
}

TEST_F(Jogador, NothingIsDrawnDuringTheTallyOrForAnImageOutsideTheList) {
    g.estado = kAndando;
    g.contador = 1;
    g.protecao = 5;
    g.bonus = true;
    f.desenhaborvale();
    EXPECT_TRUE(h.log.ops().empty());
    EXPECT_EQ(g.protecao, 4);  // the update still ran
    EXPECT_EQ(g.caixajogador, kCaixaJogador);
    g.bonus = false;
    // One past the last image, 14. Counter 1 keeps it from being replaced, and the shadow is left
    // out together with the sprite.
    g.quadro = 15;
    f.desenhaborvale();
    EXPECT_TRUE(h.log.ops().empty());
}

// Through whole ticks: a walk to the right along the bottom sidewalk, where
// no vehicle can reach, shows the 25-frame cycle 3, 4, 3, 5.
TEST(JogadorPartida, WalkCycleLastsTwentyFiveFrames) {
    test::Harness h(77);
    h.tick(states({components::isButton1}));
    while (h.g().esperafase > 0) h.tick();
    // Fifty steps of 3 end at 180, well short of the right limit, so no clamping disturbs the
    // walk.
    h.g().jogadorx = 30;
    std::vector<int> quadros;
    for (int i = 0; i < 50; ++i) {
        h.tick(states({isRight}));
        for (const auto& op : h.log.ops())
            if (op.kind == components::DrawKind::DrawRotate) quadros.push_back(op.index);
    }
    ASSERT_EQ(quadros.size(), 50u);
    std::vector<int> ciclo;
    for (int i = 0; i < 6; ++i) ciclo.push_back(3);
    for (int i = 0; i < 6; ++i) ciclo.push_back(4);
    for (int i = 0; i < 6; ++i) ciclo.push_back(3);
    // The last image lasts seven frames, counters 18 to 24, because 24 changes nothing; 6 + 6 + 6
    // + 7 makes the 25.
    for (int i = 0; i < 7; ++i) ciclo.push_back(5);
    // The first frame is drawn before the first step, still facing up, and
    // that image stays until the counter reaches 6.
    std::vector<int> primeiro = ciclo;
    for (int i = 0; i < 6; ++i) primeiro[static_cast<size_t>(i)] = 0;
    EXPECT_EQ(std::vector<int>(quadros.begin(), quadros.begin() + 25), primeiro);
    EXPECT_EQ(std::vector<int>(quadros.begin() + 25, quadros.end()), ciclo);
    EXPECT_EQ(h.g().jogadorx, 30 + 150);
}

}  // namespace
}  // namespace hb
