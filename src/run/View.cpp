/*
 * Answers the hosts' questions by asking the Runner at each call, keeping no copy, so an answer is
 * as current as the run. What comes from the form is read only after started() says yes; before
 * that the answer is false, 0 or an empty line.
 */
#include "run/View.h"

#include "run/Runner.h"
#include "run/Trace.h"

namespace hb::run {

const components::TDirectDrawSurface& View::frame() const { return runner_.lastFrame(); }
bool View::frameIsNew() const { return runner_.frameWaiting(); }

uint64_t View::ticks() const { return runner_.ticks(); }
uint64_t View::intervals() const { return runner_.intervals(); }
bool View::ended() const { return runner_.ended(); }
bool View::playedOut() const { return runner_.playedOut(); }
bool View::live() const { return runner_.live(); }
bool View::active() const { return runner_.active(); }
// A stopped timer counts as a pause only in a live game; in a replay this stays false.
bool View::paused() const { return runner_.started() && runner_.live() && !runner_.form().DXTimer1.Enabled; }
bool View::selfPlaying() const { return runner_.selfPlaying(); }
int View::playbackRate() const { return runner_.playbackRate(); }
bool View::playbackHeld() const { return runner_.playbackHeld(); }
bool View::heldForCard() const { return runner_.heldForCard(); }

bool View::onTitle() const { return runner_.started() && runner_.form().g.tela == kTelaTitulo; }
// Positive esperafase counts only on the game screen.
bool View::opening() const { return runner_.started() && runner_.form().g.tela == kTelaJogo && runner_.form().g.esperafase > 0; }
uint32_t View::score() const { return runner_.started() ? runner_.form().g.pontos : 0; }
uint8_t View::phase() const { return runner_.started() ? runner_.form().g.fase : 0; }
uint8_t View::lives() const { return runner_.started() ? runner_.form().g.vidas : 0; }
bool View::cheatKey() const { return runner_.started() && runner_.form().g.trapaca; }

void View::traceLine(std::string& out) const {
    out.clear();
    // out is cleared before this return, so no earlier line is left in it.
    if (!runner_.started() || runner_.ticks() == 0) return;
    trace::formatTick(out, runner_.ticks(), runner_.intervals(), runner_.form().g, runner_.log());
}

}  // namespace hb::run
