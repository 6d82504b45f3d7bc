// Hitboxes and hits, and the items: the overlap test's strict bounds, which
// slot acts, the sounds of a hit, where items are drawn and when they are
// taken.
#include "state/Estado.h"
#include "rules/Player.h"
#include "rules/Traffic.h"
#include "playfield_support.h"

namespace hb {
namespace {

using test::Campo;
using test::sementecom;

// The cases move the character's anchor around an object fixed at (400, 300). A position exactly
// on a bound must miss and one a pixel inside must hit, so changing a strict comparison to an
// inclusive one fails here. The vertical ranges are lopsided, such as 34 above and 3 below for a
// vehicle, so swapping the two boxes or the sign of y would show.
TEST(Sobrepoe, BoundsAreStrictOnEverySide) {
    struct Caso {
        const char* nome;
        TCaixa caixa;
        double px, py;  // the character's anchor, the object is at (400, 300)
        bool toca;
    };
    const TCaixa veiculo = kCaixaVeiculo;
    const TCaixa pessoa = kCaixaPedestre;
    const TCaixa cachorro = kCaixaCachorro;
    const TCaixa item = kCaixaItem;
    const Caso casos[] = {
        // A vehicle: x - 85 .. x + 85, y - 34 .. y + 3, all open.
        {"vehicle x+85", veiculo, 485, 290, false}, {"vehicle x+84", veiculo, 484, 290, true},
        {"vehicle x+84.9", veiculo, 484.9, 290, true}, {"vehicle x-85", veiculo, 315, 290, false},
        {"vehicle x-84", veiculo, 316, 290, true},   {"vehicle y-34", veiculo, 400, 266, false},
        {"vehicle y-33", veiculo, 400, 267, true},   {"vehicle y+2", veiculo, 400, 302, true},
        {"vehicle y+3", veiculo, 400, 303, false},   {"vehicle corner in", veiculo, 484, 302, true},
        // A woman or a man: x - 32 .. x + 32, y - 20 .. y + 8.
        {"walker x+32", pessoa, 432, 300, false},    {"walker x+31", pessoa, 431, 300, true},
        {"walker x-32", pessoa, 368, 300, false},    {"walker y-20", pessoa, 400, 280, false},
        {"walker y-19", pessoa, 400, 281, true},     {"walker y+7", pessoa, 400, 307, true},
        {"walker y+8", pessoa, 400, 308, false},
        // A dog: x - 37 .. x + 37, y - 16 .. y + 13.
        {"dog x+37", cachorro, 437, 300, false},     {"dog x+36", cachorro, 436, 300, true},
        {"dog y-16", cachorro, 400, 284, false},     {"dog y-15", cachorro, 400, 285, true},
        {"dog y+12", cachorro, 400, 312, true},      {"dog y+13", cachorro, 400, 313, false},
        // An item at (400, 300) is touched from x 368 to 432 and y 273 to 316,
        // open: for the item at (100, 50) that is x 68 .. 132 and y 23 .. 66.
        {"item x-32", item, 368, 300, false},        {"item x-31", item, 369, 300, true},
        {"item x+32", item, 432, 300, false},        {"item y-27", item, 400, 273, false},
        {"item y-26", item, 400, 274, true},         {"item y+15", item, 400, 315, true},
        {"item y+16", item, 400, 316, false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(sobrepoe(400, 300, c.caixa, c.px, c.py, kCaixaJogador), c.toca) << c.nome;
}

using Colisao = Campo;

// The direction comes from the vehicle's kind: 1 to 3 throw to the left, 4 and 6 to the right. The
// scream comes from one Random(10) draw, where 0 to 4 give kGrito01 and 5 to 9 give kGrito02; the
// rows with 4 and 5 pin the split.
TEST_F(Colisao, VehicleThrowsTheCharacterTheWayItDrives) {
    struct Caso {
        uint8_t tipo;
        int grito;  // Random(10) wanted
        uint8_t direcao;
        int32_t onda;
    };
    const Caso casos[] = {{1, 0, kEsquerda, assets::kGrito01}, {2, 4, kEsquerda, assets::kGrito01},
                          {3, 5, kEsquerda, assets::kGrito02}, {4, 9, kDireita, assets::kGrito02},
                          {6, 2, kDireita, assets::kGrito01}};
    for (const Caso& c : casos) {
        esvazia();
        poe(c.tipo, 400, 530);
        // The previous round left the character run over, and a character that is down is not hit
        // again, so without this reset only the first row would register a hit.
        g.estado = kAndando;
        g.protecao = 0;
        g.jogadorx = 400;
        g.jogadory = 530;
        // kCima is neither of the expected directions, so the check below passes only if the hit
        // itself turned the character.
        g.direcao = kCima;
        g.caixajogador = kCaixaJogador;
        f.rng.RandSeed = sementecom({{10, c.grito}});
        h.log.clear();
        f.colisao();
        EXPECT_EQ(g.estado, kAtropelado);
        EXPECT_EQ(g.impulso, 15.0);
        EXPECT_EQ(g.direcao, c.direcao);
        // Comparing the whole list fixes the order, crash before scream, and rules out any further
        // sound.
        EXPECT_EQ(sons(), (std::vector<int32_t>{assets::kBatida, c.onda}));
    }
}

// Unlike a vehicle, a walker leaves direction and impulse as they were and picks its scream
// without a draw.
TEST_F(Colisao, WalkerKnocksTheCharacterDownWithOneScream) {
    for (uint8_t tipo : {7, 8, 9}) {
        esvazia();
        poe(tipo, 400, 530);
        g.estado = kAndando;
        g.protecao = 0;
        g.jogadorx = 400;
        g.jogadory = 530;
        g.direcao = kBaixo;
        // -3 differs from both 0 and the 15 a vehicle gives, so any write to the impulse by the
        // hit would be noticed.
        g.impulso = -3;
        g.caixajogador = kCaixaJogador;
        // A copy, not a reference: it keeps the seed from before the call for the comparison at
        // the end.
        const TRandom antes = f.rng;
        h.log.clear();
        f.colisao();
        EXPECT_EQ(g.estado, kDerrubado);
        EXPECT_EQ(g.direcao, kBaixo);
        EXPECT_EQ(g.impulso, -3);
        EXPECT_EQ(sons(), (std::vector<int32_t>{assets::kGrito01}));
        // An equal seed means no number was drawn. An extra draw here would shift every later
        // random result of a seeded game.
        EXPECT_EQ(f.rng.RandSeed, antes.RandSeed);
    }
}

// Any nonzero protection blocks the hit, hence both 1 and 39. The last row is the control: the
// same setup with a walking, unprotected character must hit, so the misses are not due to a badly
// placed vehicle.
TEST_F(Colisao, NoHitWhileProtectedOrAlreadyDown) {
    struct Caso {
        uint8_t estado, protecao;
        bool bate;
    };
    const Caso casos[] = {{kAndando, 1, false}, {kAndando, 39, false}, {kAtropelado, 0, false},
                          {kDerrubado, 0, false}, {kAndando, 0, true}};
    for (const Caso& c : casos) {
        esvazia();
        poe(1, 400, 530);
        g.estado = c.estado;
        g.protecao = c.protecao;
        g.jogadorx = 400;
        g.jogadory = 530;
        g.caixajogador = kCaixaJogador;
        g.congelado = true;  // a standing vehicle still hits
        h.log.clear();
        f.colisao();
        EXPECT_EQ(g.estado, c.bate ? kAtropelado : c.estado);
        EXPECT_EQ(sons().empty(), !c.bate);
    }
}

// Both slots overlap the character, so the array order decides. Had the vehicle acted as well, its
// kBatida would be in the sound list.
TEST_F(Colisao, OnlyTheFirstOverlappingSlotActs) {
    poe(8, 400, 530);  // a walker first in the array
    poe(1, 400, 530);
    g.estado = kAndando;
    g.jogadorx = 400;
    g.jogadory = 530;
    g.caixajogador = kCaixaJogador;
    f.colisao();
    EXPECT_EQ(g.estado, kDerrubado);
    EXPECT_EQ(sons(), (std::vector<int32_t>{assets::kGrito01}));
    EXPECT_EQ(g.inimigos[0].tipo, 8);
    EXPECT_EQ(g.inimigos[1].tipo, 1);  // the hit leaves the slots alone
}

using Itens = Campo;

// The anchor is the middle of the image's bottom edge: left is x minus half the width, rounded
// down, and top is y minus the height. Kind 1, 46 x 29 at (100, 50), lands at 100 - 23 = 77 and 50
// - 29 = 21.
TEST_F(Itens, EachKindIsDrawnOnItsAnchorWithItsImage) {
    struct Caso {
        uint8_t tipo;
        int32_t x;
        const char* desenho;
    };
    const Caso casos[] = {
        {1, 100, "Draw Icones 6 77 21"},   // 46 x 29
        {2, 100, "Draw Icones 7 76 5"},    // 49 x 45: half 24.5 goes to 24
        {3, 500, "Draw Icones 8 481 30"},  // 38 x 20
        {4, 300, "Draw Icones 9 290 29"},  // 21 x 21: half 10.5 goes to 10
        {5, 700, "Draw Icones 10 685 36"}, // 30 x 14
    };
    for (const Caso& c : casos) {
        g.efeitos = {};
        f.criaefeito(c.x, 50, c.tipo);
        h.log.clear();
        f.desenhaefeito();
        EXPECT_EQ(desenhos(), (std::vector<std::string>{c.desenho}));
        EXPECT_EQ(g.efeitos[0].quadro, c.tipo + 5);
    }
    // In slot order, later ones over earlier ones; free slots are skipped.
    g.efeitos = {};
    f.criaefeito(300, 50, 4);
    f.criaefeito(100, 50, 2);
    f.criaefeito(700, 50, 1);
    // Kind 0 marks a slot as free. The hole is made between two used slots, so a loop that stopped
    // at the first free one would lose the item at x 700.
    g.efeitos[1].tipo = 0;
    h.log.clear();
    f.desenhaefeito();
    EXPECT_EQ(desenhos(), (std::vector<std::string>{"Draw Icones 9 290 29", "Draw Icones 6 677 21"}));
}

// The same open bounds as in the overlap table, now through pegaritem. A taken item frees its
// slot, adds 250 points and sets bonus; a miss must change none of the three.
TEST_F(Itens, PickupBoundsAroundAnItemAt100And50) {
    struct Caso {
        double x, y;
        bool pega;
    };
    const Caso casos[] = {{68, 50, false}, {68.5, 50, true}, {131, 50, true}, {132, 50, false},
                          {100, 23, false}, {100, 24, true}, {100, 65.5, true}, {100, 66, false}};
    for (const Caso& c : casos) {
        g.efeitos = {};
        f.criaefeito(100, 50, 3);
        g.estado = kAndando;
        // Bonus and points are put back for each row, or a miss after a pickup would still see the
        // earlier 250 points.
        g.bonus = false;
        g.pontos = 0;
        g.jogadorx = c.x;
        g.jogadory = c.y;
        g.caixajogador = kCaixaJogador;
        f.pegaritem();
        EXPECT_EQ(g.efeitos[0].tipo == 0, c.pega) << c.x << "," << c.y;
        EXPECT_EQ(g.pontos, c.pega ? 250u : 0u);
        EXPECT_EQ(g.bonus, c.pega);
    }
}

// The pickup loop goes on after a match, unlike colisao, which stops at its first hit. Two items
// give 2 x 250 = 500 points and two sounds, but a single bonus flag.
TEST_F(Itens, TwoItemsOnOneSpotAreBothTaken) {
    f.criaefeito(100, 50, 1);
    // This item sits between the two taken slots and 200 pixels away, beyond the 32 pixel reach,
    // so it must survive while the slot after it is still examined.
    f.criaefeito(300, 50, 2);
    f.criaefeito(100, 50, 5);
    g.estado = kAndando;
    g.protecao = 30;   // protection does not matter
    g.congelado = true;  // nor does the freeze
    g.jogadorx = 100;
    g.jogadory = 50;
    g.caixajogador = kCaixaJogador;
    h.log.clear();
    f.pegaritem();
    EXPECT_EQ(g.pontos, 500u);
    EXPECT_EQ(sons(), (std::vector<int32_t>{assets::kOuro, assets::kOuro}));
    EXPECT_TRUE(g.bonus);
    EXPECT_EQ(g.efeitos[0].tipo, 0);
    EXPECT_EQ(g.efeitos[1].tipo, 2);
    EXPECT_EQ(g.efeitos[2].tipo, 0);
}

// The character stands right on the item, so only its state can prevent the pickup; both ways of
// being down are tried.
TEST_F(Itens, AnItemIsNotTakenByACharacterThatIsDown) {
    for (uint8_t estado : {kAtropelado, kDerrubado}) {
        g.efeitos = {};
        f.criaefeito(100, 50, 1);
        g.estado = estado;
        g.jogadorx = 100;
        g.jogadory = 50;
        g.caixajogador = kCaixaJogador;
        f.pegaritem();
        EXPECT_EQ(g.efeitos[0].tipo, 1);
        EXPECT_FALSE(g.bonus);
    }
}

TEST_F(Itens, AHitInTheSameFrameComesFirst) {
    f.criaefeito(400, 530, 1);
    poe(7, 400, 530);
    g.estado = kAndando;
    g.jogadorx = 400;
    g.jogadory = 530;
    g.caixajogador = kCaixaJogador;
    // The order matters: colisao leaves the character knocked down, and pegaritem then refuses the
    // item. With the two calls swapped the item would be taken first and score 250.
    f.colisao();
    f.pegaritem();
    EXPECT_EQ(g.estado, kDerrubado);
    EXPECT_EQ(g.efeitos[0].tipo, 1);
    EXPECT_EQ(g.pontos, 0u);
}

}  // namespace
}  // namespace hb
