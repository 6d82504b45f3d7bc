/*
 * Turns one tick of the game into a line of JSON and passes it to a file or to a string in memory.
 * formatTick goes through small helpers that append to the same string, so the order of the calls
 * is the order of the text. Obj puts the commas between members, appendArray those between items.
 * A Writer needs open or openInMemory first, which put down the header; tick then builds each line
 * in a reused buffer, and close commits the file.
 */
#include "run/Trace.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "assets/Catalogue.h"
#include "run/ShortestDouble.h"

namespace hb::trace {

namespace {

// The longest int64_t takes 20 characters, so 24 are enough and the error code needs no test.
// to_chars writes no terminating null, hence the append up to r.ptr.
void appendInt(std::string& out, int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A JSON array of the items of `items`, each written by `write`.
template <typename Items, typename Write>
void appendArray(std::string& out, const Items& items, Write write) {
    // An empty list gives "[]". The items are not returned: write must append to this same out.
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ',';
        first = false;
        write(item);
    }
    out += ']';
}

void appendBool(std::string& out, bool b) { out += b ? "true" : "false"; }

void appendString(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
        // character below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += ch;
    }
    out += '"';
}

void appendCaixa(std::string& out, const TCaixa& c) {
    out += '[';
    appendInt(out, c.esq);
    out += ',';
    appendInt(out, c.topo);
    out += ',';
    appendInt(out, c.dir);
    out += ',';
    appendInt(out, c.base);
    out += ']';
}

// Member helpers: `"name":value` with a comma before every member but the first.
struct Obj {
    // Use one Obj for each JSON object, since first belongs to that object's commas. The caller
    // writes the braces.
    std::string& out;
    bool first = true;
    // The name is written without escaping, so it must hold no quote or backslash.
    void key(const char* k) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += k;
        out += "\":";
    }
    void i(const char* k, int64_t v) { key(k), appendInt(out, v); }
    void d(const char* k, double v) { key(k), appendDouble(out, v); }
    void b(const char* k, bool v) { key(k), appendBool(out, v); }
    void c(const char* k, const TCaixa& v) { key(k), appendCaixa(out, v); }
};

// The members are listed by hand: a field added to TJogo is missing from the trace until it is
// added here, and a changed order makes lines differ for equal states.
void appendState(std::string& out, const TJogo& g) {
    out += '{';
    Obj o{out};
    o.i("tela", g.tela);
    o.i("fase", g.fase);
    o.d("jogadorx", g.jogadorx);
    o.d("jogadory", g.jogadory);
    o.d("altura", g.altura);
    o.c("caixajogador", g.caixajogador);
    o.d("impulso", g.impulso);
    o.d("giro", g.giro);
    o.i("estado", g.estado);
    o.i("direcao", g.direcao);
    o.i("contador", g.contador);
    o.i("quadro", g.quadro);
    o.i("passo", g.passo);
    o.i("vidas", g.vidas);
    o.i("protecao", g.protecao);
    o.i("ajustey", g.ajustey);
    o.i("pontos", g.pontos);
    o.i("tempo", g.tempo);
    o.b("botaoanterior", g.botaoanterior);
    o.i("esperainimigo", g.esperainimigo);
    o.i("esperafase", g.esperafase);
    o.i("ciclo", g.ciclo);
    o.i("ciclomax", g.ciclomax);
    o.d("gravidade", g.gravidade);
    o.b("bonus", g.bonus);
    o.b("congelado", g.congelado);
    o.b("trapaca", g.trapaca);
    o.i("proximavida", g.proximavida);
    o.i("cor1", g.cor1);
    o.i("cor2", g.cor2);
    o.i("cor3", g.cor3);
    out += '}';
}

void appendOp(std::string& out, const components::DrawOp& op) {
    using components::DrawKind;
    out += '[';
    // Every number brings its own comma in front, so something must already stand in the array.
    auto ints = [&](int n) {
        for (int k = 0; k < n; ++k) {
            out += ',';
            appendInt(out, op.a[static_cast<size_t>(k)]);
        }
    };
    // A blit names its list and image, then gives its numbers.
    auto image = [&](const char* kind) {
        out += kind;
        // The modulo keeps the lookup inside the table: a list equal to kNumLists takes the name
        // of list 0.
        appendString(out, assets::kLists[op.list % assets::kNumLists].name);
        out += ',';
        appendInt(out, op.index);
    };
    // Each case writes the kind first, then its values; a Draw comes out as kind, list name, image
    // index and two numbers.
    switch (op.kind) {
        case DrawKind::Barra:
            out += "\"barra\"";
            ints(4);
            out += ',';
            appendInt(out, op.cor);
            break;
        case DrawKind::Texto:
            out += "\"texto\"";
            ints(2);
            out += ',';
            appendString(out, op.frase());
            out += ',';
            appendString(out, std::string_view(&op.alinhamento, 1));
            out += ',';
            appendInt(out, op.tamanho);
            out += ',';
            appendInt(out, op.cor);
            break;
        case DrawKind::Draw:
            image("\"Draw\",");
            ints(2);
            break;
        case DrawKind::DrawRotate:
            image("\"DrawRotate\",");
            ints(4);
            out += ',';
            appendDouble(out, op.centerx);
            out += ',';
            appendDouble(out, op.centery);
            out += ',';
            // The fifth number follows the two centre values, so it cannot be part of the ints
            // call above.
            appendInt(out, op.a[4]);
            break;
    }
    out += ']';
}

// The members both kinds of slot begin with.
template <typename Slot>
void appendSlot(Obj& o, const Slot& s) {
    // Runs on the caller's Obj, so that the members the caller adds afterwards get their commas.
    o.i("x", s.x);
    o.i("y", s.y);
    o.c("caixa", s.caixa);
    o.i("tipo", s.tipo);
    o.i("quadro", s.quadro);
}

}  // namespace

void appendDouble(std::string& out, double v) {
    char buf[32];
#ifdef __EMSCRIPTEN__
    // The web build's library has no floating-point to_chars.
    char* end = writeShortestDouble(buf, buf + sizeof buf, v);
    out.append(buf, end != nullptr ? end : buf);
#else
    // The shortest form of a double needs at most 24 characters, so the buffer of 32 cannot run
    // out.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
#endif
}

// Appends without clearing, so a caller reusing its string clears it first. Unused slots are
// written too, which keeps an item's place in the array equal to its slot index.
void formatTick(std::string& out, uint64_t tick, uint64_t interval, const TJogo& g, const components::TickLog& log) {
    out += "{\"tick\":";
    appendInt(out, static_cast<int64_t>(tick));
    out += ",\"interval\":";
    appendInt(out, static_cast<int64_t>(interval));
    out += ",\"state\":";
    appendState(out, g);
    out += ",\"inimigos\":";
    appendArray(out, g.inimigos, [&out](const TInimigo& s) {
        out += '{';
        Obj o{out};
        appendSlot(o, s);
        o.i("animacao", s.animacao);
        o.i("animacaomax", s.animacaomax);
        o.i("buzina", s.buzina);
        o.d("angulo", s.angulo);
        o.d("velocidade", s.velocidade);
        out += '}';
    });
    out += ",\"efeitos\":";
    appendArray(out, g.efeitos, [&out](const TEfeito& s) {
        out += '{';
        Obj o{out};
        appendSlot(o, s);
        out += '}';
    });
    out += ",\"sounds\":";
    appendArray(out, log.sounds(), [&out](int32_t wave) { appendInt(out, wave); });
    out += ",\"draws\":";
    appendArray(out, log.ops(), [&out](const components::DrawOp& op) { appendOp(out, op); });
    out += '}';
}

namespace {

// Carries its own newline, as tick adds one only after its own lines.
std::string header(uint32_t seed) { return "{\"trace\":\"highway-borvale\",\"version\":1,\"seed\":" + std::to_string(seed) + "}\n"; }

}  // namespace

bool Writer::open(const std::string& path, uint32_t seed, std::string& error) {
    if (!file_.open(path, error)) return false;
    // Reserved once, so that ticks whose line fits in 65536 bytes need not grow the buffer.
    line_.reserve(1 << 16);
    file_.write(header(seed));
    return true;
}

void Writer::openInMemory(uint32_t seed) {
    memory_ = true;
    line_.reserve(1 << 16);
    text_ = header(seed);
}

void Writer::write(std::string_view bytes) {
    if (memory_) text_ += bytes;
    else file_.write(bytes);
}

void Writer::tick(uint64_t tick, uint64_t interval, const TJogo& g, const components::TickLog& log) {
    line_.clear();
    formatTick(line_, tick, interval, g, log);
    line_ += '\n';
    // Handed over in one piece, after the newline is on.
    write(line_);
}

// In memory there is nothing to commit: the result is true and error stays untouched.
bool Writer::close(std::string& error) { return memory_ || file_.commit("the trace", error); }

}  // namespace hb::trace
