// The overlays' composer as a host sees it: one and the same surface every
// time, whatever is drawn over the frame, and a surface whose stamps say
// exactly what a host has to send. A host that sends only what the stamps
// say changed keeps a picture that is the frame with the overlays asked
// for: an overlay shown and then taken away leaves no trace, an overlay
// drawn again as it was over the same frame sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "front/Overlay.h"

namespace {

using hb::components::TDirectDrawSurface;
using hb::front::Overlay;
using hb::front::OverlayState;
using hb::front::StoreFailure;

constexpr StoreFailure kEveryFailure[] = {StoreFailure::Full,       StoreFailure::ReadOnly,   StoreFailure::NotAFolder,
                                          StoreFailure::NotAFile,   StoreFailure::LockIsLink, StoreFailure::Refused,
                                          StoreFailure::Other};

OverlayState paused() {
    OverlayState s;
    s.paused = true;
    return s;
}

TEST(FrontOverlay, WhatAHostSendsOfTheComposedFrameIsTheFrameWithTheOverlaysAndNoTraceOfOthers) {
    hb::test::Harness h;
    h.form->DXDraw1.Surface.Canvas.SetFontFace(&hb::test::courier());
    const TDirectDrawSurface& game = h.form->DXDraw1.Surface;
    for (int i = 0; i < 5; ++i) h.tick();
    Overlay composer(&hb::test::courier());
    hb::test::SentPicture host;
    const TDirectDrawSurface* handed = nullptr;

    OverlayState controls;
    controls.controls = true;
    OverlayState notice;
    notice.notice = "Sem som: o dispositivo de som não abriu.";
    OverlayState watching;
    watching.watching = true;
    watching.watchRate = 4;
    OverlayState mute;
    mute.muteSign = true;
    mute.muted = true;
    OverlayState best;
    best.onTitle = true;
    best.hasBest = true;
    best.best = 1234;
    OverlayState many = watching;
    many.muteSign = true;
    many.notice = "Gravado.";
    const auto z = hb::test::states({hb::components::isButton1});
    const auto up = hb::test::states({hb::components::isUp});
    struct Step {
        const char* what;
        OverlayState state;
        int ticks;  // of the game before the frame is composed
        hb::components::TDXInputStates held;
        bool sendsNothing = false;
    };
    const Step steps[] = {
        {"the title, nothing over it", {}, 0, {}},
        {"the same frame again", {}, 0, {}, true},
        {"the best score on the title", best, 3, {}},
        {"the same again, over the same frame", best, 0, {}, true},
        {"the pause card over the title", paused(), 0, {}},
        {"the pause card drawn again over the same frame", paused(), 0, {}, true},
        {"the card taken away", {}, 0, {}},
        // Past the opening, where nothing moves: the traffic goes on.
        {"the game started, nothing over it", {}, 420, z},
        {"the controls card over the road", controls, 2, {}},
        {"the controls card over the road going on", controls, 5, up},
        {"the controls card taken away while the road goes on", {}, 1, up},
        {"a notice", notice, 1, up},
        {"the replay's sign", watching, 1, up},
        {"the mute sign, a notice and the replay's sign", many, 4, up},
        {"the mute sign alone", mute, 0, {}},
        {"the mute sign alone over the same frame", mute, 0, {}, true},
        {"nothing over it again", {}, 0, {}},
        {"the pause card over the road", paused(), 3, up},
        {"nothing over it, the road going on", {}, 3, up},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (int i = 0; i < step.ticks; ++i) h.tick(step.held);
        const TDirectDrawSurface& out = composer.compose(game, step.state);
        if (handed == nullptr) handed = &out;
        EXPECT_EQ(&out, handed) << "the host is handed one surface";
        EXPECT_NE(&out, &game);
        const bool sent = !host.present(out).empty();
        // What a composer that never composed before makes of this frame.
        Overlay fresh(&hb::test::courier());
        const TDirectDrawSurface& truth = fresh.compose(game, step.state);
        ASSERT_TRUE(host.shows(truth)) << "the picture sent is not the frame with its overlays";
        ASSERT_TRUE(host.shows(out));
        if (step.state.empty()) {
            ASSERT_EQ(host.pixels, game.pixels()) << "the frame itself, without a trace of an overlay";
        }
        EXPECT_EQ(sent, !step.sendsNothing);
    }
}

TEST(FrontOverlay, AFrameOfAnotherSizeIsHandedBackAsItIs) {
    Overlay composer(&hb::test::courier());
    TDirectDrawSurface small(320, 200);
    EXPECT_EQ(&composer.compose(small, {}), &small);
    EXPECT_EQ(&composer.compose(small, paused()), &small);
    // Without a font the overlays are not drawn; the frame is still the
    // composer's own copy.
    Overlay plain(nullptr);
    TDirectDrawSurface frame;
    frame.row(10)[10] = 0x123456;
    const TDirectDrawSurface& out = plain.compose(frame, paused());
    EXPECT_NE(&out, &frame);
    EXPECT_EQ(out.pixels(), frame.pixels());
}

// --- Each card and sign, as a player reads it -------------------------------------

constexpr uint32_t kFrameColour = 0x808080;  // a plain frame, so that what is drawn shows
constexpr uint32_t kRim = 0xc8c8c8;

std::vector<hb::front::Record> fullTable() {
    std::vector<hb::front::Record> table;
    for (uint32_t i = 0; i < 10; ++i) {
        hb::front::Record r;
        r.score = i == 0 ? 4294967295u : 99999999u - i * 1000u;
        r.phase = i == 0 ? 255u : 10u + i;
        r.when = "2026-12-" + std::to_string(10 + i) + " 19:30:05";
        r.assisted = i % 2 == 1;
        r.cheat = i % 3 == 1;
        r.replay = std::to_string(i) + ".replay";
        table.push_back(r);
    }
    return table;
}

// Keys of one's own, as long as a controls file makes them: every action
// with several keys of long names.
std::vector<hb::front::ControlLine> longControls() {
    return {
        {"Seta acima, W, Num 8, Shift esquerdo", "andar para cima", false},
        {"Seta abaixo, S, Num 2, Ctrl esquerdo", "andar para baixo", false},
        {"Seta esquerda, A, Num 4, Alt esquerdo", "andar para a esquerda", false},
        {"Seta direita, D, Num 6, Super direito", "andar para a direita", false},
        {"Enter, Z, Num Enter", "começar", false},
        {"Espaço, P, Page Down", "pausar / continuar", false},
        {"Esc, Caps Lock", "sair", false},
        {"F1, Home", "vida extra (trapaça)", true},
        {"M, Shift direito", "som ligado / desligado", false},
        {"F2, Page Up", "ver os controles", false},
    };
}

// The same frame, unchanged, under the same overlays is not drawn again;
// anything else is: the frame changed (even only far from the card), another
// frame, other overlays, or a table or keys set since, which the state does
// not show. A host that sends what the stamps say keeps the truth: what a
// composer that never composed before, given the same table and keys,
// makes of the frame.
TEST(FrontOverlay, AFrameComposedAgainUnderTheSameOverlaysShowsWhatChangedSince) {
    Overlay composer(&hb::test::courier());
    TDirectDrawSurface frame, other;
    const auto plain = [](TDirectDrawSurface& s, uint32_t colour) {
        s.Canvas.Brush.SetColor(colour);
        s.Canvas.FillRect({0, 0, 800, 600});
    };
    plain(frame, kFrameColour);
    plain(other, 0x404040);
    OverlayState records;
    records.onTitle = records.records = true;
    OverlayState controls;
    controls.controls = true;
    std::vector<hb::front::Record> table;
    bool ownKeys = false;
    struct Step {
        const char* what;
        std::function<void()> change;
        const TDirectDrawSurface* frame;
        OverlayState state;
    };
    const Step steps[] = {
        {"the controls card", [] {}, &frame, controls},
        {"the same again", [] {}, &frame, controls},
        {"the frame changed far from the card", [&] { frame.row(3)[5] = 0x00ff00; }, &frame, controls},
        {"the frame changed under the card", [&] { frame.row(300)[400] = 0x0000ff; }, &frame, controls},
        {"keys of one's own set since",
         [&] {
             ownKeys = true;
             composer.setControls(longControls(), "P", "F2");
         },
         &frame, controls},
        {"another frame", [] {}, &other, controls},
        {"the records card, with no table yet", [] {}, &other, records},
        {"a table set since",
         [&] {
             table = fullTable();
             composer.setRecords(table);
         },
         &other, records},
        {"the same again", [] {}, &other, records},
        {"nothing over the frame", [] {}, &other, {}},
        {"the same again", [] {}, &other, {}},
        {"the frame changed", [&] { other.row(599)[799] = 0xffffff; }, &other, {}},
    };
    hb::test::SentPicture host;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const TDirectDrawSurface& out = composer.compose(*step.frame, step.state);
        host.present(out);
        Overlay fresh(&hb::test::courier());
        if (ownKeys) fresh.setControls(longControls(), "P", "F2");
        fresh.setRecords(table);
        const TDirectDrawSurface& truth = fresh.compose(*step.frame, step.state);
        ASSERT_TRUE(host.shows(truth));
        ASSERT_EQ(composer.drawn().size(), fresh.drawn().size());
        for (size_t i = 0; i < fresh.drawn().size(); ++i) {
            const Overlay::Box a = composer.drawn()[i], b = fresh.drawn()[i];
            EXPECT_TRUE(a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.card == b.card) << i;
        }
    }
}

// Over a plain frame, every card the state asks for keeps its rim whole and
// its text inside, clear of the rim on every side and with room under the
// last line; the text alone of the best score's corner stays in its box;
// nothing else of the frame changes. `controls` empty: the game's keys.
TEST(FrontOverlay, EveryCardKeepsItsTextInsideItWithRoomUnderItsLastLine) {
    struct Case {
        const char* what;
        OverlayState state;
        bool longKeys = false;
        int under = 8;  // the room under the last line's ink, in pixels
    };
    std::vector<Case> cases;
    const auto add = [&cases](const char* what, auto set, bool longKeys = false, int under = 8) {
        OverlayState s;
        set(s);
        cases.push_back({what, s, longKeys, under});
    };
    add("the pause card in a game", [](OverlayState& s) { s.paused = s.inGame = true, s.phase = 1; });
    add("the pause card on the title", [](OverlayState& s) { s.paused = s.onTitle = true; });
    add("the pause card of phase 255 with the cheat's line", [](OverlayState& s) { s.paused = s.inGame = s.cheatKey = true, s.phase = 255; });
    add("the pause card with keys of one's own", [](OverlayState& s) { s.paused = s.inGame = s.cheatKey = true, s.phase = 3; }, true);
    add("the controls card", [](OverlayState& s) { s.controls = true; });
    add("the controls card with the cheat's line", [](OverlayState& s) { s.controls = s.cheatKey = true; });
    add("the controls card with keys of one's own", [](OverlayState& s) { s.controls = true; }, true);
    add("the opening of the first phase", [](OverlayState& s) { s.opening = true, s.phase = 1; });
    add("the opening of phase 255", [](OverlayState& s) { s.opening = true, s.phase = 255; });
    add("the end of a watched replay", [](OverlayState& s) { s.watching = s.replayOver = true; });
    add("a new record", [](OverlayState& s) { s.recordPlace = 1, s.recordScore = 4294967295u; });
    add("the tenth place", [](OverlayState& s) { s.recordPlace = 10, s.recordScore = 4294967295u; });
    // A record that could not be kept, for each reason (the longest among them).
    for (const StoreFailure why : kEveryFailure) add("a record not kept", [why](OverlayState& s) { s.recordLost = why; });
    add("the records card, full", [](OverlayState& s) { s.onTitle = s.records = true; });
    add("the best score's corner", [](OverlayState& s) { s.onTitle = s.hasBest = true, s.best = 4294967295u; });
    add("a notice", [](OverlayState& s) { s.notice = "Sem som: o dispositivo de som não abriu. O jogo continua sem som."; });
    add("a notice over the best score", [](OverlayState& s) { s.notice = "Gravado.", s.onTitle = s.hasBest = true, s.best = 1; });
    // The signs are the sidewalk's height: a little less room under them.
    add("a replay at 16x", [](OverlayState& s) { s.watching = true, s.watchRate = 16; }, false, 4);
    add("a replay held, slower", [](OverlayState& s) { s.watching = s.watchHeld = true, s.speedPercent = 50; }, false, 4);
    add("a replay at 4x, slower", [](OverlayState& s) { s.watching = true, s.watchRate = 4, s.speedPercent = 50; }, false, 4);
    add("the demonstration", [](OverlayState& s) { s.demo = true; }, false, 4);
    add("the demonstration, slower", [](OverlayState& s) { s.demo = true, s.speedPercent = 50; }, false, 4);
    add("a slower game", [](OverlayState& s) { s.speedPercent = 50; }, false, 4);
    add("the mute sign", [](OverlayState& s) { s.muteSign = s.muted = true; }, false, 4);
    add("the mute sign over a slower game's", [](OverlayState& s) { s.muteSign = true, s.speedPercent = 75; }, false, 4);

    TDirectDrawSurface frame;
    for (uint32_t& p : frame.pixels()) p = kFrameColour;
    const uint32_t dark = (kFrameColour >> 2) & 0x3f3f3fu, darker = (kFrameColour >> 3) & 0x1f1f1fu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Overlay composer(&hb::test::courier());
        if (c.longKeys) composer.setControls(longControls(), "Espaço", "F2");
        composer.setRecords(fullTable());
        const TDirectDrawSurface& out = composer.compose(frame, c.state);
        const std::vector<Overlay::Box>& boxes = composer.drawn();
        ASSERT_FALSE(boxes.empty()) << "nothing is drawn";
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) ASSERT_FALSE(boxes[i].overlaps(boxes[j])) << "two cards cover each other";
        struct Ink {
            int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1;
        };
        std::vector<Ink> ink(boxes.size());
        int strays = 0, brokenRim = 0;
        for (int y = 0; y < hb::components::kSurfaceHeight; ++y) {
            for (int x = 0; x < hb::components::kSurfaceWidth; ++x) {
                const uint32_t p = out.pixel(x, y);
                size_t in = boxes.size();
                for (size_t b = 0; b < boxes.size(); ++b)
                    if (x >= boxes[b].x1 && x < boxes[b].x2 && y >= boxes[b].y1 && y < boxes[b].y2) in = b;
                if (in == boxes.size()) {
                    strays += p != kFrameColour;
                    continue;
                }
                const Overlay::Box& b = boxes[in];
                const bool rim = b.card && (x < b.x1 + 2 || x >= b.x2 - 2 || y < b.y1 + 2 || y >= b.y2 - 2);
                if (rim) {
                    brokenRim += p != kRim;
                } else if (b.card ? (p != dark && p != darker) : p != kFrameColour) {
                    Ink& k = ink[in];
                    k.x1 = std::min(k.x1, x), k.y1 = std::min(k.y1, y), k.x2 = std::max(k.x2, x), k.y2 = std::max(k.y2, y);
                }
            }
        }
        EXPECT_EQ(strays, 0) << "pixels drawn outside every card";
        EXPECT_EQ(brokenRim, 0) << "pixels drawn over a card's rim";
        for (size_t b = 0; b < boxes.size(); ++b) {
            const Overlay::Box& box = boxes[b];
            const Ink& k = ink[b];
            SCOPED_TRACE("the box " + std::to_string(box.x1) + "," + std::to_string(box.y1) + " to " + std::to_string(box.x2) + "," +
                         std::to_string(box.y2));
            ASSERT_GE(k.x2, 0) << "a card with nothing written in it";
            EXPECT_GE(box.x1, 0);
            EXPECT_GE(box.y1, 0);
            EXPECT_LE(box.x2, hb::components::kSurfaceWidth);
            EXPECT_LE(box.y2, hb::components::kSurfaceHeight);
            if (!box.card) continue;
            // From the ink to the inside of the rim.
            EXPECT_GE(k.x1 - (box.x1 + 2), 8) << "the text touches the left of its card";
            EXPECT_GE((box.x2 - 3) - k.x2, 8) << "the text touches the right of its card";
            EXPECT_GE(k.y1 - (box.y1 + 2), 2) << "the text touches the top of its card";
            EXPECT_GE((box.y2 - 3) - k.y2, c.under) << "no room under the last line";
        }
    }
}

// The controls card lists F1 only in a run where it gives a life, and the
// pause card says the phase only in a game: each is a line more.
TEST(FrontOverlay, TheCheatsLineAndThePhaseAreThereOnlyWhenTheyMeanSomething) {
    const auto heightOf = [](const OverlayState& s) {
        Overlay composer(&hb::test::courier());
        TDirectDrawSurface frame;
        composer.compose(frame, s);
        EXPECT_EQ(composer.drawn().size(), 1u);
        return composer.drawn().empty() ? 0 : composer.drawn()[0].y2 - composer.drawn()[0].y1;
    };
    for (bool pauseCard : {true, false}) {
        OverlayState s;
        (pauseCard ? s.paused : s.controls) = true;
        OverlayState cheat = s;
        cheat.cheatKey = true;
        EXPECT_GT(heightOf(cheat), heightOf(s)) << (pauseCard ? "pause" : "controls");
    }
    OverlayState title;
    title.paused = title.onTitle = true;
    OverlayState game = title;
    game.onTitle = false;
    game.inGame = true;
    game.phase = 2;
    EXPECT_GT(heightOf(game), heightOf(title));

    // The end of a watched replay tells to press a key, unless the host
    // (the page, with its own buttons) says there is nothing to tell.
    OverlayState over;
    over.watching = over.replayOver = true;
    Overlay page(&hb::test::courier());
    page.setReplayEndHint("");
    TDirectDrawSurface frame;
    page.compose(frame, over);
    ASSERT_EQ(page.drawn().size(), 1u);
    EXPECT_LT(page.drawn()[0].y2 - page.drawn()[0].y1, heightOf(over)) << "the card without its hint is one line shorter";
}

// The game's places, by what draws them: the valuables on the top sidewalk
// (kItensX, kItensY), the walkers and the traffic on the lanes and the
// median (down to the bottom sidewalk's stones at y 515), the player where
// he starts (x 400 on the bottom sidewalk), the life icons (six at most,
// up to x 378, from y 480), the score's digits and the time bar (from
// y 565). The signs keep off all of them, whatever they say, alone and
// together.
TEST(FrontOverlay, TheSignsHideNothingOfTheGame) {
    const Overlay::Box places[] = {
        {75, 0, 125, 62}, {275, 0, 325, 62}, {475, 0, 525, 62}, {675, 0, 725, 62},  // the valuables
        {0, 0, 800, 515},                                                           // the field
        {370, 420, 430, 555},                                                       // the player's start
        {0, 480, 380, 600},                                                         // the lives
        {370, 565, 800, 600},                                                       // the score and the time bar
    };
    std::vector<OverlayState> states;
    for (int rate : {1, 4, 16}) {
        OverlayState s;
        s.watching = true;
        s.watchRate = rate;
        s.speedPercent = 50;
        states.push_back(s);
        s.watchHeld = true;
        states.push_back(s);
    }
    OverlayState demo;
    demo.demo = true;
    demo.speedPercent = 50;
    states.push_back(demo);
    OverlayState slow;
    slow.speedPercent = 50;
    states.push_back(slow);
    const size_t signs = states.size();
    for (size_t i = 0; i < signs; ++i) {
        OverlayState s = states[i];
        s.muteSign = true;
        states.push_back(s);
    }
    TDirectDrawSurface frame;
    for (const OverlayState& s : states) {
        Overlay composer(&hb::test::courier());
        composer.compose(frame, s);
        ASSERT_FALSE(composer.drawn().empty());
        for (const Overlay::Box& sign : composer.drawn())
            for (const Overlay::Box& place : places)
                EXPECT_FALSE(sign.overlaps(place)) << "a sign at " << sign.x1 << "," << sign.y1 << " covers the game's place at "
                                                   << place.x1 << "," << place.y1;
    }
}

// The best score's corner goes where the title draws nothing, on every
// frame of its animation, and clears a notice across the top.
TEST(FrontOverlay, TheBestScoresCornerIsWhereTheTitleDrawsNothing) {
    hb::test::Harness h;
    h.form->DXDraw1.Surface.Canvas.SetFontFace(&hb::test::courier());
    const TDirectDrawSurface& title = h.form->DXDraw1.Surface;
    OverlayState best;
    best.onTitle = best.hasBest = true;
    best.best = 4294967295u;
    OverlayState withNotice = best;
    withNotice.notice = "Sem som: o dispositivo de som não abriu. O jogo continua sem som.";
    for (int tick = 1; tick <= 400; ++tick) {
        h.tick();
        ASSERT_EQ(h.g().tela, hb::kTelaTitulo);
        if (tick % 20 != 0) continue;
        for (const OverlayState& s : {best, withNotice}) {
            Overlay composer(&hb::test::courier());
            composer.compose(title, s);
            const Overlay::Box& corner = composer.drawn().back();
            ASSERT_FALSE(corner.card);
            int drawnUnder = 0;
            for (int y = corner.y1; y < corner.y2; ++y)
                for (int x = corner.x1; x < corner.x2; ++x) drawnUnder += title.pixel(x, y) != 0;
            EXPECT_EQ(drawnUnder, 0) << "the corner covers the title at tick " << tick;
        }
    }
}

TEST(FrontOverlay, PlacesAndDatesAreWrittenAsPortugueseWritesThem) {
    EXPECT_EQ(hb::front::ordinal(1), "1º");
    EXPECT_EQ(hb::front::ordinal(4), "4º");
    EXPECT_EQ(hb::front::ordinal(10), "10º");
    EXPECT_EQ(hb::front::recordDate("2026-12-18 19:30:05"), "18/12/2026");
    EXPECT_EQ(hb::front::recordDate("2027-01-02 00:00:00"), "02/01/2027");
    EXPECT_EQ(hb::front::recordDate("yesterday"), "yesterday");
}

// A record that could not be kept says so where its place would be, with
// a reason of its own for each kind of failure, in Portuguese; the pause
// and controls cards stand over it as over a record's place.
TEST(FrontOverlay, ARecordNotKeptSaysWhyWhereItsPlaceWouldBe) {
    std::vector<std::string> reasons;
    for (const StoreFailure why : kEveryFailure) reasons.push_back(hb::front::lostRecordReason(why));
    EXPECT_EQ(hb::front::lostRecordReason(StoreFailure::Full), "sem espaço para gravar");
    EXPECT_EQ(hb::front::lostRecordReason(StoreFailure::ReadOnly), "pasta só de leitura");
    EXPECT_EQ(hb::front::lostRecordReason(StoreFailure::LockIsLink), "a trava é um link");
    EXPECT_EQ(hb::front::lostRecordReason(StoreFailure::Refused), "armazenamento recusado");
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(std::unique(reasons.begin(), reasons.end()), reasons.end()) << "two kinds of failure give one reason";

    TDirectDrawSurface frame;
    for (uint32_t& p : frame.pixels()) p = kFrameColour;
    const auto boxesOf = [&frame](const OverlayState& s) {
        Overlay composer(&hb::test::courier());
        composer.compose(frame, s);
        return composer.drawn();
    };
    OverlayState place, lost, lostUnderPause;
    place.recordPlace = 4;
    lost.recordLost = StoreFailure::Full;
    lostUnderPause.recordLost = StoreFailure::Full;
    lostUnderPause.paused = true;
    EXPECT_TRUE(OverlayState{}.empty());
    EXPECT_FALSE(lost.empty());
    const auto placeBoxes = boxesOf(place), lostBoxes = boxesOf(lost);
    ASSERT_EQ(placeBoxes.size(), 1u);
    ASSERT_EQ(lostBoxes.size(), 1u);
    EXPECT_EQ(lostBoxes[0].y1, placeBoxes[0].y1) << "under \"FIM DO JOGO\", where a record's place is said";
    EXPECT_EQ(boxesOf(lostUnderPause).size(), 1u) << "the pause card alone";
}

}  // namespace
