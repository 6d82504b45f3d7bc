// Phases, score, lives and time: extra lives, the opening, the tally, the
// next phase and the running time bar, step by step and through whole games.
#include "state/Estado.h"
#include "rules/Traffic.h"
#include "playfield_support.h"

namespace hb {
namespace {

using test::Campo;
using test::Harness;
using test::sorteios;
using test::states;

using Fases = Campo;

TEST_F(Fases, ExtraLifeAtTheThresholdOncePerTick) {
    struct Caso {
        uint32_t pontos, proximavida;
        uint8_t vidas;
        uint8_t vidasdepois;
        uint32_t proximadepois;
        bool ouro;
    };
    const Caso casos[] = {
        {4999, 5000, 3, 3, 5000, false},
        {5000, 5000, 3, 4, 10000, true},
        {20000, 5000, 3, 4, 10000, true},      // one life per tick
        {5000, 5000, 254, 255, 10000, true},
        {5000, 5000, 255, 255, 10000, true},   // no life above 255, the threshold still moves
        // A threshold that would pass 2^32 - 1 stops at the top instead of
        // wrapping round to 4000, below the score, which gave a life on
        // every tick; at the top it gives none.
        {4294967295u, 4294966296u, 1, 2, 4294967295u, true},
        {4294967295u, 4294967295u, 2, 2, 4294967295u, false},
    };
    for (const Caso& c : casos) {
        g.pontos = c.pontos;
        g.proximavida = c.proximavida;
        g.vidas = c.vidas;
        h.log.clear();
        f.vidaextra();
        EXPECT_EQ(g.vidas, c.vidasdepois) << c.pontos;
        EXPECT_EQ(g.proximavida, c.proximadepois) << c.pontos;
        EXPECT_EQ(sons(), c.ouro ? std::vector<int32_t>{assets::kOuro} : std::vector<int32_t>{}) << c.pontos;
    }
}

TEST_F(Fases, OpeningPlaysItsSoundCreatesThePhaseWalkerAndFreezes) {
    for (uint8_t fase : {1, 2, 3, 4, 5, 6, 7, 0}) {
        const TCaminhanteFase* c = caminhantedafase(fase);
        esvazia();
        g.fase = fase;
        g.esperafase = 380;
        g.esperainimigo = 11;  // a walker is not held back
        g.congelado = false;
        h.log.clear();
        f.abrirfase();
        EXPECT_EQ(sons(), (std::vector<int32_t>{assets::kIntroducao}));
        EXPECT_EQ(g.esperafase, 379);
        EXPECT_TRUE(g.congelado);
        EXPECT_EQ(g.inimigos[0].tipo, c != nullptr ? c->tipo : 0) << int{fase};
        if (c != nullptr) {
            EXPECT_EQ(g.inimigos[0].x, c->x);
            EXPECT_EQ(g.inimigos[0].y, c->y);
            EXPECT_EQ(g.esperainimigo, 20);
        }
    }
}

TEST_F(Fases, OpeningCountsDownAndThawsOnItsLastTick) {
    struct Caso {
        int16_t espera;
        bool congelado;
        int16_t esperadepois;
        bool congeladodepois;
    };
    const Caso casos[] = {{379, false, 378, true}, {2, false, 1, true}, {1, true, 0, false},
                          {0, true, 0, false},     {-3, true, -3, false}};
    for (const Caso& c : casos) {
        g.esperafase = c.espera;
        g.congelado = c.congelado;
        g.fase = 2;
        esvazia();
        h.log.clear();
        f.abrirfase();
        EXPECT_EQ(g.esperafase, c.esperadepois);
        EXPECT_EQ(g.congelado, c.congeladodepois);
        EXPECT_TRUE(sons().empty());
        EXPECT_EQ(g.inimigos[0].tipo, 0);
    }
}

TEST_F(Fases, TallyTurnsTheTimeBarIntoPoints) {
    struct Caso {
        int16_t tempo;
        uint8_t fase;
        int quadros;       // tally ticks, the last one included
        uint32_t pontos;   // points added
        int contagens;     // "Contagem" sounds
        int16_t ultimo;    // tempo after the last subtraction
    };
    const Caso casos[] = {
        {10, 1, 2, 2, 1, 0},      // 5, then 0: one Contagem, at 0
        {7, 1, 2, 2, 1, -3},      // 2, then -3: Contagem at -3
        {0, 1, 1, 0, 0, 0},       // empty bar: ends on its first tick
        {1000, 1, 200, 200, 67, 0},
        {1000, 3, 200, 200, 67, 0},
        {1000, 4, 200, 400, 67, 0},
        {1000, 6, 200, 400, 67, 0},
        {999, 7, 200, 600, 66, -1},
        {1000, 255, 200, 600, 67, 0},
        {1000, 0, 200, 200, 67, 0},  // phase 0, after 255, counts like 1 to 3
        {4, 2, 1, 1, 0, -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << "tempo " << c.tempo << " fase " << int{c.fase});
        g.bonus = true;
        g.tempo = c.tempo;
        g.fase = c.fase;
        g.pontos = 100;
        g.estado = kAndando;
        g.jogadorx = 100;
        g.jogadory = 50;
        g.protecao = 0;
        g.vidas = 2;
        int quadros = 0, contagens = 0;
        int16_t ultimo = 0;
        while (g.bonus && quadros < 1000) {
            h.log.clear();
            const int16_t antes = g.tempo;
            f.contarbonus();
            ++quadros;
            for (int32_t s : sons()) contagens += s == assets::kContagem;
            if (antes > 0) ultimo = static_cast<int16_t>(antes - 5);
            if (g.bonus) {
                EXPECT_TRUE(g.congelado);
                EXPECT_EQ(g.tempo, antes - 5);
            }
        }
        EXPECT_EQ(quadros, c.quadros);
        EXPECT_EQ(g.pontos, 100 + c.pontos);
        EXPECT_EQ(contagens, c.contagens);
        if (c.tempo > 0) {
            EXPECT_EQ(ultimo, c.ultimo);
        }
        // The end: back at the start with a full bar and protection, no life taken.
        EXPECT_FALSE(g.congelado);
        EXPECT_EQ(g.tempo, 1000);
        EXPECT_EQ(g.jogadorx, 400);
        EXPECT_EQ(g.jogadory, 530);
        EXPECT_EQ(g.protecao, 40);
        EXPECT_EQ(g.vidas, 2);
    }
}

TEST_F(Fases, NoTallyWithoutBonus) {
    g.bonus = false;
    g.tempo = 600;
    g.congelado = false;
    f.contarbonus();
    EXPECT_EQ(g.tempo, 600);
    EXPECT_FALSE(g.congelado);
}

TEST_F(Fases, NextPhaseOnlyWhenNoItemIsLeftAndNoTallyRuns) {
    struct Caso {
        const char* nome;
        int itens;
        bool bonus;
        bool avanca;
    };
    const Caso casos[] = {{"items left", 1, false, false}, {"tally running", 0, true, false}, {"done", 0, false, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        g.efeitos = {};
        for (int i = 0; i < c.itens; ++i) f.criaefeito(300, 50, 2);
        g.bonus = c.bonus;
        g.fase = 1;
        g.esperafase = 0;
        g.protecao = 39;
        g.pontos = 3000;
        g.vidas = 2;
        g.tempo = 1000;
        const TRandom antes = f.rng;
        TRandom espelho = f.rng;
        f.avancarfase();
        EXPECT_EQ(g.fase, c.avanca ? 2 : 1);
        EXPECT_EQ(g.esperafase, c.avanca ? 380 : 0);
        EXPECT_EQ(g.protecao, c.avanca ? 0 : 39);
        EXPECT_EQ(sorteios(antes, f.rng), c.avanca ? 4 : 0);
        EXPECT_EQ(g.pontos, 3000u);
        EXPECT_EQ(g.vidas, 2);
        if (!c.avanca) continue;
        for (int i = 0; i < 4; ++i) {
            const TEfeito& e = g.efeitos[static_cast<size_t>(i)];
            EXPECT_EQ(e.x, kItensX[i]);
            EXPECT_EQ(e.y, kItensY);
            EXPECT_EQ(e.tipo, espelho.Random(5) + 1);
        }
    }
}

TEST_F(Fases, PhaseAfter255IsZero) {
    g.efeitos = {};
    g.bonus = false;
    g.fase = 255;
    f.avancarfase();
    EXPECT_EQ(g.fase, 0);
    // Phase 0 makes vehicles of speed 7 and adds no walker.
    esvazia();
    g.esperafase = 380;
    f.abrirfase();
    EXPECT_EQ(g.inimigos[0].tipo, 0);
    poe(1, -80, 263);
    EXPECT_EQ(g.inimigos[0].velocidade, 7.0);
}

TEST(FasesTempo, TimeBarRunsOnlyWhileWalkingInAThawedWorld) {
    struct Caso {
        int16_t tempo;
        uint8_t estado;
        bool congelado;
        int16_t depois;
    };
    const Caso casos[] = {{1000, kAndando, false, 999}, {1, kAndando, false, 0},  {0, kAndando, false, 0},
                          {500, kAndando, true, 500},   {500, kAtropelado, false, 500}, {500, kDerrubado, false, 500},
                          {-3, kAndando, false, -3}};
    for (const Caso& c : casos) {
        TJogo g;
        g.tempo = c.tempo;
        g.estado = c.estado;
        g.congelado = c.congelado;
        contartempo(g);
        EXPECT_EQ(g.tempo, c.depois);
    }
}

// --- Whole games through the frame loop -------------------------------

struct Partida : ::testing::Test {
    Harness h{4242};
    TJogo& g = h.form->g;

    void comeca() {
        h.tick(states({components::isButton1}));
        ASSERT_EQ(g.tela, kTelaJogo);
    }
    void fimdaabertura() {
        while (g.esperafase > 0) h.tick();
    }
    bool tocou(int32_t onda) const {
        for (int32_t s : h.log.sounds())
            if (s == onda) return true;
        return false;
    }
    bool mostra(std::string_view frase) const {
        for (const auto& op : h.log.ops())
            if (op.kind == components::DrawKind::Texto && op.frase() == frase) return true;
        return false;
    }
    // Waits for a walking, unprotected character at the start, then puts a
    // vehicle on it so that the next tick's colisao throws it.
    void atropela() {
        while (!(g.estado == kAndando && g.protecao == 0)) h.tick();
        for (TInimigo& s : g.inimigos) s.tipo = 0;
        TInimigo& s = g.inimigos[0];
        s = TInimigo{};
        s.tipo = 1;
        s.x = 400;
        s.y = 530;
        s.caixa = kCaixaVeiculo;
        s.velocidade = 8;
        s.animacaomax = 2;
        h.tick();
        ASSERT_EQ(g.estado, kAtropelado);
    }
};

TEST_F(Partida, FirstTickOpensPhaseOneAndDrawsTheGameScreen) {
    comeca();
    EXPECT_TRUE(tocou(assets::kIntroducao));
    EXPECT_TRUE(g.congelado);
    EXPECT_EQ(g.esperafase, 379);
    // The title is drawn first in this tick (10 operations) and then the
    // game screen over all of it: the scenery's 64 tiles, the four items,
    // the character's shadow and sprite, then the scoreboard.
    auto d = test::descreve(h.log);
    ASSERT_EQ(d.size(), 10u + 64 + 4 + 2 + 1 + 3 + 1 + 1);
    EXPECT_EQ(d[0], "barra 0 0 800 600 0");
    d.erase(d.begin(), d.begin() + 10);
    EXPECT_EQ(d[0], "Draw Cenario 1 0 -20");
    EXPECT_EQ(d[63], "Draw Cenario 1 700 515");
    EXPECT_EQ(d[68], "Draw Icones 0 380 523");
    EXPECT_EQ(d[69], "DrawRotate Borvale 0 400 479 32 108 0");
    EXPECT_EQ(d[70], "barra 0 555 800 600 0");
    EXPECT_EQ(d[74], "texto 370 550 '0' - 42 16777215");
    EXPECT_EQ(d[75], "barra 580 565 780 585 65280");
}

TEST_F(Partida, TheOpeningFreezesTheWorldFor380Ticks) {
    comeca();
    int congelados = 1;
    while (g.esperafase > 0) {
        h.tick(states({components::isUp}));
        congelados += g.congelado;
        if (g.esperafase == 0) break;
        EXPECT_EQ(g.jogadory, 530);
        EXPECT_EQ(g.tempo, 1000);
    }
    // The 380th tick thaws in abrirfase and the rest of it runs: the
    // character steps and the time bar runs.
    EXPECT_EQ(congelados, 379);
    EXPECT_FALSE(g.congelado);
    EXPECT_EQ(g.jogadory, 527);
    EXPECT_EQ(g.tempo, 999);
}

TEST_F(Partida, TakingEveryItemOpensPhaseTwo) {
    comeca();
    fimdaabertura();
    for (int i = 0; i < 4; ++i) {
        while (g.bonus || g.estado != kAndando) h.tick();
        g.jogadorx = kItensX[i];
        g.jogadory = kItensY;
        h.tick();
        ASSERT_TRUE(g.bonus) << i;
        ASSERT_TRUE(tocou(assets::kOuro));
        EXPECT_EQ(g.fase, 1);
    }
    // The last tally: the world is frozen and the character hidden.
    int quadros = 0;
    while (g.bonus) {
        h.tick();
        ++quadros;
        if (!g.bonus) break;
        for (const auto& op : h.log.ops()) ASSERT_NE(op.kind, components::DrawKind::DrawRotate);
    }
    EXPECT_GT(quadros, 1);
    // The tick in which the tally ends opens phase 2, without protection.
    EXPECT_EQ(g.fase, 2);
    EXPECT_EQ(g.protecao, 0);
    EXPECT_EQ(g.esperafase, 380);
    EXPECT_FALSE(g.congelado);
    EXPECT_GE(g.pontos, 1000u);
    int itens = 0;
    for (const TEfeito& e : g.efeitos) itens += e.tipo != 0;
    EXPECT_EQ(itens, 4);
    // Next tick: the opening sound and the woman on the median.
    h.tick();
    EXPECT_TRUE(tocou(assets::kIntroducao));
    EXPECT_TRUE(g.congelado);
    bool mulher = false;
    for (const TInimigo& s : g.inimigos) mulher |= s.tipo == 7 && s.x == 100 && s.y == 302;
    EXPECT_TRUE(mulher);
}

TEST_F(Partida, EachHitCostsALifeAndTheFourthEndsTheGame) {
    comeca();
    fimdaabertura();
    for (int hit = 1; hit <= 4; ++hit) {
        SCOPED_TRACE(hit);
        atropela();
        const uint8_t vidas = g.vidas;
        // The character stood still: respawn exactly 150 ticks later.
        int quadros = 0;
        while (g.estado != kAndando && quadros < 400) {
            h.tick();
            ++quadros;
            ASSERT_FALSE(mostra("FIM DO JOGO") && quadros < 201);
            if (hit == 4 && quadros == 201) break;
        }
        if (hit < 4) {
            EXPECT_EQ(quadros, 150);
            EXPECT_EQ(g.vidas, vidas - 1);
        } else {
            EXPECT_EQ(g.vidas, 0);
            EXPECT_EQ(quadros, 201);
            EXPECT_TRUE(mostra("FIM DO JOGO"));
            EXPECT_EQ(g.contador, 200);
        }
    }
    // The message stays; a new press of button 1 returns to the title on
    // the next tick.
    for (int i = 0; i < 5; ++i) {
        h.tick();
        EXPECT_TRUE(mostra("FIM DO JOGO"));
    }
    h.tick(states({components::isButton1}));
    EXPECT_EQ(g.tela, kTelaTitulo);
    EXPECT_TRUE(mostra("FIM DO JOGO"));
    h.tick(states({components::isButton1}));
    EXPECT_EQ(g.tela, kTelaTitulo) << "held from the game-over screen: no new game";
}

// A long seeded game under random input, checking what must always hold.
// Now and then the character is set down on a lying item, so that phases
// pass and the walkers join the field.
TEST(PartidaLonga, InvariantsHoldThroughManyGames) {
    Harness h(99);
    TJogo& g = h.form->g;
    TRandom entrada{7};
    components::TDXInputStates held;
    int jogos = 0, fases = 0, maiscaminhantes = 0;
    uint8_t fase = 0;
    for (int t = 0; t < 25000; ++t) {
        if (entrada.Random(12) == 0) {
            held = {};
            const uint32_t r = entrada.Random(16);
            // Mostly up, so that the character crosses the road.
            if (r < 9) held.add(components::isUp);
            if (r == 9) held.add(components::isDown);
            if (r == 10 || r == 11) held.add(components::isLeft);
            if (r == 12 || r == 13) held.add(components::isRight);
            if (r == 14) held.add(components::isButton1);
        }
        if (t % 300 == 0 && g.tela == kTelaJogo && g.estado == kAndando && !g.bonus) {
            for (const TEfeito& e : g.efeitos) {
                if (e.tipo == 0) continue;
                g.jogadorx = e.x;
                g.jogadory = e.y;
                break;
            }
        }
        const bool titulo = g.tela == kTelaTitulo;
        h.tick(held);
        if (titulo && g.tela == kTelaJogo) ++jogos;
        if (g.fase != fase) ++fases;
        fase = g.fase;
        if (g.tela != kTelaJogo) continue;
        ASSERT_GE(g.altura, 0.0);
        ASSERT_LT(g.ciclo, 40);
        ASSERT_LE(g.tempo, 1000);
        ASSERT_GE(g.tempo, 0);
        if (g.estado == kAndando) {
            ASSERT_GE(g.jogadorx, 20);
            ASSERT_LE(g.jogadorx, 780);
            ASSERT_GE(g.jogadory, 10);
            ASSERT_LE(g.jogadory, 540);
            ASSERT_LE(g.contador, 24);
        }
        for (const TInimigo& s : g.inimigos) {
            if (s.tipo == 0) continue;
            ASSERT_LE(s.tipo, 9);
            ASSERT_GE(s.x, -100);
            ASSERT_LE(s.x, 900);
            if (s.tipo >= 7) {
                ASSERT_GE(s.x, 48);
                ASSERT_LE(s.x, 752);
            }
        }
        int caminhantes = 0;
        for (const TInimigo& s : g.inimigos) caminhantes += s.tipo >= 7;
        maiscaminhantes = std::max(maiscaminhantes, caminhantes);
        for (size_t i = 1; i < g.inimigos.size(); ++i) ASSERT_LE(g.inimigos[i - 1].y, g.inimigos[i].y);
    }
    EXPECT_GT(jogos, 1);
    EXPECT_GT(fases, 3);
    EXPECT_EQ(maiscaminhantes, 5);
}

}  // namespace
}  // namespace hb
