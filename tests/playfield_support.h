// Small helpers for the play-field tests: a fixture with a form on the
// headless platform, the drawing operations of a step as short strings,
// and counting how many random numbers a step drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace hb::test {

inline std::string nomelista(uint8_t list) {
    return list < assets::kNumLists ? std::string(assets::kLists[list].name) : "?";
}

// "Draw Icones 0 380 523", "DrawRotate Borvale 0 400 473 32 108 0",
// "barra 0 555 800 600 0", "texto 370 550 '0' - 42 16777215".
inline std::string descreve(const components::DrawOp& op) {
    char buf[160];
    switch (op.kind) {
    case components::DrawKind::Barra:
        std::snprintf(buf, sizeof buf, "barra %d %d %d %d %u", op.a[0], op.a[1], op.a[2], op.a[3], op.cor);
        break;
    case components::DrawKind::Texto:
        std::snprintf(buf, sizeof buf, "texto %d %d '%.*s' %c %u %u", op.a[0], op.a[1], static_cast<int>(op.textLength),
                      op.text.data(), op.alinhamento, unsigned{op.tamanho}, op.cor);
        break;
    case components::DrawKind::Draw:
        std::snprintf(buf, sizeof buf, "Draw %s %d %d %d", nomelista(op.list).c_str(), op.index, op.a[0], op.a[1]);
        break;
    case components::DrawKind::DrawRotate:
        std::snprintf(buf, sizeof buf, "DrawRotate %s %d %d %d %d %d %d", nomelista(op.list).c_str(), op.index, op.a[0], op.a[1],
                      op.a[2], op.a[3], op.a[4]);
        break;
    }
    return buf;
}

inline std::vector<std::string> descreve(const components::TickLog& log) {
    std::vector<std::string> out;
    for (const auto& op : log.ops()) out.push_back(descreve(op));
    return out;
}

// How many numbers the generator drew to get from `antes` to `depois`
// (-1 if more than `limite`).
inline int sorteios(TRandom antes, const TRandom& depois, int limite = 64) {
    for (int n = 0; n <= limite; ++n) {
        if (antes.RandSeed == depois.RandSeed) return n;
        antes.Random(2);
    }
    return -1;
}

// A seed whose next draws, taken with the given ranges, give the wanted
// values (a negative wanted value accepts anything).
inline uint32_t sementecom(std::initializer_list<std::pair<uint32_t, int>> sequencia) {
    for (uint32_t s = 1;; ++s) {
        TRandom r{s};
        bool ok = true;
        for (auto [n, quer] : sequencia) {
            const uint32_t v = r.Random(n);
            if (quer >= 0 && v != static_cast<uint32_t>(quer)) {
                ok = false;
                break;
            }
        }
        if (ok) return s;
    }
}

// A form fresh from FormCreate, for calling single steps directly.
struct Campo : ::testing::Test {
    Harness h;
    TForm1& f = *h.form;
    TJogo& g = h.form->g;

    // Frees every vehicle and walker slot and gives the free slots a stale y
    // below everything, so that the depth sort leaves the slots that a test
    // fills at the front, where it put them.
    void esvazia() {
        for (TInimigo& s : g.inimigos) {
            s = TInimigo{};
            s.y = 1 << 20;
        }
    }
    void SetUp() override { esvazia(); }

    std::vector<std::string> desenhos() const { return descreve(h.log); }
    std::vector<int32_t> sons() const { return h.log.sounds(); }
    // A new vehicle or walker made by criainimigo with the cooldown out of
    // the way; the slot it took.
    TInimigo& poe(uint8_t tipo, int32_t x, int32_t y) {
        int k = 0;
        while (k < kNumInimigos && g.inimigos[k].tipo != 0) ++k;
        EXPECT_LT(k, kNumInimigos);
        g.esperainimigo = 0;
        f.criainimigo(x, y, tipo);
        g.esperainimigo = 0;
        return g.inimigos.at(static_cast<size_t>(k));
    }
};

}  // namespace hb::test
