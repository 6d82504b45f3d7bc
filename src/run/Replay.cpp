/*
 * Reads a replay's text into a header, a start state and a list of steps, and writes the same
 * content back as text. Bytes from memory or from a file stream pass through one Parser, which
 * cuts them into lines and hands the Replay over when the whole text was accepted. Writing shares
 * one set of header and start-state helpers between canonicalText and the Recorder, so both give
 * the same form. The Recorder keeps two texts side by side, the whole session and the game in
 * play, and needs begin before anything else. For a game's own text the order is beforeTitleTick,
 * tick, gameStarted.
 */
#include "run/Replay.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "assets/AssetFiles.h"
#include "run/ShortestDouble.h"
#include "run/Words.h"

namespace hb::replay {

namespace {

using run::words;

// The type of out sets the range: callers storing into a uint8_t or a uint16_t add no check of
// their own and rely on false for a number that does not fit.
template <typename T>
bool parseUnsigned(std::string_view s, T& out) {
    return run::wholeNumber(s, out);
}

// The letters may come in any order, so "RU" and "UR" give the same set. On failure held may keep
// the letters read before the bad one, so a caller must drop it.
bool parseHeld(std::string_view s, components::TDXInputStates& held) {
    held = {};
    if (s == "-") return true;
    for (char c : s) {
        components::TDXInputState st;
        switch (c) {
            case 'U': st = components::isUp; break;
            case 'D': st = components::isDown; break;
            case 'L': st = components::isLeft; break;
            case 'R': st = components::isRight; break;
            case 'B': st = components::isButton1; break;
            default: return false;
        }
        if (held.contains(st)) return false;
        held.add(st);
    }
    return true;
}

// A token of the file as an error message shows it: at most 32 bytes of
// it, and every byte that is not printable ASCII (a control character, a
// piece of a UTF-8 character) written as \xNN, so that what the message
// prints is what the file holds and a terminal is never sent controls.
std::string shown(std::string_view token) {
    // The limit counts bytes of the token, not of the output: an escaped byte takes four
    // characters, so 32 bytes can become 128 before the dots.
    static constexpr size_t kShownBytes = 32;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < token.size() && i < kShownBytes; ++i) {
        // Without the unsigned type a byte of 0x80 or more could be negative, and its shifted
        // value would index outside kHex. Byte 0x1b gives 1 and 11, written as \x1b.
        const auto c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\\') {
            // A doubled backslash keeps a literal \x1b in the file apart from an escaped control
            // byte.
            out += "\\\\";
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (token.size() > kShownBytes) out += "...";
    return out;
}

// A whole number with an optional minus sign, that fits T.
template <typename T>
bool signedNumber(std::string_view s, T& out) {
    const std::string_view digits = !s.empty() && s[0] == '-' ? s.substr(1) : s;
    if (digits.empty() || digits[0] < '0' || digits[0] > '9') return false;
    // The sign is passed on with the digits, so the type's lowest value is accepted too. The end
    // must be reached: "12a" converts to 12 but stops at the a, and is refused.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// A finite double in decimal: an optional minus sign, digits, a point and
// digits, an exponent ("-183.20000000000002", "1e-05"), as the trace and the
// recorder write them. The conversion is correctly rounded, so that the
// shortest form written reads back to the same bits.
bool decimalNumber(std::string_view s, double& out) {
    // The form is checked by hand first because strtod accepts more: leading blanks, a plus sign,
    // hexadecimal, "inf" and "nan". In "1e-05" the digits, the e, the sign and the digits move i
    // to 5, the size, and the text passes; ".5" and "5." are refused.
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    if (i != s.size()) return false;
    // strtod needs a terminating zero, and the token is a view into the middle of a line.
    const std::string text(s);
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // strtod follows the C locale's decimal point, so where that is a comma it stops at the point
    // and the number is refused instead of cut short. The finite test refuses "1e999", which
    // overflows to infinity.
    return end == text.c_str() + text.size() && std::isfinite(out);
}

std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Takes the file's bytes in pieces of any size, cuts them into lines and
// parses each as it comes, so that only one line is held at a time.
class Parser {
public:
    // The name and the error text are kept as references, so both must outlive the parser.
    Parser(const std::string& fileName, std::string& error) : fileName_(fileName), error_(error) {}

    bool feed(std::string_view bytes) {
        // The bytes up to the limit are parsed; the line that holds the
        // first byte past it is named.
        const uint64_t room = kMaxReplayBytes - total_;
        // total_ stays at or below the limit, so the subtraction for room cannot wrap. With 2
        // bytes of room and a piece of 10, the first 2 are still parsed, so that a mistake within
        // the limit is reported before the size.
        if (bytes.size() > room) {
            if (!lines(bytes.substr(0, static_cast<size_t>(room)))) return false;
            total_ = kMaxReplayBytes;
            // lineNo_ counts the lines already taken; the one holding the excess byte is the next.
            ++lineNo_;
            return fail("the replay is larger than " + mebibytes(kMaxReplayBytes) + ", the most a replay file may hold");
        }
        total_ += bytes.size();
        return lines(bytes);
    }

    // The end of the file: the last line may end without a newline.
    bool finish(Replay& out) {
        // pending_ is empty here when the text ended with a newline, so no extra line is parsed or
        // counted.
        if (!pending_.empty()) {
            const std::string last = std::move(pending_);
            pending_.clear();
            if (!line(last)) return false;
        }
        // Blank lines and comments are not statements, so a file holding nothing else ends here
        // too.
        if (statements_ < 2) {
            if (lineNo_ == 0) lineNo_ = 1;
            return fail(statements_ == 0 ? "the file is empty: it must start with \"highway-replay 1\"" : "the \"seed S\" line is missing");
        }
        // The result is handed over on success alone, so a failed parse leaves the caller's replay
        // as it was. The parser is spent after this.
        out = std::move(r_);
        return true;
    }

private:
    // A line may be split over pieces: "40 " followed by "-\n" first leaves "40 " in pending_,
    // then completes it and parses "40 -".
    bool lines(std::string_view bytes) {
        while (!bytes.empty()) {
            const size_t newline = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, newline);
            // The length is tested before the piece is appended, so input without a newline cannot
            // grow pending_ past the limit. A line of exactly kMaxLineBytes passes; the newline is
            // not counted, a carriage return is.
            if (pending_.size() + piece.size() > kMaxLineBytes) {
                ++lineNo_;
                return fail("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes, the most a replay line may hold");
            }
            if (newline == std::string_view::npos) {
                pending_.append(piece);
                return true;
            }
            bool ok;
            if (pending_.empty()) {
                // A line that lies whole inside the piece is parsed in place, without a copy.
                ok = line(piece);
            } else {
                pending_.append(piece);
                ok = line(pending_);
                // Cleared after the parse, because the words of the line are views into pending_.
                pending_.clear();
            }
            if (!ok) return false;
            bytes.remove_prefix(newline + 1);
        }
        return true;
    }

    // Returns false so that callers can report and stop in one statement. lineNo_ must already
    // count the line at fault.
    bool fail(const std::string& what) {
        error_ = fileName_ + ":" + std::to_string(lineNo_) + ": " + what;
        return false;
    }

    // statements_ decides what a line may be: 0 expects the header, 1 the seed, and from 2 on the
    // first word chooses. The line number goes up before anything is skipped, so messages match
    // the file.
    bool line(std::string_view line) {
        ++lineNo_;
        // Editors on some systems start a UTF-8 file with a byte-order mark.
        if (lineNo_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A comment may follow a statement on its line; what stands before the hash is still
        // parsed.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto w = words(line);
        if (w.empty()) return true;
        if (statements_ == 0) {
            if (w.size() != 2 || w[0] != "highway-replay" || w[1] != "1") return fail("the first line must be \"highway-replay 1\"");
            ++statements_;
            return true;
        }
        if (statements_ == 1) {
            if (w.size() != 2 || w[0] != "seed" || !parseUnsigned(w[1], r_.seed))
                return fail("the second line must be \"seed S\" with S a 32-bit unsigned decimal number");
            ++statements_;
            return true;
        }
        // Taken before the count goes up, so it is true for the third statement alone. This also
        // refuses a second "cheat" line, which can be the fourth at the earliest, without a flag
        // of its own.
        const bool afterSeed = statements_ == 2;
        ++statements_;
        Step step;
        step.line = static_cast<int>(lineNo_);  // below INT_MAX: the file is at most kMaxReplayBytes
        if (w[0] == "cheat") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("\"cheat\" takes on or off");
            if (!afterSeed) return fail("\"cheat on|off\" may come only once, right after the seed line");
            r_.cheat = w[1] == "on";
            return true;
        }
        if (w[0] == "speed") {
            uint64_t percent = 0;
            if (w.size() != 2 || !parseUnsigned(w[1], percent) || percent < 50 || percent > 99)
                return fail("\"speed\" takes a whole percentage from 50 to 99");
            // The optional itself records that a speed was given.
            if (r_.speed || stepsBegun_) return fail("\"speed N\" may come only once, before the first interval, key or focus line");
            r_.speed = static_cast<int>(percent);
            return true;
        }
        if (w[0] == "state" || w[0] == "inimigo") {
            if (stepsBegun_) return fail("\"" + std::string(w[0]) + "\" lines come before the first interval, key or focus line");
            return w[0] == "state" ? stateLine(w) : inimigoLine(w);
        }
        // From here on "speed", "state" and "inimigo" are refused, since they describe the run
        // before its first interval.
        stepsBegun_ = true;
        if (w[0] == "key") {
            if (w.size() != 2) return fail("\"key\" takes one name: esc, p, f1 or a virtual-key code");
            step.kind = Step::Kind::Key;
            // Names and codes meet in one value: "key p" and "key 80" give the same step. keyName
            // holds the same three pairs, and the two must agree for written text to read back.
            if (w[1] == "esc") step.key = 27;
            else if (w[1] == "p") step.key = 80;
            else if (w[1] == "f1") step.key = 112;
            else if (!parseUnsigned(w[1], step.key)) return fail("unknown key \"" + shown(w[1]) + "\"");
        } else if (w[0] == "focus") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("\"focus\" takes on or off");
            step.kind = w[1] == "on" ? Step::Kind::FocusOn : Step::Kind::FocusOff;
        } else {
            // Any first word not matched above is taken for a count, so a misspelt keyword with
            // one argument is reported as a bad interval count.
            if (w.size() != 2) return fail("expected \"COUNT HELD\", \"key NAME\" or \"focus on|off\"");
            if (!parseUnsigned(w[0], step.count) || step.count == 0)
                return fail("the interval count \"" + shown(w[0]) + "\" is not a whole number of 1 or more");
            if (!parseHeld(w[1], step.held))
                return fail("the held states \"" + shown(w[1]) + "\" are not \"-\" or letters of U, D, L, R, B each at most once");
            step.kind = Step::Kind::Intervals;
            // A run of lines holding the same states is one step: a replay
            // written a line per tick takes the memory of its changes.
            if (!r_.steps.empty()) {
                Step& last = r_.steps.back();
                // "1 U", "1 U", "2 U" become one step of 4 that keeps the first line's number. A
                // key or focus step in between ends the run, and a sum that would overflow 64 bits
                // starts a new step instead.
                if (last.kind == Step::Kind::Intervals && last.held == step.held && last.count <= UINT64_MAX - step.count) {
                    last.count += step.count;
                    return true;
                }
            }
        }
        r_.steps.push_back(step);
        return true;
    }

    // "state NAME VALUE": a variable of the start state.
    bool stateLine(const std::vector<std::string_view>& w) {
        StartState& st = r_.start;
        if (w.size() != 3) return fail("\"state\" takes a name and a value");
        const std::string_view name = w[1], value = w[2];
        // Returns true when the variable is new; otherwise it has already set the message, and the
        // caller just returns false.
        const auto once = [&](bool given) {
            if (given) fail("\"state " + std::string(name) + "\" may come only once");
            return !given;
        };
        const auto byte = [&](std::optional<uint8_t>& field) {
            if (!once(field.has_value())) return false;
            uint8_t v = 0;
            if (!parseUnsigned(value, v)) return fail("\"state " + std::string(name) + "\" takes a whole number from 0 to 255");
            field = v;
            return true;
        };
        const auto real = [&](std::optional<double>& field) {
            if (!once(field.has_value())) return false;
            double v = 0;
            if (!decimalNumber(value, v)) return fail("\"state " + std::string(name) + "\" takes a finite decimal number");
            field = v;
            return true;
        };
        if (name == "ciclo") return byte(st.ciclo);
        if (name == "esperainimigo") return byte(st.esperainimigo);
        if (name == "altura") return real(st.altura);
        if (name == "impulso") return real(st.impulso);
        if (name == "cor1" || name == "cor2" || name == "cor3") {
            // The last character picks the index: "cor2" gives '2' - '1' = 1. The comparison of
            // whole names above keeps it from 0 to 2.
            std::optional<TColor>& field = st.cores[static_cast<size_t>(name[3] - '1')];
            if (!once(field.has_value())) return false;
            TColor v = 0;
            if (!parseUnsigned(value, v) || v > 0xFFFFFF)
                return fail("\"state " + std::string(name) + "\" takes a colour from 0 to 16777215");
            field = v;
            return true;
        }
        return fail("\"state\" takes ciclo, cor1, cor2, cor3, esperainimigo, altura or impulso, not \"" + shown(name) + "\"");
    }

    // "inimigo I X Y ESQ TOPO DIR BASE QUADRO ANIMACAO ANIMACAOMAX BUZINA
    // ANGULO VELOCIDADE": free vehicle slot I of the start state.
    bool inimigoLine(const std::vector<std::string_view>& w) {
        static constexpr const char* kForm =
            "\"inimigo\" takes a slot from 0 to 19, then x y esq topo dir base (whole numbers), quadro animacao "
            "animacaomax buzina (0 to 255) and angulo velocidade (finite decimal numbers)";
        // The keyword, the slot and twelve values make 14 words.
        if (w.size() != 14) return fail(kForm);
        size_t slot = 0;
        if (!parseUnsigned(w[1], slot) || slot >= static_cast<size_t>(kNumInimigos)) return fail(kForm);
        std::optional<TInimigo>& field = r_.start.inimigos[slot];
        if (field) return fail("\"inimigo " + std::to_string(slot) + "\" may come only once");
        // The line has no field for tipo, so it keeps the type's default.
        TInimigo s;
        // The word order here must match the one startLines writes.
        if (!signedNumber(w[2], s.x) || !signedNumber(w[3], s.y) || !signedNumber(w[4], s.caixa.esq) ||
            !signedNumber(w[5], s.caixa.topo) || !signedNumber(w[6], s.caixa.dir) || !signedNumber(w[7], s.caixa.base) ||
            !parseUnsigned(w[8], s.quadro) || !parseUnsigned(w[9], s.animacao) || !parseUnsigned(w[10], s.animacaomax) ||
            !parseUnsigned(w[11], s.buzina) || !decimalNumber(w[12], s.angulo) || !decimalNumber(w[13], s.velocidade))
            return fail(kForm);
        field = s;
        return true;
    }

    const std::string& fileName_;
    std::string& error_;
    Replay r_;
    std::string pending_;  // the line read so far, at most kMaxLineBytes
    // Bytes accepted so far, at most kMaxReplayBytes.
    uint64_t total_ = 0;
    uint64_t lineNo_ = 0;
    int statements_ = 0;  // the header and the seed come first, in that order
    bool stepsBegun_ = false;  // an interval, key or focus line has come
};

}  // namespace

bool parse(std::string_view text, const std::string& fileName, Replay& out, std::string& error) {
    Parser parser(fileName, error);
    return parser.feed(text) && parser.finish(out);
}

bool load(const std::string& path, Replay& out, std::string& error) {
    Parser parser(path, error);
    assets::ReadProblem problem;
    // A false from the parser stops the reading, which comes back as Stopped.
    const auto feed = [&parser](std::string_view piece) { return parser.feed(piece); };
    if (assets::readBoundedStream(path, kMaxReplayBytes, feed, problem)) return parser.finish(out);
    // Stopped: the parser has said what is wrong with the text.
    if (problem.failure == assets::ReadFailure::Stopped) return false;
    // A read failure replaces whatever the parser may have said, and names no line because none is
    // at fault.
    error = path + ": " + (problem.failure == assets::ReadFailure::Folder ? "is a folder, not a replay file" : problem.why);
    return false;
}

// The fixed order gives one text for each set, whatever order a file used.
std::string heldText(components::TDXInputStates held) {
    std::string s;
    if (held.contains(components::isUp)) s += 'U';
    if (held.contains(components::isDown)) s += 'D';
    if (held.contains(components::isLeft)) s += 'L';
    if (held.contains(components::isRight)) s += 'R';
    if (held.contains(components::isButton1)) s += 'B';
    return s.empty() ? "-" : s;
}

std::string keyName(uint16_t key) {
    switch (key) {
        case 27: return "esc";
        case 80: return "p";
        case 112: return "f1";
        default: return std::to_string(key);
    }
}

namespace {

// -0.0 == 0.0 is true, so the sign bit is tested as well: a negative zero must be carried, or the
// replayed game would start from different bits.
bool plusZero(double v) { return v == 0.0 && !std::signbit(v); }

void appendNumber(std::string& out, int64_t v) { out += std::to_string(v); }

// A double in the trace's form, the shortest that reads back to the same
// bits (written here without the trace writer, so that the parser's tools
// need nothing of the trace).
void appendDouble(std::string& out, double v) {
    char buf[32];
    const char* end = trace::writeShortestDouble(buf, buf + sizeof buf, v);
    // A null end means nothing was written, and then nothing is appended.
    out.append(buf, static_cast<size_t>((end != nullptr ? end : buf) - buf));
}

}  // namespace

// A field given as 0 still counts as given, because an optional holding 0 differs from an empty
// one.
bool StartState::empty() const { return *this == StartState{}; }

StartState carriedInto(const TJogo& before) {
    // A freshly created game holds zero in each of these: only what
    // differs is carried.
    StartState st;
    if (before.ciclo != 0) {
        st.ciclo = before.ciclo;
        // With the cycle at 0 the tick draws three new colours before it
        // shows any; otherwise it shows these.
        const TColor cores[3] = {before.cor1, before.cor2, before.cor3};
        for (size_t i = 0; i < 3; ++i)
            if (cores[i] != 0) st.cores[i] = cores[i];
    }
    if (before.esperainimigo != 0) st.esperainimigo = before.esperainimigo;
    if (!plusZero(before.altura)) st.altura = before.altura;
    if (!plusZero(before.impulso)) st.impulso = before.impulso;
    for (size_t i = 0; i < before.inimigos.size(); ++i) {
        // The new game frees every slot; what it leaves in them stays.
        TInimigo s = before.inimigos[i];
        // Cleared before the comparison, so a vehicle still in use before the start is carried as
        // the free slot it becomes.
        s.tipo = 0;
        // The equality alone would take a negative zero for zero and drop the slot.
        if (s == TInimigo{} && plusZero(s.angulo) && plusZero(s.velocidade)) continue;
        st.inimigos[i] = s;
    }
    return st;
}

// Fields not given leave the game's own values alone. A given slot is replaced whole, its tipo
// included.
void applyStart(const StartState& start, TJogo& g) {
    if (start.ciclo) g.ciclo = *start.ciclo;
    TColor* cores[3] = {&g.cor1, &g.cor2, &g.cor3};
    for (size_t i = 0; i < 3; ++i)
        if (start.cores[i]) *cores[i] = *start.cores[i];
    if (start.esperainimigo) g.esperainimigo = *start.esperainimigo;
    if (start.altura) g.altura = *start.altura;
    if (start.impulso) g.impulso = *start.impulso;
    for (size_t i = 0; i < start.inimigos.size(); ++i)
        if (start.inimigos[i]) g.inimigos[i] = *start.inimigos[i];
}

// The parser takes these lines in any order; one fixed order here makes equal start states give
// equal text.
std::string startLines(const StartState& start) {
    std::string out;
    if (start.ciclo) out += "state ciclo " + std::to_string(*start.ciclo) + "\n";
    for (size_t i = 0; i < 3; ++i)
        if (start.cores[i]) out += "state cor" + std::to_string(i + 1) + " " + std::to_string(*start.cores[i]) + "\n";
    if (start.esperainimigo) out += "state esperainimigo " + std::to_string(*start.esperainimigo) + "\n";
    if (start.altura) {
        out += "state altura ";
        appendDouble(out, *start.altura);
        out += "\n";
    }
    if (start.impulso) {
        out += "state impulso ";
        appendDouble(out, *start.impulso);
        out += "\n";
    }
    for (size_t i = 0; i < start.inimigos.size(); ++i) {
        if (!start.inimigos[i]) continue;
        const TInimigo& s = *start.inimigos[i];
        out += "inimigo " + std::to_string(i);
        // Widening to int64_t lets one loop print coordinates and bytes alike, each byte as a
        // number. The order is that of words 2 to 11 in inimigoLine, with the two doubles after
        // them.
        for (int64_t v : {int64_t{s.x}, int64_t{s.y}, int64_t{s.caixa.esq}, int64_t{s.caixa.topo}, int64_t{s.caixa.dir},
                          int64_t{s.caixa.base}, int64_t{s.quadro}, int64_t{s.animacao}, int64_t{s.animacaomax}, int64_t{s.buzina}}) {
            out += ' ';
            appendNumber(out, v);
        }
        for (double v : {s.angulo, s.velocidade}) {
            out += ' ';
            appendDouble(out, v);
        }
        out += "\n";
    }
    return out;
}

namespace {

// A replay's first lines, as the Recorder and canonicalText write them.
std::string headerLines(uint32_t seed, std::optional<bool> cheat, std::optional<int> speed, const StartState& start) {
    // The cheat line must directly follow the seed, or the parser refuses the text.
    std::string out = "highway-replay 1\nseed " + std::to_string(seed) + "\n";
    if (cheat) out += *cheat ? "cheat on\n" : "cheat off\n";
    if (speed) out += "speed " + std::to_string(*speed) + "\n";
    out += startLines(start);
    return out;
}

}  // namespace

std::string canonicalText(const Replay& replay) {
    std::string out = headerLines(replay.seed, replay.cheat, replay.speed, replay.start);
    for (const Step& step : replay.steps) {
        switch (step.kind) {
            case Step::Kind::Intervals: out += std::to_string(step.count) + " " + heldText(step.held) + "\n"; break;
            case Step::Kind::Key: out += "key " + keyName(step.key) + "\n"; break;
            case Step::Kind::FocusOff: out += "focus off\n"; break;
            case Step::Kind::FocusOn: out += "focus on\n"; break;
        }
    }
    return out;
}

// A recording always states cheat on or off, while a speed is written below 100 alone, as the
// parser accepts nothing above 99.
std::string Recorder::header(uint32_t seed, const StartState& start) const {
    return headerLines(seed, cheat_, speedPercent_ < 100 ? std::optional<int>(speedPercent_) : std::nullopt, start);
}

// May be called again to start over: both texts and the kept title state are dropped. The cheat
// and speed fields are set first because header reads them.
void Recorder::begin(uint32_t seed, bool cheat, int speedPercent, const StartState& start) {
    begun_ = true;
    cheat_ = cheat;
    speedPercent_ = speedPercent;
    session_ = Lane{};
    session_.text = header(seed, start);
    game_ = Lane{};
    gameBegun_ = false;
    haveTitleBefore_ = false;
}

// Does nothing on an empty run, so it can be called before any statement without writing a "0"
// line, which the parser would refuse.
void Recorder::Lane::flushRun() {
    if (runCount == 0) return;
    text += std::to_string(runCount) + " " + heldText(runHeld) + "\n";
    runCount = 0;
}

// A run is written when the held states change: U, U, then nothing held writes "2 U" at the third
// tick and leaves a run of one "-" open.
void Recorder::Lane::tick(components::TDXInputStates held) {
    if (runCount > 0 && !(held == runHeld)) flushRun();
    runHeld = held;
    ++runCount;
}

void Recorder::Lane::line(std::string_view statement) {
    // The open run goes first, so the event stands after the ticks that came before it.
    flushRun();
    text += statement;
    text += '\n';
}

// Adds the open run to a copy and leaves the lane as it is. Reading the text after 3 ticks of U
// and recording 2 more still gives "5 U", not two lines.
std::string Recorder::Lane::whole() const {
    std::string out = text;
    if (runCount > 0) out += std::to_string(runCount) + " " + heldText(runHeld) + "\n";
    return out;
}

void Recorder::beforeTitleTick(const TJogo& g, uint32_t randSeed) {
    if (!begun_) return;
    // A full copy, because the tick about to run changes the game. Each title tick replaces the
    // one before.
    titleBefore_ = g;
    seedBefore_ = randSeed;
    haveTitleBefore_ = true;
}

void Recorder::tick(components::TDXInputStates held) {
    if (!begun_) return;
    session_.tick(held);
    if (gameBegun_) game_.tick(held);
}

void Recorder::key(uint16_t key) {
    if (!begun_) return;
    const std::string statement = "key " + keyName(key);
    session_.line(statement);
    if (gameBegun_) game_.line(statement);
}

void Recorder::focus(bool on) {
    if (!begun_) return;
    const char* statement = on ? "focus on" : "focus off";
    session_.line(statement);
    if (gameBegun_) game_.line(statement);
}

void Recorder::gameStarted() {
    // Only a tick on the title starts a game, and its state was kept.
    if (!begun_ || !haveTitleBefore_ || session_.runCount == 0) return;
    // Drops any earlier game, including the tick just recorded, which went to that game's text if
    // one had begun.
    game_ = Lane{};
    game_.text = header(seedBefore_, carriedInto(titleBefore_));
    // The starting tick was recorded before the game's text existed, so it is taken from the
    // session's open run. A key or focus event recorded in between would close that run, and no
    // game would be begun.
    game_.tick(session_.runHeld);
    gameBegun_ = true;
    // The kept state serves one start; another needs a new beforeTitleTick.
    haveTitleBefore_ = false;
}

std::string Recorder::text() const { return session_.whole(); }

std::string Recorder::gameText() const { return gameBegun_ ? game_.whole() : session_.whole(); }

bool Recorder::close(std::string& error) {
    // Without an output file there is nothing to write, and that counts as success.
    if (!file_.isOpen()) return true;
    // The text is kept in memory and written here in one go, open run included; commit gives the
    // result.
    file_.write(text());
    return file_.commit("the replay", error);
}

}  // namespace hb::replay
