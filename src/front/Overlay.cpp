#include "front/Overlay.h"

#include <algorithm>

namespace hb::front {

namespace {

using components::FontFace;
using components::kSurfaceHeight;
using components::kSurfaceWidth;

constexpr uint32_t kWhite = 0xffffff;   // a TColor: red in the low byte
constexpr uint32_t kYellow = 0x40e0ff;  // RGB(255, 224, 64)
constexpr uint32_t kGrey = 0xc8c8c8;
constexpr uint32_t kRimColour = 0xc8c8c8;

constexpr int kRim = 2;
// Inside a card: the room beside the text, above its first line and under
// its last.
constexpr int kPadX = 20;
constexpr int kPadTop = 8;
constexpr int kPadBottom = 12;

// The signs sit on the right end of the bottom sidewalk, over the time
// bar: where nothing of the game goes but the player, and the player only
// when walking far to the side of where he starts. The sidewalk's stones
// begin at y 515; the scoreboard under them at 555 is black down to the
// time bar and the score's digits (565).
constexpr int kSignRight = 792;
constexpr int kSignTop = 515;
constexpr int kSignBottom = 563;

}  // namespace

std::string ordinal(size_t place) { return std::to_string(place) + "º"; }

std::string lostRecordReason(StoreFailure failure) {
    switch (failure) {
        case StoreFailure::Full: return "sem espaço para gravar";
        case StoreFailure::ReadOnly: return "pasta só de leitura";
        case StoreFailure::NotAFolder: return "a pasta dos recordes é um arquivo";
        case StoreFailure::NotAFile: return "há algo que não é arquivo no lugar";
        case StoreFailure::LockIsLink: return "a trava é um link";
        case StoreFailure::Refused: return "armazenamento recusado";
        case StoreFailure::None:
        case StoreFailure::Other: break;
    }
    return "erro ao gravar";
}

std::string recordDate(const std::string& when) {
    if (!validRecordTime(when)) return when;
    return when.substr(8, 2) + "/" + when.substr(5, 2) + "/" + when.substr(0, 4);
}

Overlay::Overlay(const FontFace* font) : font_(font) {
    const Controls defaults = Controls::defaults();
    setControls(controlLines(defaults), firstKeyLabel(defaults, Action::Pause), firstKeyLabel(defaults, Action::Help));
}

void Overlay::setControls(std::vector<ControlLine> lines, std::string pauseKey, std::string helpKey) {
    lines_ = std::move(lines);
    pauseKey_ = std::move(pauseKey);
    helpKey_ = std::move(helpKey);
    composed_ = false;
}

int Overlay::width(const std::string& s, int points) const { return font_->textWidth(FontFace::emPixels(points), s); }

int Overlay::height(int points) const { return font_->cellHeight(FontFace::emPixels(points)); }

Overlay::Box Overlay::card(int x1, int y1, int x2, int y2, bool opaque) {
    x1 = std::clamp(x1, 0, kSurfaceWidth);
    x2 = std::clamp(x2, 0, kSurfaceWidth);
    y1 = std::clamp(y1, 0, kSurfaceHeight);
    y2 = std::clamp(y2, 0, kSurfaceHeight);
    // The frame shows through, darkened to a quarter (or, under a card that
    // stands in for the frame, to an eighth), with a light rim.
    const int shift = opaque ? 3 : 2;
    const uint32_t mask = opaque ? 0x1f1f1fu : 0x3f3f3fu;
    // Only the card's own blocks count as changed: the copies that follow
    // compare no more than those.
    canvas_->writeRegion(x1, y1, x2, y2);
    for (int y = y1; y < y2; ++y) {
        uint32_t* row = canvas_->drawRow(y);
        for (int x = x1; x < x2; ++x) {
            const bool rim = y < y1 + kRim || y >= y2 - kRim || x < x1 + kRim || x >= x2 - kRim;
            row[x] = rim ? kRimColour : (row[x] >> shift) & mask;
        }
    }
    const Box box{x1, y1, x2, y2, true};
    drawn_.push_back(box);
    return box;
}

void Overlay::text(int x, int y, const std::string& s, int points, uint32_t colour) {
    components::TCanvas& c = canvas_->Canvas;
    c.Brush.SetStyle(components::TBrushStyle::bsClear);
    c.Font.Size = points;
    c.Font.Color = colour;
    c.TextOut(x, y, s);
    c.Release();
}

Overlay::Box Overlay::stack(const std::vector<Text>& lines, int top) {
    int w = 0, h = kPadTop + kPadBottom;
    for (const Text& t : lines) {
        w = std::max(w, width(t.text, t.points));
        h += height(t.points);
    }
    w += 2 * kPadX;
    const int x1 = (kSurfaceWidth - w) / 2, y1 = top;
    const Box box = card(x1, y1, x1 + w, y1 + h);
    int y = y1 + kPadTop;
    for (const Text& t : lines) {
        text((box.x1 + box.x2 - width(t.text, t.points)) / 2, y, t.text, t.points, t.colour);
        y += height(t.points);
    }
    return box;
}

void Overlay::controlsCard(const Text& title, const std::string& subtitle, const std::string& last, bool cheatKey) {
    std::vector<const ControlLine*> shown;
    for (const ControlLine& l : lines_)
        if (!l.cheat || cheatKey) shown.push_back(&l);
    constexpr int kSubPoints = 15, kLastPoints = 13, kColumnGap = 28;
    // The game's own few lines at a comfortable size, more (keys of one's
    // own) smaller, and smaller still while the widest does not fit.
    int points = shown.size() <= 7 ? 13 : 11;
    int keysW = 0, whatW = 0;
    for (;; --points) {
        keysW = whatW = 0;
        for (const ControlLine* l : shown) {
            keysW = std::max(keysW, width(l->keys, points));
            whatW = std::max(whatW, width(l->what, points));
        }
        if (keysW + kColumnGap + whatW + 2 * kPadX <= kSurfaceWidth - 16 || points <= 8) break;
    }
    const int listW = keysW + kColumnGap + whatW;
    const int step = height(points) + (points >= 13 ? 4 : 0);
    const int w = std::max({listW, width(title.text, title.points), width(subtitle, kSubPoints), width(last, kLastPoints)}) +
                  2 * kPadX;
    const int listH = static_cast<int>(shown.size()) * step;
    // The title in capitals, without descenders: its line ends a little
    // under its baseline.
    const int titleH = font_->ascentPixels(FontFace::emPixels(title.points)) + 14;
    const int h = kPadTop + titleH + (subtitle.empty() ? 0 : height(kSubPoints)) + 10 + listH + 10 + height(kLastPoints) +
                  kPadBottom;
    const int x1 = (kSurfaceWidth - w) / 2, y1 = (kSurfaceHeight - h) / 2;
    card(x1, y1, x1 + w, y1 + h);
    int y = y1 + kPadTop;
    text((kSurfaceWidth - width(title.text, title.points)) / 2, y, title.text, title.points, title.colour);
    y += titleH;
    if (!subtitle.empty()) {
        text((kSurfaceWidth - width(subtitle, kSubPoints)) / 2, y, subtitle, kSubPoints, kYellow);
        y += height(kSubPoints);
    }
    y += 10;
    const int listX = (kSurfaceWidth - listW) / 2;
    for (const ControlLine* l : shown) {
        text(listX, y, l->keys, points, kYellow);
        text(listX + keysW + kColumnGap, y, l->what, points, kWhite);
        y += step;
    }
    y += 10;
    text((kSurfaceWidth - width(last, kLastPoints)) / 2, y, last, kLastPoints, kGrey);
}

void Overlay::recordsCard() {
    constexpr int kTitlePoints = 30, kPoints = 13, kGap = 24;
    struct Row {
        std::string place, score, phase, date, marks;
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < records_.size() && i < kMaxRecords; ++i) {
        const Record& r = records_[i];
        std::string marks;
        if (r.assisted) marks = "assistido";
        if (r.cheat) marks += (marks.empty() ? "" : ", ") + std::string("trapaça");
        rows.push_back({ordinal(i + 1), std::to_string(r.score), "fase " + std::to_string(r.phase), recordDate(r.when), marks});
    }
    int placeW = 0, scoreW = 0, phaseW = 0, dateW = 0, marksW = 0;
    for (const Row& r : rows) {
        placeW = std::max(placeW, width(r.place, kPoints));
        scoreW = std::max(scoreW, width(r.score, kPoints));
        phaseW = std::max(phaseW, width(r.phase, kPoints));
        dateW = std::max(dateW, width(r.date, kPoints));
        marksW = std::max(marksW, width(r.marks, kPoints));
    }
    const int rowW = placeW + kGap + scoreW + kGap + phaseW + kGap + dateW + (marksW > 0 ? kGap + marksW : 0);
    const int step = height(kPoints) + 8;
    const int w = std::max({rowW, width("RECORDES", kTitlePoints), 520}) + 2 * kPadX;
    // In the place of the title's picture, from above its first line to
    // under the car; the credits and "APERTE Z" stay in sight under it.
    constexpr int kTop = 66, kBottom = 472;
    const int contentH = height(kTitlePoints) + 10 + static_cast<int>(rows.size()) * step;
    const int x1 = (kSurfaceWidth - w) / 2;
    card(x1, kTop, x1 + w, kBottom, true);
    int y = kTop + std::max(kPadTop, (kBottom - kTop - contentH) / 2);
    text((kSurfaceWidth - width("RECORDES", kTitlePoints)) / 2, y, "RECORDES", kTitlePoints, kWhite);
    y += height(kTitlePoints) + 10;
    const int x = (kSurfaceWidth - rowW) / 2;
    for (const Row& r : rows) {
        int at = x;
        text(at + placeW - width(r.place, kPoints), y, r.place, kPoints, kYellow);
        at += placeW + kGap;
        text(at + scoreW - width(r.score, kPoints), y, r.score, kPoints, kWhite);
        at += scoreW + kGap;
        text(at, y, r.phase, kPoints, kWhite);
        at += phaseW + kGap;
        text(at, y, r.date, kPoints, kGrey);
        at += dateW + kGap;
        if (!r.marks.empty()) text(at, y, r.marks, kPoints, kGrey);
        y += step;
    }
}

void Overlay::bestCorner(uint32_t best, int below) {
    // The top right corner of the title, as arcades keep their best score:
    // the word over the number, lined up on their right.
    constexpr int kRight = 780, kWordPoints = 11, kNumberPoints = 18;
    const int top = below + 12;
    const std::string number = std::to_string(best);
    text(kRight - width("RECORDE", kWordPoints), top, "RECORDE", kWordPoints, kYellow);
    text(kRight - width(number, kNumberPoints), top + height(kWordPoints) - 2, number, kNumberPoints, kWhite);
    const int w = std::max(width("RECORDE", kWordPoints), width(number, kNumberPoints));
    drawn_.push_back({kRight - w, top, kRight, top + height(kWordPoints) - 2 + height(kNumberPoints), false});
}

void Overlay::modeSign(const OverlayState& s) {
    const std::string slower = s.speedPercent < 100 ? " (" + std::to_string(s.speedPercent) + "%)" : "";
    std::string title, hint;
    if (s.watching && !s.replayOver) {
        title = s.watchHeld ? "REPLAY - PAUSADO" : "REPLAY - " + std::to_string(s.watchRate) + "x" + slower;
        hint = "Direita/Esquerda, P, Esc";
    } else if (s.demo) {
        title = "DEMONSTRAÇÃO" + slower;
        hint = "aperte uma tecla para jogar";
    } else if (s.speedPercent < 100 && !s.watching) {
        title = "VELOCIDADE " + std::to_string(s.speedPercent) + "%";
        hint = "partida assistida";
    }
    if (title.empty()) return;
    // Two lines in the sidewalk's height: the second line's cell starts
    // where the first's descenders end.
    constexpr int kTitlePoints = 13, kHintPoints = 10;
    const int w = std::max(width(title, kTitlePoints), width(hint, kHintPoints)) + 2 * 12;
    const Box sign = card(kSignRight - w, kSignTop, kSignRight, kSignBottom);
    const int centre = (sign.x1 + sign.x2) / 2;
    text(centre - width(title, kTitlePoints) / 2, kSignTop + 5, title, kTitlePoints, kYellow);
    text(centre - width(hint, kHintPoints) / 2, kSignTop + 25, hint, kHintPoints, kGrey);
}

const components::TDirectDrawSurface& Overlay::compose(const components::TDirectDrawSurface& frame, const OverlayState& s) {
    if (frame.Width() != kSurfaceWidth || frame.Height() != kSurfaceHeight) {
        drawn_.clear();
        composed_ = false;
        return frame;
    }
    // The frame as it is now (its held-back drawing done) and what goes
    // over it, as the last compose had them: out_ shows that already. The
    // phase's opening and a card over the title redraw nothing frame after
    // frame.
    const uint64_t frameStamp = frame.stamp();
    if (composed_ && frame.serial() == composedSerial_ && frameStamp == composedStamp_ && s == composedState_) return out_;
    composed_ = false;
    composedSerial_ = frame.serial();
    composedStamp_ = frameStamp;
    composedState_ = s;
    drawn_.clear();
    if (s.empty() || font_ == nullptr) {
        out_.copyFrom(frame);
        composed_ = true;
        return out_;
    }
    if (canvas_ == nullptr) {
        canvas_ = std::make_unique<components::TDirectDrawSurface>();
        canvas_->Canvas.SetFontFace(font_);
    }
    // Drawn over a copy of the frame (which puts back what the overlays
    // covered last time), then copied to the surface the host sees, where
    // only the blocks whose pixels changed are stamped: an overlay drawn
    // again just as it was is not sent again.
    canvas_->copyFrom(frame);
    const std::string phase = "FASE " + std::to_string(s.phase);
    const bool bigCard = s.paused || s.controls;
    // The notice goes across the top, and the best score's corner under it.
    int top = 0;
    if (!s.notice.empty()) {
        constexpr int kPoints = 13;
        top = height(kPoints) + 14;
        card(0, 0, kSurfaceWidth, top);
        text((kSurfaceWidth - width(s.notice, kPoints)) / 2, 5, s.notice, kPoints, kWhite);
    }
    if (s.onTitle && s.hasBest) bestCorner(s.best, top);
    if (s.paused) {
        controlsCard({"PAUSA", 42, kWhite}, s.inGame ? phase : "", "aperte " + pauseKey_ + " para continuar", s.cheatKey);
    } else if (s.controls) {
        controlsCard({"CONTROLES", 30, kWhite}, "", helpKey_ + " fecha este quadro e o jogo continua", s.cheatKey);
    } else if (s.replayOver) {
        // A record's replay ends at its game's end: under "FIM DO JOGO".
        std::vector<Text> lines{{"FIM DO REPLAY", 30, kWhite}};
        if (!replayEndHint_.empty()) lines.push_back({replayEndHint_, 13, kGrey});
        stack(lines, 375);
    } else if (s.opening) {
        // Over the middle of the frozen field, clear of the player at the
        // bottom, the valuables at the top and where the phases' walkers
        // come in.
        std::vector<Text> lines{{phase, 36, kWhite}};
        if (s.phase == 1) lines.push_back({"PREPARE-SE", 18, kYellow});
        stack(lines, 235);
    } else if (s.records && s.onTitle && !records_.empty()) {
        recordsCard();
    }
    if (s.recordPlace > 0 && !bigCard) {
        // Under the game's "FIM DO JOGO".
        const std::string what = s.recordPlace == 1 ? "NOVO RECORDE!" : ordinal(s.recordPlace) + " LUGAR NOS RECORDES";
        stack({{what, 22, kYellow}, {std::to_string(s.recordScore) + " pontos", 15, kWhite}}, 375);
    } else if (s.recordLost != StoreFailure::None && !bigCard) {
        // In the same place: a record the player believes kept, and is not.
        stack({{"RECORDE NÃO GUARDADO", 22, kYellow}, {lostRecordReason(s.recordLost), 15, kWhite}}, 375);
    }
    if (s.muteSign) {
        // For its moment, in the place of the mode's sign.
        const std::string what = s.muted ? "SOM DESLIGADO" : "SOM LIGADO";
        const int w = std::max(width(what, 13) + 2 * 12, 200);
        const Box sign = card(kSignRight - w, kSignTop, kSignRight, kSignBottom);
        text(kSignRight - w / 2 - width(what, 13) / 2, (sign.y1 + sign.y2 - height(13)) / 2, what, 13, kWhite);
    } else {
        modeSign(s);
    }
    out_.copyFrom(*canvas_);
    composed_ = true;
    return out_;
}

}  // namespace hb::front
