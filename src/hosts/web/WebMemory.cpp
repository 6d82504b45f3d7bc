// The page's memcpy, memset and memcmp, a word at a time (WordMemory.h), in
// place of those of the C library built for size, which go a byte at a
// time. The library's own are weak, or come from the library only when
// nothing else defines them, so these are the ones every caller gets.
//
// Compiled with -fno-builtin (CMakeLists.txt), so that the compiler does not
// turn their loops back into calls to themselves.
#include <cstddef>

#include "hosts/web/WordMemory.h"

extern "C" {

void* memcpy(void* __restrict to, const void* __restrict from, size_t n) {
    hb::web::copyBytes(to, from, n);
    return to;
}

void* memset(void* to, int value, size_t n) {
    hb::web::fillBytes(to, value, n);
    return to;
}

int memcmp(const void* left, const void* right, size_t n) { return hb::web::compareBytes(left, right, n); }

}  // extern "C"
