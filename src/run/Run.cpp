/*
 * Forwards each call to the one Runner it owns, so that users of a run need not include the
 * runner's header or the form's.
 */
#include "run/Run.h"

#include "run/Play.h"
#include "run/Runner.h"

namespace hb::run {

Run::Run(Session& session, Host& host, RunSetup setup) : runner_(std::make_unique<Runner>(session, host, std::move(setup))) {}
// Defined here because the unique_ptr can delete a Runner only where its type is complete.
Run::~Run() = default;

Runner& runnerOf(Run& run) { return *run.runner_; }

// Call before start: the form gets its log as it is created, and a lone late listener would see it
// empty.
void Run::listen(Listener* listener) { runner_->listen(listener); }
void Run::setLayer(Layer* layer) { runner_->setLayer(layer); }
void Run::start(bool focused) { runner_->start(focused); }

bool Run::play(std::string& error) {
    // Unqualified, the name would find this member, not the free loop.
    run::play(*runner_);
    if (!runner_->finish(error)) return false;
    // The run is over and its files are written; a watched replay's end
    // stays in sight until the player has seen it.
    holdEnd(*runner_);
    return true;
}

void Run::step() { run::step(*runner_); }
bool Run::finish(std::string& error) { return runner_->finish(error); }

Control& Run::control() { return *runner_; }
const View& Run::view() const { return runner_->view(); }
Session& Run::session() { return runner_->session(); }

void Run::setPlaybackRate(int rate) { runner_->setPlaybackRate(rate); }
// Independent of holdForCard: intervals resume only when both are released.
void Run::holdPlayback(bool held) { runner_->holdPlayback(held); }
void Run::holdForCard(bool held) { runner_->holdForCard(held); }
std::string Run::gameReplay() const { return runner_->gameReplay(); }
std::string Run::recordedReplay() const { return runner_->recordedReplay(); }

}  // namespace hb::run
