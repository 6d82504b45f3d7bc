// Checks, with the host compiler, that the web build's memcpy, memset and
// memcmp (src/hosts/web/WordMemory.h, which go a word at a time) do what
// the host library's do: every length up to a few words past the unrolled
// step, at every alignment of either side, with the first difference at
// every place and of either sign.
//
//   g++ -std=c++20 -O2 -fno-builtin -fno-tree-loop-distribute-patterns -Isrc web/check_word_memory.cpp -o check
//   ./check
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosts/web/WordMemory.h"

namespace {

long failures = 0;
long checked = 0;

void expect(bool ok, const char* what, size_t n, size_t a, size_t b, size_t at) {
    ++checked;
    if (ok) return;
    if (failures < 20) std::printf("%s: length %zu, offsets %zu and %zu, byte %zu\n", what, n, a, b, at);
    ++failures;
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int main() {
    constexpr size_t kMost = 100;  // past three unrolled steps of 32 bytes
    constexpr size_t kRoom = kMost + 16;
    std::vector<unsigned char> source(kRoom), got(kRoom), want(kRoom);
    for (size_t i = 0; i < kRoom; ++i) source[i] = static_cast<unsigned char>(i * 37 + 11);
    for (size_t n = 0; n <= kMost; ++n)
        for (size_t a = 0; a < 8; ++a)
            for (size_t b = 0; b < 8; ++b) {
                // Copying: the bytes copied and none beside them.
                std::memset(got.data(), 0xee, kRoom);
                std::memset(want.data(), 0xee, kRoom);
                hb::web::copyBytes(got.data() + a, source.data() + b, n);
                std::memcpy(want.data() + a, source.data() + b, n);
                expect(got == want, "copy", n, a, b, 0);
                // Comparing: the same bytes, then each byte made greater and
                // smaller in turn.
                std::vector<unsigned char> left(source), right(kRoom);
                std::memcpy(right.data() + b, left.data() + a, n);
                expect(hb::web::compareBytes(left.data() + a, right.data() + b, n) == 0, "compare, the same", n, a, b, 0);
                for (size_t at = 0; at < n; ++at) {
                    for (int change : {1, -1, 128}) {
                        std::vector<unsigned char> other(right);
                        other[b + at] = static_cast<unsigned char>(other[b + at] + change);
                        const int ours = hb::web::compareBytes(left.data() + a, other.data() + b, n);
                        const int theirs = std::memcmp(left.data() + a, other.data() + b, n);
                        expect(sign(ours) == sign(theirs) && ours != 0, "compare", n, a, b, at);
                    }
                }
            }
    for (size_t n = 0; n <= kMost; ++n)
        for (size_t a = 0; a < 8; ++a)
            for (int value : {0, 0x5a, 0xff, -1, 0x1234}) {
                std::memset(got.data(), 0xee, kRoom);
                std::memset(want.data(), 0xee, kRoom);
                hb::web::fillBytes(got.data() + a, value, n);
                std::memset(want.data() + a, value, n);
                expect(got == want, "fill", n, a, 0, 0);
            }
    std::printf("word memory: %ld checked, %ld wrong\n", checked, failures);
    return failures == 0 ? 0 : 1;
}
