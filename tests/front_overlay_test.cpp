// The overlays' composer as a host sees it: one and the same surface every
// time, whatever is drawn over the frame, and a surface whose stamps say
// exactly what a host has to send. A host that sends only what the stamps
// say changed keeps a picture that is the frame with the overlays asked
// for: an overlay shown and then taken away leaves no trace, an overlay
// drawn again as it was over the same frame sends nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "front/Overlay.h"

namespace {

using hb::components::TDirectDrawSurface;
using hb::front::Overlay;
using hb::front::OverlayState;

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

}  // namespace
