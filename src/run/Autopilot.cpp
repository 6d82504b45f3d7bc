// The autopilot's plan for one tick. The character moves one step of
// `passo` pixels per tick (or stands), so every place it can reach within
// the next kHorizon ticks lies on a grid of steps around it. For each of
// those ticks the planner works out where every vehicle and walker will be
// (they move by fixed rules) and where a vehicle that has not entered yet
// could be, blanks out the grid cells in which the character's box would
// overlap one of them, and spreads the reachable cells one step further.
// The first tick on which an item can be touched ends the search; otherwise
// the plan heads for the reachable cell nearest to the chosen item that lies
// outside every lane. The move for this tick is the first step of a path to
// those cells.
#include "run/Autopilot.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "form/HighwayBorvale.h"
#include "rules/Player.h"
#include "rules/Traffic.h"

namespace hb {

using components::isButton1;
using components::isDown;
using components::isLeft;
using components::isRight;
using components::isUp;
using components::TDXInputStates;

namespace {

constexpr int kSide = 2 * Autopilot::kHorizon + 1;
constexpr int kCentre = Autopilot::kHorizon;
static_assert(kSide <= 63, "a row of the window must fit in one word");
constexpr uint64_t kAllCols = (uint64_t{1} << kSide) - 1;

// Scores of a resting place when no item can be reached within the horizon:
// one point per step still to walk, and these for risky places.
constexpr int64_t kInLanePenalty = 1000;
constexpr int64_t kNearWalkerPenalty = 100;
constexpr int64_t kWalkerMargin = 30;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// Bits a..b of a row, clipped to the window.
uint64_t span(int64_t a, int64_t b) {
    if (a < 0) a = 0;
    if (b > kSide - 1) b = kSide - 1;
    if (a > b) return 0;
    return (kAllCols >> (kSide - 1 - b)) & ~((uint64_t{1} << a) - 1);
}

// One row spread by one step in every direction, or kept.
uint64_t spread(const uint64_t* rows, int r) {
    uint64_t e = rows[r] | ((rows[r] << 1) & kAllCols) | (rows[r] >> 1);
    if (r + 1 < kSide) e |= rows[r + 1];
    if (r > 0) e |= rows[r - 1];
    return e;
}

// The grid of steps around the character's anchor (x0, y0).
struct Grid {
    int64_t x0;
    int64_t y0;
    int64_t s;

    int64_t px(int c) const { return x0 + s * (c - kCentre); }
    int64_t py(int r) const { return y0 + s * (r - kCentre); }

    // The columns whose x lies strictly between lo and hi.
    uint64_t cols(int64_t lo, int64_t hi) const {
        return span(kCentre + floorDiv(lo - x0, s) + 1, kCentre + ceilDiv(hi - x0, s) - 1);
    }
    // The rows whose y lies strictly between lo and hi, as [first, last].
    void rows(int64_t lo, int64_t hi, int& first, int& last) const {
        int64_t a = kCentre + floorDiv(lo - y0, s) + 1;
        int64_t b = kCentre + ceilDiv(hi - y0, s) - 1;
        if (a < 0) a = 0;
        if (b > kSide - 1) b = kSide - 1;
        first = static_cast<int>(a);
        last = static_cast<int>(b);
    }

    // Marks the cells in which the character's box overlaps the box o of an
    // object whose anchor is anywhere from (xa, y) to (xb, y).
    void mark(uint64_t* out, int64_t xa, int64_t xb, int64_t y, const TCaixa& o) const {
        const TCaixa& p = kCaixaJogador;
        const uint64_t c = cols(xa + o.esq - p.dir, xb + o.dir - p.esq);
        if (c == 0) return;
        int first = 0;
        int last = 0;
        rows(y + o.topo - p.base, y + o.base - p.topo, first, last);
        for (int r = first; r <= last; ++r) out[r] |= c;
    }
};

// A vehicle or walker as it will move: each processing adds (dx, dy), and a
// walker turns at the game's turn points after its move.
struct Mover {
    int64_t x;
    int64_t y;
    int64_t dx;
    int64_t dy;
    double velocidade;
    bool walker;
    TCaixa caixa;

    void head(double angulo) {
        dx = Round(std::cos(angulo) * velocidade);
        dy = -int64_t{Round(std::sin(angulo) * velocidade)};
    }
    void advance() {
        x += dx;
        y += dy;
        if (!walker) return;
        if (x > kViraEsquerda) head(kAnguloEsquerda);
        if (x < kViraDireita) head(kAnguloDireita);
    }
};

// How many steps from y to the open range (lo, hi).
int64_t stepsInto(int64_t y, int64_t lo, int64_t hi, int64_t s) {
    if (y >= hi) return (y - hi) / s + 1;
    if (y <= lo) return (lo - y) / s + 1;
    return 0;
}

// What the character's steps meet on this tick's grid: where steering can
// take it without a clamp, the rows no vehicle can ever reach, the cells
// in which an item is touched, and the vehicles and walkers as they will
// move (the search below moves them on, tick by tick).
struct Ground {
    uint64_t valid[kSide];
    bool laneFree[kSide];
    uint64_t goal[kSide] = {};
    Mover movers[kNumInimigos];
    int numMovers = 0;
};

void surveyGround(const TJogo& g, const Grid& grid, Ground& out) {
    const TCaixa& p = kCaixaJogador;
    const uint64_t validCols = grid.cols(kLimiteEsquerdo - 1, kLimiteDireito + 1);
    for (int r = 0; r < kSide; ++r) {
        const int64_t y = grid.py(r);
        out.valid[r] = (y >= kLimiteTopo && y <= kLimiteBase) ? validCols : 0;
        out.laneFree[r] = true;
        for (const TFaixa& l : kFaixas)
            if (y > l.y + kCaixaVeiculo.topo - p.base && y < l.y + kCaixaVeiculo.base - p.topo) out.laneFree[r] = false;
    }
    for (const TEfeito& e : g.efeitos)
        if (e.tipo != 0) grid.mark(out.goal, e.x, e.x, e.y, e.caixa);
    for (const TInimigo& s : g.inimigos) {
        if (!eveiculo(s.tipo) && !ecaminhante(s.tipo)) continue;  // only these can hit
        Mover& m = out.movers[out.numMovers++];
        m.x = s.x;
        m.y = s.y;
        m.velocidade = s.velocidade;
        m.walker = ecaminhante(s.tipo);
        m.caixa = s.caixa;
        m.head(s.angulo);
    }
}

// How far the search got: the last tick with a reachable cell (0 when every
// move is hit on the next tick), and the first tick on which an item can be
// touched (0 when none can within the horizon).
struct Reach {
    int last = 0;
    int found = 0;
};

// Tick by tick over the horizon, the cells the character can be in unhurt:
// layer t of `layers` (kSide rows each) after tick t, layer 0 where it stands.
// The movers of `ground` are moved on as far as the search went.
Reach spreadReach(const TJogo& g, const Grid& grid, Ground& ground, uint64_t* layers) {
    // A vehicle that enters later moves at the phase's speed. The first tick
    // on which one can enter is the one on which the cooldown has run out.
    Mover entering{};
    entering.velocidade = g.fase + 7;
    entering.head(kAnguloDireita);
    const int64_t dxRight = entering.dx;
    entering.head(kAnguloEsquerda);
    const int64_t dxLeft = entering.dx;
    const int firstEntry = g.esperainimigo;

    for (int r = 0; r < kSide; ++r) layers[r] = 0;
    layers[kCentre] = uint64_t{1} << kCentre;

    Reach reach;
    for (int t = 1; t <= Autopilot::kHorizon; ++t) {
        // Tick t: the traffic moves, then the character steps, then the hit test.
        uint64_t danger[kSide] = {};
        for (int i = 0; i < ground.numMovers; ++i) {
            Mover& m = ground.movers[i];
            m.advance();
            grid.mark(danger, m.x, m.x, m.y, m.caixa);
        }
        if (t > firstEntry) {
            // Entered on any tick from firstEntry on: between one move and
            // (t - firstEntry) moves past the entry point.
            const int64_t n = t - firstEntry;
            for (const TFaixa& l : kFaixas) {
                const int64_t dx = l.paradireita ? dxRight : dxLeft;
                const int64_t a = l.x + dx;
                const int64_t b = l.x + n * dx;
                grid.mark(danger, a < b ? a : b, a < b ? b : a, l.y, kCaixaVeiculo);
            }
        }
        const uint64_t* prev = layers + static_cast<size_t>(t - 1) * kSide;
        uint64_t* cur = layers + static_cast<size_t>(t) * kSide;
        uint64_t any = 0;
        uint64_t touched = 0;
        for (int r = 0; r < kSide; ++r) {
            cur[r] = spread(prev, r) & ground.valid[r] & ~danger[r];
            any |= cur[r];
            touched |= cur[r] & ground.goal[r];
        }
        if (any == 0) break;
        reach.last = t;
        if (touched != 0) {
            reach.found = t;
            break;
        }
    }
    return reach;
}

// The item the plan walks to.
struct Target {
    int32_t x;
    int32_t y;
    TCaixa caixa;
};

// With no item within reach: the cells of `end` (the last tick's reachable
// cells) with the best score, into `chosen`. A cell's score is the sum of a
// part that depends on its row, a part that depends on its column, and the
// walkers whose band holds its row and whose margin holds its column. The
// parts are worked out once per row and column; the best cells are gathered
// in one sweep, restarting the set whenever a lower score turns up.
void bestRestingCells(const Grid& grid, const Ground& ground, const Target* target, const uint64_t* end, uint64_t* chosen) {
    const TCaixa& p = kCaixaJogador;
    int64_t rowScore[kSide];
    int64_t colScore[kSide];
    for (int r = 0; r < kSide; ++r) {
        const int64_t y = grid.py(r);
        rowScore[r] = ground.laneFree[r] ? 0 : kInLanePenalty;
        if (target != nullptr) {
            const TCaixa& ic = target->caixa;
            rowScore[r] += stepsInto(y, target->y + ic.topo - p.base, target->y + ic.base - p.topo, grid.s);
        } else {
            rowScore[r] += (y - kLimiteTopo) / grid.s;
        }
    }
    for (int c = 0; c < kSide; ++c) {
        const int64_t x = grid.px(c);
        colScore[c] = 0;
        if (target != nullptr) {
            const TCaixa& ic = target->caixa;
            colScore[c] = stepsInto(x, target->x + ic.esq - p.dir, target->x + ic.dir - p.esq, grid.s);
        }
    }
    uint64_t nearCols[kNumInimigos];
    int walkers[kNumInimigos];
    int numWalkers = 0;
    for (int i = 0; i < ground.numMovers; ++i) {
        const Mover& m = ground.movers[i];
        if (!m.walker) continue;
        nearCols[numWalkers] = grid.cols(m.x + m.caixa.esq - p.dir - kWalkerMargin,
                                         m.x + m.caixa.dir - p.esq + kWalkerMargin);
        walkers[numWalkers++] = i;
    }
    int64_t best = -1;
    for (int r = 0; r < kSide; ++r) {
        if (end[r] == 0) continue;
        const int64_t y = grid.py(r);
        int64_t penalty[kSide] = {};
        for (int w = 0; w < numWalkers; ++w) {
            const Mover& m = ground.movers[walkers[w]];
            if (!(y > m.y + m.caixa.topo - p.base && y < m.y + m.caixa.base - p.topo)) continue;
            for (uint64_t bits = nearCols[w]; bits != 0; bits &= bits - 1)
                penalty[std::countr_zero(bits)] += kNearWalkerPenalty;
        }
        for (uint64_t bits = end[r]; bits != 0; bits &= bits - 1) {
            const int c = std::countr_zero(bits);
            const int64_t score = rowScore[r] + colScore[c] + penalty[c];
            if (best < 0 || score < best) {
                best = score;
                for (int k = 0; k < kSide; ++k) chosen[k] = 0;
            }
            if (score == best) chosen[r] |= uint64_t{1} << c;
        }
    }
}

// Back from tick `last` to tick 1: keeps of `chosen` the cells from which a
// chosen cell stays reachable.
void keepPathsBack(const uint64_t* layers, int last, uint64_t* chosen) {
    for (int t = last; t > 1; --t) {
        const uint64_t* before = layers + static_cast<size_t>(t - 1) * kSide;
        uint64_t back[kSide];
        for (int r = 0; r < kSide; ++r) back[r] = spread(chosen, r) & before[r];
        for (int r = 0; r < kSide; ++r) chosen[r] = back[r];
    }
}

// The move for this tick: the first step onto a cell of `chosen` (tick 1's),
// up first, then sideways towards the item, standing, away from it, down.
TDXInputStates firstStep(const uint64_t* chosen, bool towardsLeft) {
    const auto at = [chosen](int dr, int dc) { return ((chosen[kCentre + dr] >> (kCentre + dc)) & 1u) != 0; };
    TDXInputStates out;
    if (at(-1, 0)) {
        out.add(isUp);
    } else if (at(0, towardsLeft ? -1 : 1)) {
        out.add(towardsLeft ? isLeft : isRight);
    } else if (at(0, 0)) {
        // Standing still: no direction held.
    } else if (at(0, towardsLeft ? 1 : -1)) {
        out.add(towardsLeft ? isRight : isLeft);
    } else if (at(1, 0)) {
        out.add(isDown);
    }
    return out;
}

}  // namespace

Autopilot::Autopilot() : reach_(static_cast<size_t>(kHorizon + 1) * kSide, 0) {}

TDXInputStates Autopilot::decide(const TJogo& g) {
    TDXInputStates out;
    if (g.tela == kTelaTitulo) {
        // A game starts on a new press: the button must have been up at the
        // end of the last tick. Pressing on every other tick gives one.
        if (!g.botaoanterior) out.add(isButton1);
        return out;
    }
    if (g.tela != kTelaJogo) return out;
    if (g.estado != kAndando) {
        // Down with no spare life left: the game is over, and its message
        // goes back to the title on a new press. Before the message shows
        // nothing reads the button, so pressing early does no harm.
        if (g.vidas == 0 && !g.botaoanterior) out.add(isButton1);
        return out;
    }
    // A tally or a phase opening holds the world still and steering is not
    // read; the opening's last tick (esperafase 1) already runs.
    if (g.bonus || g.esperafase >= 2 || g.passo == 0) return out;
    return steer(g);
}

void Autopilot::chooseTarget(const TJogo& g, int32_t x0, int32_t y0) {
    if (hasTarget_) {
        for (const TEfeito& e : g.efeitos)
            if (e.tipo != 0 && e.x == targetX_ && e.y == targetY_) return;
        hasTarget_ = false;
    }
    int64_t best = 0;
    for (const TEfeito& e : g.efeitos) {
        if (e.tipo == 0) continue;
        const int64_t d = std::llabs(int64_t{e.x} - x0) + std::llabs(int64_t{e.y} - y0);
        if (!hasTarget_ || d < best) {
            hasTarget_ = true;
            best = d;
            targetX_ = e.x;
            targetY_ = e.y;
            targetCaixa_ = e.caixa;
        }
    }
}

TDXInputStates Autopilot::steer(const TJogo& g) {
    const Grid grid{Round(g.jogadorx), Round(g.jogadory), g.passo};
    chooseTarget(g, static_cast<int32_t>(grid.x0), static_cast<int32_t>(grid.y0));
    Ground ground;
    surveyGround(g, grid, ground);
    uint64_t* const layers = reach_.data();
    const Reach reach = spreadReach(g, grid, ground, layers);
    if (reach.last == 0) return {};  // every move is hit on the next tick

    // The cells to head for at tick `last`.
    uint64_t chosen[kSide] = {};
    const uint64_t* end = layers + static_cast<size_t>(reach.last) * kSide;
    if (reach.found != 0) {
        for (int r = 0; r < kSide; ++r) chosen[r] = end[r] & ground.goal[r];
    } else {
        const Target target{targetX_, targetY_, targetCaixa_};
        bestRestingCells(grid, ground, hasTarget_ ? &target : nullptr, end, chosen);
    }
    keepPathsBack(layers, reach.last, chosen);
    return firstStep(chosen, hasTarget_ && targetX_ < grid.x0);
}

}  // namespace hb
