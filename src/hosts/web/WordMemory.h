// Copying, filling and comparing bytes eight at a time, for the page's
// memcpy, memset and memcmp (WebMemory.cpp). The page is linked for size
// (-Oz), which gives it the C library built for size, whose memcpy, memset
// and memcmp go a byte at a time; the frames lean on them every tick (the
// pictures' runs, the composed frame's blocks).
//
// Compile a caller with -fno-builtin, or the compiler may turn these loops
// into calls to memcpy and memset, which, in the page, are these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hb::web {

namespace words {

// Words that may sit at any address and alias anything, as the bytes they
// stand for.
using Word = uint64_t __attribute__((aligned(1), may_alias));
using Byte = unsigned char;

inline uint64_t load(const Byte* p) { return *reinterpret_cast<const Word*>(p); }
inline void store(Byte* p, uint64_t w) { *reinterpret_cast<Word*>(p) = w; }

}  // namespace words

// memcpy: `n` bytes from `from` to `to`, which do not overlap.
inline void copyBytes(void* to, const void* from, size_t n) {
    using namespace words;
    Byte* d = static_cast<Byte*>(to);
    const Byte* s = static_cast<const Byte*>(from);
    for (; n >= 32; n -= 32, d += 32, s += 32) {
        const uint64_t a = load(s), b = load(s + 8), c = load(s + 16), e = load(s + 24);
        store(d, a);
        store(d + 8, b);
        store(d + 16, c);
        store(d + 24, e);
    }
    for (; n >= 8; n -= 8, d += 8, s += 8) store(d, load(s));
    for (; n > 0; --n) *d++ = *s++;
}

// memset: `n` bytes at `to` set to `value` (as an unsigned char).
inline void fillBytes(void* to, int value, size_t n) {
    using namespace words;
    Byte* d = static_cast<Byte*>(to);
    const Byte b = static_cast<Byte>(value);
    const uint64_t w = uint64_t{0x0101010101010101u} * b;
    for (; n >= 32; n -= 32, d += 32) {
        store(d, w);
        store(d + 8, w);
        store(d + 16, w);
        store(d + 24, w);
    }
    for (; n >= 8; n -= 8, d += 8) store(d, w);
    for (; n > 0; --n) *d++ = b;
}

// memcmp: 0 when the `n` bytes are the same, otherwise the difference of
// the first pair of bytes (as unsigned chars) that differ.
inline int compareBytes(const void* left, const void* right, size_t n) {
    using namespace words;
    const Byte* l = static_cast<const Byte*>(left);
    const Byte* r = static_cast<const Byte*>(right);
    // Whole words while they are the same; the word that differs is then
    // gone through byte by byte.
    for (; n >= 8; n -= 8, l += 8, r += 8)
        if (load(l) != load(r)) break;
    for (; n > 0; --n, ++l, ++r)
        if (*l != *r) return *l - *r;
    return 0;
}

}  // namespace hb::web
