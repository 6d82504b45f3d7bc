// Fuzzes the shared links' decoder. The first byte of an input says what
// the rest is:
//   0  a raw DEFLATE stream for inflateRaw: it inflates within its limit or
//      is refused with a reason, the same way every time, and what it
//      inflates to deflates and inflates back to itself;
//   1  a link's text for readShareLink: it gives a replay of at most
//      kMaxSharedReplayBytes that parses, or is refused with one of the
//      link's messages, and a replay it gives goes out as a link again and
//      comes back as the same text;
//   2  a replay's text: one that parses and is small enough goes out as a
//      link (checked) and comes back byte for byte, from the whole link,
//      its fragment and its code; and one letter changed in the code makes
//      a link that is refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets/AssetFiles.h"
#include "run/Replay.h"
#include "run/ShareLink.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_sharelink: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The largest stream a test inflates: past a link's limit, so that TooLarge
// is reached too.
constexpr size_t kInflateLimit = size_t{1} << 16;

void inflates(std::string_view stream) {
    std::string out = "untouched", why;
    const hb::assets::InflateResult r = hb::assets::inflateRaw(stream, kInflateLimit, out, why);
    std::string again = "untouched", whyAgain;
    if (hb::assets::inflateRaw(stream, kInflateLimit, again, whyAgain) != r || again != out || whyAgain != why)
        broken("inflating twice differs", why + " / " + whyAgain);
    if (r != hb::assets::InflateResult::Done) {
        if (out != "untouched") broken("a refused stream changed the output", why);
        if (why.empty()) broken("a refusal without a reason", "");
        return;
    }
    if (out.size() > kInflateLimit) broken("more than the limit inflated", std::to_string(out.size()));
    // A smaller limit than the output: TooLarge, never Done or Damaged.
    if (!out.empty()) {
        std::string small;
        if (hb::assets::inflateRaw(stream, out.size() - 1, small) != hb::assets::InflateResult::TooLarge)
            broken("a limit one byte short is not TooLarge", std::to_string(out.size()));
    }
    std::string back;
    if (hb::assets::inflateRaw(hb::assets::deflateRaw(out), kInflateLimit, back, why) != hb::assets::InflateResult::Done || back != out)
        broken("deflated and inflated again, the bytes differ", why);
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

void readsALink(std::string_view link) {
    hb::run::SharedRun run;
    run.text = "untouched";
    hb::run::ShareFailure failure = hb::run::ShareFailure::None;
    std::string error;
    if (!hb::run::readShareLink(link, run, failure, error)) {
        if (run.text != "untouched") broken("a refused link changed the run", error);
        if (failure == hb::run::ShareFailure::None) broken("a refused link without a failure", error);
        const bool known = startsWith(error, "this is not a link to a shared run") || startsWith(error, "the link is damaged: ") ||
                           startsWith(error, "the link is too long") || startsWith(error, "the link holds no replay: ");
        if (!known) broken("a refusal of no known kind", error);
        return;
    }
    if (failure != hb::run::ShareFailure::None) broken("a link taken with a failure", error);
    if (run.text.size() > hb::run::kMaxSharedReplayBytes) broken("a link gave more replay than a link holds", std::to_string(run.text.size()));
    hb::replay::Replay parsed;
    if (!hb::replay::parse(run.text, "replay", parsed, error)) broken("a link gave a replay that does not parse", error);
    hb::run::SharedRun back;
    if (!hb::run::readShareLink(hb::run::shareLink("https://x.example/", run.text), back, failure, error) || back.text != run.text ||
        !back.checked)
        broken("the replay a link gave does not come back through a link", error);
}

void goesOutAndBack(std::string_view text) {
    hb::replay::Replay parsed;
    std::string error;
    if (text.size() > hb::run::kMaxSharedReplayBytes || !hb::replay::parse(text, "replay", parsed, error)) return;
    const std::string link = hb::run::shareLink("https://x.example/jogo/?q=1", text);
    const size_t hash = link.find('#');
    for (const std::string& given : {link, link.substr(hash), link.substr(hash + 1)}) {
        hb::run::SharedRun back;
        hb::run::ShareFailure failure;
        if (!hb::run::readShareLink(given, back, failure, error)) broken("a replay's own link is refused", error + "\n" + given);
        if (back.text != text) broken("a replay's own link gives another text", given);
        if (!back.checked) broken("a replay's own link is unchecked", given);
        if (back.replay.seed != parsed.seed || back.replay.steps.size() != parsed.steps.size())
            broken("a replay's own link gives another replay", given);
    }
    // One letter of the code changed, chosen by the text: the check finds it.
    const size_t code = hash + hb::run::kWatchFragment.size() + hb::run::kCheckedForm.size();
    const size_t at = code + hb::run::crc32(text) % (link.size() - code);
    std::string changed = link;
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    hb::run::SharedRun back;
    hb::run::ShareFailure failure;
    if (hb::run::readShareLink(changed, back, failure, error)) broken("a link with a letter changed is taken", changed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: inflates(rest); break;
        case 1: readsALink(rest); break;
        default: goesOutAndBack(rest); break;
    }
    return 0;
}
