// The soak's checks, made after every tick. A passing check builds no
// message, so that checking allocates nothing in a healthy run.
#include "run/SoakChecker.h"

#include <cmath>

#include "assets/Catalogue.h"
#include "state/Estado.h"
#include "rules/Player.h"
#include "rules/Traffic.h"

namespace hb::soak {

namespace {

// The match is with the table as a whole, not with one vehicle's own lane, so a vehicle that slips
// onto another lane's y passes.
bool nafaixa(int32_t y) {
    for (const TFaixa& f : kFaixas)
        if (y == f.y) return true;
    return false;
}
// Accepts the path of whichever phase's walker matches; the phase being played is not looked at.
bool nocaminho(int32_t y) {
    for (const TCaminhanteFase& c : kCaminhantes)
        if (y == c.y) return true;
    return false;
}
// An item's place is one of the listed x values on the single row kItensY, so both coordinates
// must match exactly.
bool nolugardeitem(int32_t x, int32_t y) {
    for (int32_t lugar : kItensX)
        if (x == lugar && y == kItensY) return true;
    return false;
}

}  // namespace

// Stores the tick number first, because expect takes it from tick_ for its messages. A failed
// check does not stop the later ones, so one bad tick can add several failures.
void Checker::check(uint64_t tick, const TJogo& before, const TJogo& after, const components::TickLog& log) {
    tick_ = tick;
    checkScreens(before, after);
    checkSlots(after);
    checkCharacter(after);
    checkDraws(log);
    checkHit(before, after, log);
    checkProgress(before, after);
}

// Counts without limit but keeps just the first kKept messages, so a run that fails constantly
// does not fill memory. With 13 failures, 10 texts are kept and runSoak reports 3 more.
void Checker::fail(uint64_t tick, const std::string& what) {
    ++failures_;
    if (first_.size() < kKept) first_.push_back("tick " + std::to_string(tick) + ": " + what);
}

// The message comes as a callable and is called here, before expect returns, so the callers'
// lambdas may capture locals by reference.
template <typename F>
void Checker::expect(bool ok, F&& what) {
    if (!ok) fail(tick_, what());
}

void Checker::checkScreens(const TJogo& before, const TJogo& g) {
    expect(g.tela == kTelaTitulo || g.tela == kTelaJogo, [&] { return "tela is " + std::to_string(g.tela); });
    // A range test, which relies on kAndando being the lowest state value and kDerrubado the
    // highest.
    expect(g.estado >= kAndando && g.estado <= kDerrubado, [&] { return "estado is " + std::to_string(g.estado); });
    expect(g.direcao >= kCima && g.direcao <= kEsquerda, [&] { return "direcao is " + std::to_string(g.direcao); });
    expect(g.passo == 3 && g.ciclomax == 40 && g.gravidade == 0.8,
           [&] { return std::string("passo, ciclomax or gravidade changed"); });
    // The first title tick after a game may find ciclo at up to 39.
    const bool title = g.tela == kTelaTitulo && before.tela == kTelaTitulo;
    // The tighter limit needs the title both before and after the tick. A tick that goes from the
    // game to the title still gets the limit of 40, so a leftover 39 passes there and fails one
    // tick later.
    expect(g.ciclo < (title ? 6 : g.ciclomax), [&] { return "ciclo is " + std::to_string(g.ciclo); });
}

void Checker::checkSlots(const TJogo& g) {
    for (size_t i = 0; i < g.inimigos.size(); ++i) {
        const TInimigo& s = g.inimigos[i];
        // Built even when the checks pass. The longest, "inimigos[19]", has 12 characters, which
        // the usual standard libraries hold inside the string without allocating.
        const std::string slot = "inimigos[" + std::to_string(i) + "]";
        expect(s.tipo <= 9, [&] { return slot + ".tipo is " + std::to_string(s.tipo); });
        if (eveiculo(s.tipo)) {
            expect(s.x >= kSaidaEsquerda && s.x <= kSaidaDireita,
                   [&] { return slot + " (a vehicle) stands at x " + std::to_string(s.x); });
            expect(nafaixa(s.y), [&] { return slot + " (a vehicle) is off its lanes at y " + std::to_string(s.y); });
            expect(s.caixa == kCaixaVeiculo, [&] { return slot + " (a vehicle) has a wrong hitbox"; });
            // Speeds are whole numbers held in a floating-point field: 7 and 262 pass, 7.5 fails
            // the floor comparison.
            expect(s.velocidade >= 7 && s.velocidade <= 262 && s.velocidade == std::floor(s.velocidade),
                   [&] { return slot + " (a vehicle) has speed " + std::to_string(s.velocidade); });
        } else if (s.tipo >= 7) {
            // A walker steps at most 2 pixels past a turn point.
            expect(s.x >= kViraDireita - 2 && s.x <= kViraEsquerda + 2,
                   [&] { return slot + " (a walker) stands at x " + std::to_string(s.x); });
            expect(nocaminho(s.y), [&] { return slot + " (a walker) is off its path at y " + std::to_string(s.y); });
        }
        // The top value itself is allowed. An empty slot (tipo 0) is left out, so what its
        // animation fields still hold does not matter.
        if (s.tipo != 0) expect(s.animacao <= s.animacaomax, [&] { return slot + ".animacao runs past its top"; });
    }
    for (size_t i = 0; i < g.efeitos.size(); ++i) {
        const TEfeito& e = g.efeitos[i];
        const std::string slot = "efeitos[" + std::to_string(i) + "]";
        expect(e.tipo <= 5, [&] { return slot + ".tipo is " + std::to_string(e.tipo); });
        if (e.tipo != 0)
            expect(nolugardeitem(e.x, e.y) && e.caixa == kCaixaItem,
                   [&] { return slot + " lies at (" + std::to_string(e.x) + ", " + std::to_string(e.y) + ")"; });
    }
}

void Checker::checkCharacter(const TJogo& g) {
    // The play area and the step counter bind the character just while it walks; in the other
    // states its position is not tested.
    if (g.estado == kAndando) {
        const bool inside = g.jogadorx >= kLimiteEsquerdo && g.jogadorx <= kLimiteDireito &&
                            g.jogadory >= kLimiteTopo && g.jogadory <= kLimiteBase;
        expect(inside, [&] {
            return "the walking character stands at (" + std::to_string(g.jogadorx) + ", " + std::to_string(g.jogadory) + ")";
        });
        expect(g.contador <= 24, [&] { return "the walking character's step counter is " + std::to_string(g.contador); });
    }
    // The tally may take the bar below 0 within one step, never across ticks.
    const int lowest = g.bonus ? -4 : 0;
    // With the bonus on, -4 passes and -5 fails; without it the lowest value is 0.
    expect(g.tempo >= lowest && g.tempo <= 1000, [&] { return "tempo is " + std::to_string(g.tempo); });
    expect(g.altura >= 0 && !std::isnan(g.altura), [&] { return "altura is " + std::to_string(g.altura); });
    expect(g.protecao <= 40, [&] { return "protecao is " + std::to_string(g.protecao); });
    // quadro is an index into kBorvale, so the table's size is already out of range.
    expect(g.quadro < assets::kBorvale.size(), [&] { return "the character's image is " + std::to_string(g.quadro); });
}

void Checker::checkDraws(const components::TickLog& log) {
    for (const components::DrawOp& op : log.ops()) {
        if (op.kind != components::DrawKind::Draw && op.kind != components::DrawKind::DrawRotate) continue;
        // The list number is tested before it serves as a subscript, so a bad one is reported
        // without reading past kLists.
        expect(op.list < assets::kNumLists && op.index >= 0 &&
                   static_cast<size_t>(op.index) < assets::kLists[op.list < assets::kNumLists ? op.list : 0].images.size(),
               [&] { return "image " + std::to_string(op.index) + " of list " + std::to_string(op.list) + " drawn"; });
    }
    for (int32_t s : log.sounds())
        expect(s >= 0 && static_cast<size_t>(s) < assets::kWaves.size(), [&] { return "wave " + std::to_string(s) + " played"; });
}

// At most one hit a tick, and a hit's sounds exactly when it happens:
// "Batida" with a scream for a vehicle, "Grito-01" alone for a walker.
void Checker::checkHit(const TJogo& before, const TJogo& after, const components::TickLog& log) {
    // Both scream waves go into one count, so one of each in the same tick is already too many.
    int batidas = 0, gritos = 0;
    for (int32_t s : log.sounds()) {
        if (s == assets::kBatida) ++batidas;
        if (s == assets::kGrito01 || s == assets::kGrito02) ++gritos;
    }
    // A tick that begins on the title counts as walking whatever estado says, so a state left
    // there does not hide a hit in the tick that starts a game.
    const bool walkingAtStart = before.estado == kAndando || before.tela == kTelaTitulo;
    // A hit is the change from walking to another state. In the following ticks the character is
    // already down at the start, so they must be free of hit sounds.
    const bool hit = after.tela == kTelaJogo && walkingAtStart && after.estado != kAndando;
    expect(batidas <= 1 && gritos <= 1, [&] {
        return std::to_string(batidas) + " crash and " + std::to_string(gritos) + " scream sounds in one tick";
    });
    if (hit) {
        // The two comparisons must agree: kAtropelado needs exactly one crash, and another state
        // needs none.
        expect(gritos == 1 && (batidas == 1) == (after.estado == kAtropelado),
               [&] { return "a hit (estado " + std::to_string(after.estado) + ") without its sounds"; });
        expect(after.protecao == 0, [&] { return std::string("a hit while protected"); });
    } else {
        expect(gritos == 0 && batidas == 0, [&] { return std::string("hit sounds without a hit"); });
    }
}

// Within one game a tick moves the score, the phase and the lives by
// small steps only.
void Checker::checkProgress(const TJogo& before, const TJogo& after) {
    // Entering or leaving the title may reset these values, so such ticks are not compared.
    if (before.tela != kTelaJogo || after.tela != kTelaJogo) return;
    // From 4294967290 to 4 the gain is 10. A score that falls by 1 gives 4294967295 and fails the
    // limit of 2503 below.
    const uint32_t gained = after.pontos - before.pontos;  // modulo 2^32: the score may wrap
    expect(gained <= 10 * 250 + 3, [&] {
        return "the score went from " + std::to_string(before.pontos) + " to " + std::to_string(after.pontos);
    });
    // The cast lets the phase wrap, so 255 followed by 0 counts as one step.
    expect(after.fase == before.fase || after.fase == static_cast<uint8_t>(before.fase + 1),
           [&] { return "the phase went from " + std::to_string(before.fase) + " to " + std::to_string(after.fase); });
    const int lives = int{after.vidas} - int{before.vidas};
    expect(lives >= -1 && lives <= 1, [&] {
        return "the lives went from " + std::to_string(before.vidas) + " to " + std::to_string(after.vidas);
    });
}

// The number of failures is the full count, not just the kept messages. Files that could not be
// written do not show here, though runSoak returns 1 for them.
std::string summaryLine(const Result& r) {
    return "soak: " + std::to_string(r.ticks) + " ticks, " + std::to_string(r.games) + " games, deepest phase " +
           std::to_string(r.deepestPhase) + ", " + std::to_string(r.failures) + " invariant failures";
}

}  // namespace hb::soak
