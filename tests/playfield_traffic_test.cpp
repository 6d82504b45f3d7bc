// Vehicles and walkers: creation and the cooldown, the lane spawner's
// random draws, the depth sort and the layers, motion, images, tyres, horn
// and removal.
#include "rules/Traffic.h"
#include "playfield_support.h"

namespace hb {
namespace {

using test::Campo;
using test::sementecom;
using test::sorteios;

using Trafego = Campo;

TEST_F(Trafego, CreationGivesEachKindItsValues) {
    struct Caso {
        uint8_t tipo;
        double angulo, velocidade;
        uint8_t animacaomax;
        TCaixa caixa;
    };
    g.fase = 3;
    const Caso casos[] = {
        {1, 0.0, 10, 2, kCaixaVeiculo},  {2, 0.0, 10, 2, kCaixaVeiculo},   {3, 0.0, 10, 2, kCaixaVeiculo},
        {4, 3.14, 10, 2, kCaixaVeiculo}, {5, 3.14, 10, 2, kCaixaVeiculo},  {6, 3.14, 10, 2, kCaixaVeiculo},
        {7, 0.0, 2, 32, kCaixaPedestre}, {8, 3.14, 1, 64, kCaixaPedestre}, {9, 0.0, 2, 32, kCaixaCachorro},
    };
    for (const Caso& c : casos) {
        TInimigo& s = g.inimigos[0];
        s = TInimigo{};
        s.animacao = 9;
        s.buzina = 9;
        s.quadro = 21;
        g.esperainimigo = 0;
        f.criainimigo(123, 456, c.tipo);
        EXPECT_EQ(s.tipo, c.tipo);
        EXPECT_EQ(s.x, 123);
        EXPECT_EQ(s.y, 456);
        EXPECT_EQ(s.angulo, c.angulo);
        EXPECT_EQ(s.velocidade, c.velocidade);
        EXPECT_EQ(s.animacaomax, c.animacaomax);
        EXPECT_EQ(s.caixa, c.caixa);
        EXPECT_EQ(s.animacao, 0);
        EXPECT_EQ(s.buzina, 0);
        EXPECT_EQ(s.quadro, 21) << "quadro is left for the drawing pass";
        EXPECT_EQ(g.esperainimigo, 20);
        s.tipo = 0;
    }
}

TEST_F(Trafego, CooldownFullPoolAndWalkers) {
    // During the cooldown a vehicle is refused and the cooldown stands.
    g.esperainimigo = 7;
    f.criainimigo(-80, 263, 1);
    EXPECT_EQ(g.inimigos[0].tipo, 0);
    EXPECT_EQ(g.esperainimigo, 7);
    // A walker is never held back, and restarts the cooldown.
    f.criainimigo(100, 302, 7);
    EXPECT_EQ(g.inimigos[0].tipo, 7);
    EXPECT_EQ(g.esperainimigo, 20);
    // The first free slot is taken.
    g.inimigos[3].tipo = 1;
    for (int i = 1; i < 3; ++i) g.inimigos[static_cast<size_t>(i)].tipo = 2;
    g.esperainimigo = 0;
    f.criainimigo(880, 110, 4);
    EXPECT_EQ(g.inimigos[4].tipo, 4);
    // A full pool takes nothing; after a walker's attempt the cooldown is 0.
    for (TInimigo& s : g.inimigos) s.tipo = 5;
    const auto antes = g.inimigos;
    g.esperainimigo = 0;
    f.criainimigo(-80, 263, 1);
    EXPECT_EQ(g.inimigos, antes);
    EXPECT_EQ(g.esperainimigo, 0);
    g.esperainimigo = 12;
    f.criainimigo(600, 285, 8);
    EXPECT_EQ(g.inimigos, antes);
    EXPECT_EQ(g.esperainimigo, 0);
}

TEST_F(Trafego, CooldownCountsDownExceptDuringTheTally) {
    struct Caso {
        uint8_t antes;
        bool bonus, congelado;
        uint8_t depois;
    };
    const Caso casos[] = {{20, false, false, 19}, {20, false, true, 19}, {20, true, false, 20},
                          {1, false, false, 0},   {0, false, false, 0}};
    for (const Caso& c : casos) {
        g.esperainimigo = c.antes;
        g.bonus = c.bonus;
        g.congelado = c.congelado;
        contaresperainimigo(g);
        EXPECT_EQ(g.esperainimigo, c.depois);
    }
}

TEST_F(Trafego, SpawnerDrawsTenEveryFrameAndLaneAndKindOnlyOnZero) {
    struct Caso {
        const char* nome;
        bool zero, congelado;
        uint8_t espera;
        int sorteios;
        bool cria;
    };
    const Caso casos[] = {
        {"not zero", false, false, 0, 1, false},
        {"not zero, frozen", false, true, 0, 1, false},
        {"zero", true, false, 0, 3, true},
        {"zero, frozen", true, true, 0, 1, false},
        {"zero, cooldown", true, false, 5, 3, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        esvazia();
        f.rng.RandSeed = sementecom({{10, c.zero ? 0 : 3}});
        g.congelado = c.congelado;
        g.esperainimigo = c.espera;
        const TRandom antes = f.rng;
        f.gerartrafego();
        EXPECT_EQ(sorteios(antes, f.rng), c.sorteios);
        EXPECT_EQ(g.inimigos[0].tipo != 0, c.cria);
        EXPECT_EQ(g.esperainimigo, c.cria ? 20 : c.espera);
    }
}

TEST_F(Trafego, SpawnerLanesAndKinds) {
    // Random(8) picks the lane, Random(3) one of the three vehicles of its
    // heading; every vehicle enters off the screen on the side it comes from.
    for (int faixa = 0; faixa < 8; ++faixa) {
        for (int k = 0; k < 3; ++k) {
            g.inimigos[0] = TInimigo{};
            g.esperainimigo = 0;
            g.congelado = false;
            f.rng.RandSeed = sementecom({{10, 0}, {8, faixa}, {3, k}});
            f.gerartrafego();
            const TInimigo& s = g.inimigos[0];
            const TFaixa& l = kFaixas[faixa];
            EXPECT_EQ(s.x, l.x);
            EXPECT_EQ(s.y, l.y);
            EXPECT_EQ(s.tipo, (l.paradireita ? 1 : 4) + k);
            EXPECT_EQ(indoparadireita(s.angulo), l.paradireita) << faixa;
            EXPECT_EQ(indoparaesquerda(s.angulo), !l.paradireita) << faixa;
            EXPECT_TRUE(l.paradireita ? s.x < 0 : s.x > 800) << faixa;
        }
    }
}

TEST(TrafegoFase, PhasesTwoToSixEachAddAWalkerBetweenTheTurnPoints) {
    for (int fase = 0; fase <= 255; ++fase) {
        const TCaminhanteFase* w = caminhantedafase(static_cast<uint8_t>(fase));
        ASSERT_EQ(w != nullptr, fase >= 2 && fase <= 6) << fase;
        if (w == nullptr) continue;
        EXPECT_EQ(w, &kCaminhantes[fase - 2]);
        EXPECT_TRUE(ecaminhante(w->tipo)) << fase;
        EXPECT_TRUE(w->x >= kViraDireita && w->x <= kViraEsquerda) << fase;
    }
    // Phase 2 brings the woman, phase 3 the man, the later phases a dog each.
    EXPECT_EQ(caminhantedafase(2)->tipo, 7);
    EXPECT_EQ(caminhantedafase(3)->tipo, 8);
    for (uint8_t fase : {4, 5, 6}) EXPECT_EQ(caminhantedafase(fase)->tipo, 9);
}

TEST_F(Trafego, DepthSortIsAnExchangeSortThatIsNotStable) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<int, int32_t>> ys;  // slot, y; the others get 100 + slot
        std::vector<int32_t> frente;              // the x (1000 + first slot) of the front slots afterwards
    };
    const Caso casos[] = {
        // y 5, 5, 3 end as 3, the second 5, the first 5.
        {"5 5 3", {{0, 5}, {1, 5}, {2, 3}}, {1002, 1001, 1000}},
        // A free slot takes part with its stale y, and the exchanges that
        // brings about put the two 5s back in their first order.
        {"5 5 3 and a stale -4", {{0, 5}, {1, 5}, {2, 3}, {7, -4}}, {1007, 1002, 1000, 1001}},
        {"already in order", {{0, 1}, {1, 2}, {2, 3}}, {1000, 1001, 1002}},
        {"reversed", {{0, 3}, {1, 2}, {2, 1}}, {1002, 1001, 1000}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (int i = 0; i < kNumInimigos; ++i) {
            TInimigo& s = g.inimigos[static_cast<size_t>(i)];
            s = TInimigo{};
            s.x = 1000 + i;
            s.y = 100 + i;
        }
        for (auto [slot, y] : c.ys) g.inimigos[static_cast<size_t>(slot)].y = y;
        f.desenhainimigo(1);
        for (size_t i = 0; i < c.frente.size(); ++i) EXPECT_EQ(g.inimigos[i].x, c.frente[i]) << i;
        for (size_t i = 1; i < kNumInimigos; ++i) EXPECT_LE(g.inimigos[i - 1].y, g.inimigos[i].y);
        // The second call finds the array in order and leaves it.
        const auto ordenado = g.inimigos;
        f.desenhainimigo(2);
        EXPECT_EQ(g.inimigos, ordenado);
    }
}

TEST_F(Trafego, LayerOneTakesTheCharactersLineAndAboveLayerTwoBelow) {
    struct Caso {
        double jogadory;
        int32_t y;
        int camada;  // the pass that handles the slot
    };
    const Caso casos[] = {{300, 300, 1}, {300, 299, 1}, {300, 301, 2}, {300.5, 300, 1}, {300.5, 301, 2}, {299.5, 300, 2}};
    for (const Caso& c : casos) {
        esvazia();
        g.congelado = true;
        g.jogadory = c.jogadory;
        g.jogadorx = 5000;  // far from any horn
        poe(7, 400, c.y);
        for (int camada = 1; camada <= 2; ++camada) {
            h.log.clear();
            f.desenhainimigo(static_cast<uint8_t>(camada));
            EXPECT_EQ(!h.log.ops().empty(), camada == c.camada) << c.jogadory << " " << c.y << " camada " << camada;
        }
    }
}

TEST_F(Trafego, VehicleDrawsSpriteThenTwoTyres) {
    g.fase = 1;
    g.jogadory = 530;
    g.jogadorx = 5000;
    poe(1, -80, 263);
    f.desenhainimigo(1);
    // Moved once before it is drawn; 159 wide: half is 80 (79.5 to even).
    const std::vector<std::string> quer = {"Draw Inimigos 0 -152 194", "Draw Icones 5 -131 242", "Draw Icones 5 -37 242"};
    EXPECT_EQ(desenhos(), quer);
    EXPECT_TRUE(sons().empty());
}

TEST_F(Trafego, WalkerDrawsShadowThenSprite) {
    g.jogadory = 530;
    g.jogadorx = 5000;
    g.congelado = true;
    poe(8, 600, 285);
    f.desenhainimigo(1);
    // Sr Gurdelo heading left: image 15, 59 x 108; half of 59 is 30.
    const std::vector<std::string> quer = {"Draw Icones 0 582 275", "Draw Inimigos 15 570 177"};
    EXPECT_EQ(desenhos(), quer);
}

TEST_F(Trafego, PhaseOneVehiclesCrossAndAreFreedBeyondTheBounds) {
    struct Caso {
        uint8_t tipo;
        int32_t entrada, primeiro, ultimo;
        int processamentos;
    };
    for (const Caso c : {Caso{2, -80, -72, 904, 123}, Caso{5, 880, 872, -104, 123}}) {
        esvazia();
        g.fase = 1;
        g.jogadory = 530;
        g.jogadorx = 5000;
        TInimigo& s = poe(c.tipo, c.entrada, 263);
        int n = 0;
        int32_t primeiro = 0, ultimo = 0;
        while (s.tipo != 0 && n < 1000) {
            h.log.clear();
            f.desenhainimigo(1);
            ++n;
            ASSERT_FALSE(h.log.ops().empty());
            const int32_t xdesenho = h.log.ops()[0].a[0] + 76;  // 151 wide: half 76
            if (n == 1) primeiro = xdesenho;
            ultimo = xdesenho;
        }
        EXPECT_EQ(n, c.processamentos);
        EXPECT_EQ(primeiro, c.primeiro);
        EXPECT_EQ(ultimo, c.ultimo);
    }
}

TEST_F(Trafego, TyresRunPneu2Pneu1Pneu1AndStandWhileFrozen) {
    g.jogadory = 530;
    g.jogadorx = 5000;
    poe(3, 100, 263);
    std::vector<int> pneus;
    for (int i = 0; i < 9; ++i) {
        h.log.clear();
        f.desenhainimigo(1);
        pneus.push_back(h.log.ops()[1].index);
    }
    EXPECT_EQ(pneus, (std::vector<int>{5, 4, 4, 5, 4, 4, 5, 4, 4}));
    g.congelado = true;
    const int32_t x = g.inimigos[0].x;
    for (int i = 0; i < 3; ++i) {
        h.log.clear();
        f.desenhainimigo(1);
        EXPECT_EQ(h.log.ops()[1].index, 4);  // the image of the last thawed processing
    }
    EXPECT_EQ(g.inimigos[0].x, x);
}

TEST_F(Trafego, HornBoundsAreStrict) {
    struct Caso {
        uint8_t tipo;
        int32_t x;
        double jogadorx, jogadory;
        bool buzina;
    };
    // A vehicle at y 263 that stands (frozen), so that its x is as given.
    const Caso casos[] = {
        {1, 100, 100, 250, false}, {1, 100, 101, 250, true},  {1, 100, 499, 250, true},
        {1, 100, 500, 250, false}, {1, 100, 300, 223, false}, {1, 100, 300, 223.5, true},
        {1, 100, 300, 265.9, true}, {1, 100, 300, 266, false}, {1, 100, 50, 250, false},
        {4, 500, 500, 250, false}, {4, 500, 499, 250, true},  {4, 500, 101, 250, true},
        {4, 500, 100, 250, false}, {4, 500, 300, 266, false}, {4, 500, 600, 250, false},
    };
    for (const Caso& c : casos) {
        esvazia();
        g.congelado = true;
        g.jogadorx = c.jogadorx;
        g.jogadory = c.jogadory;
        TInimigo& s = poe(c.tipo, c.x, 263);
        h.log.clear();
        f.desenhainimigo(1);
        f.desenhainimigo(2);
        EXPECT_EQ(sons().size(), c.buzina ? 1u : 0u) << int{c.tipo} << " " << c.jogadorx << "," << c.jogadory;
        EXPECT_EQ(s.buzina, c.buzina ? 250 : 0);
    }
}

TEST_F(Trafego, HornPicksOneOfTwoWavesAndIsSilentFor249Processings) {
    for (int onda = 0; onda < 2; ++onda) {
        esvazia();
        g.congelado = true;  // a frozen vehicle still honks
        g.jogadorx = 300;
        g.jogadory = 250;
        poe(2, 100, 263);
        f.rng.RandSeed = sementecom({{2, onda}});
        h.log.clear();
        f.desenhainimigo(2);  // the slot lies below the character: layer 2
        ASSERT_EQ(sons(), (std::vector<int32_t>{onda}));
        int silencio = 0;
        for (;;) {
            h.log.clear();
            f.desenhainimigo(2);
            if (!sons().empty()) break;
            ++silencio;
        }
        EXPECT_EQ(silencio, 249);
    }
}

TEST_F(Trafego, WalkersPaceBetweenTheTurnPointsAndAreNeverFreed) {
    struct Caso {
        uint8_t tipo;
        int32_t x;
        int32_t menor, maior;
    };
    for (const Caso c : {Caso{7, 100, 48, 752}, Caso{8, 600, 49, 751}, Caso{9, 600, 48, 752}, Caso{9, 300, 48, 752}}) {
        esvazia();
        g.jogadory = 530;
        g.jogadorx = 5000;
        TInimigo& s = poe(c.tipo, c.x, 302);
        int32_t menor = s.x, maior = s.x;
        for (int i = 0; i < 3000; ++i) {
            f.desenhainimigo(1);
            ASSERT_EQ(s.tipo, c.tipo);
            menor = std::min(menor, s.x);
            maior = std::max(maior, s.x);
        }
        EXPECT_EQ(menor, c.menor) << int{c.tipo};
        EXPECT_EQ(maior, c.maior) << int{c.tipo};
    }
}

TEST_F(Trafego, WalkerImagesFollowTheAnimationAndLagATurn) {
    g.jogadory = 530;
    g.jogadorx = 5000;
    TInimigo& s = poe(7, 740, 302);
    std::vector<int> quadros;
    for (int i = 0; i < 40; ++i) {
        f.desenhainimigo(1);
        quadros.push_back(s.quadro);
    }
    // Images change at animacao 0, 8, 16, 24. The walker passes 750 on its
    // sixth processing and turns, but keeps image 6 until animacao is 8.
    std::vector<int> quer;
    for (int i = 0; i < 8; ++i) quer.push_back(6);
    for (int i = 0; i < 8; ++i) quer.push_back(10);
    for (int i = 0; i < 8; ++i) quer.push_back(11);
    for (int i = 0; i < 9; ++i) quer.push_back(10);
    for (int i = 0; i < 7; ++i) quer.push_back(9);
    EXPECT_EQ(quadros, quer);
}

TEST_F(Trafego, AnImageOutsideTheListSkipsOnlyTheDrawing) {
    g.jogadory = 530;
    g.jogadorx = 5000;
    TInimigo& s = poe(9, 600, 173);
    s.animacao = 3;  // no image is chosen at this value
    s.quadro = 24;
    f.desenhainimigo(1);
    EXPECT_TRUE(h.log.ops().empty());
    EXPECT_EQ(s.x, 602);
    EXPECT_EQ(s.animacao, 4);
}

TEST_F(Trafego, OnTheRespawnFrameASlotBetweenTheLinesIsHandledTwiceOrNever) {
    // The character's line moves between the two passes.
    struct Caso {
        double antes, depois;
        int vezes;
        int32_t y;
    };
    // Hit up on the road, back at 530: a slot at 350 is neither behind the
    // old line nor in front of the new one. Hit below the start line, at
    // 540: a slot at 535 is both.
    for (const Caso c : {Caso{200, 530, 0, 350}, Caso{540, 530, 2, 535}}) {
        esvazia();
        g.jogadorx = 5000;
        TInimigo& s = poe(1, 300, c.y);
        g.jogadory = c.antes;
        h.log.clear();
        f.desenhainimigo(1);
        g.jogadory = c.depois;
        f.desenhainimigo(2);
        EXPECT_EQ(h.log.ops().size(), 3u * static_cast<size_t>(c.vezes));
        EXPECT_EQ(s.x, 300 + 8 * c.vezes);
    }
}

// Through whole ticks, with the character idle on the bottom sidewalk where
// nothing reaches it: a vehicle is first drawn one step from its entry,
// and no two vehicles enter less than 20 frames apart.
TEST(TrafegoPartida, SpawnsAreAtLeastTwentyFramesApart) {
    test::Harness h(2024);
    h.tick(test::states({components::isButton1}));
    int ultimo = -1000, criados = 0;
    for (int t = 0; t < 6000; ++t) {
        h.tick();
        int novos = 0;
        for (const TInimigo& s : h.g().inimigos) {
            if (s.tipo < 1 || s.tipo > 6) continue;
            novos += (s.tipo <= 3 && s.x == -80 + 8) || (s.tipo >= 4 && s.x == 880 - 8);
        }
        ASSERT_LE(novos, 1) << t;
        if (novos == 1) {
            ASSERT_GE(t - ultimo, 20) << t;
            ultimo = t;
            ++criados;
        }
    }
    EXPECT_EQ(h.g().estado, kAndando);
    // About one frame in ten tries; a try succeeds once the cooldown is out.
    EXPECT_GT(criados, 150);
    EXPECT_LT(criados, 6000 / 20);
}

}  // namespace
}  // namespace hb
