// Pictures the fuzzer found to trouble the PNG loader, most rebuilt from a
// good picture: a chunk header whose length runs past the end of the file
// (a few hundred bytes made the decoder reserve 2 GB), an empty first image
// data chunk (the decoder copied nothing into a null buffer, which is
// undefined behaviour: the sanitizer build aborts on it), and image data on
// which the decoder fails without naming a reason (the loader then read a
// null string), and one on which it reads bytes it never wrote. The same
// inputs are in the fuzz corpus.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ProgramRuns.h"
#include "assets/AssetFiles.h"
#include "assets/AssetStore.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A good 24-bit picture, as the game writes them.
Bytes goodPng() {
    std::vector<uint8_t> rgb(40 * 14 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
    return assets::encodePng(40, 14, rgb);
}

// Where the chunk of that type starts (its length field).
size_t chunkAt(const Bytes& png, const char* type) {
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length = (uint32_t{png[pos]} << 24) | (uint32_t{png[pos + 1]} << 16) | (uint32_t{png[pos + 2]} << 8) | png[pos + 3];
        if (std::memcmp(png.data() + pos + 4, type, 4) == 0) return pos;
        pos += 12 + length;
    }
    return std::string::npos;
}

// A chunk header (length, type) and a CRC; the decoder does not check CRCs.
Bytes chunk(uint32_t length, const char* type, const Bytes& data = {}) {
    Bytes c = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
               static_cast<uint8_t>(length)};
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(type[i]));
    for (uint8_t b : data) c.push_back(b);
    for (int i = 0; i < 4; ++i) c.push_back(0);
    return c;
}

Bytes insertAt(Bytes png, size_t pos, const Bytes& what) {
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(pos), what.begin(), what.end());
    return png;
}

// The header and the first image data chunk, then a header announcing
// almost 2 GB of image data that is not there.
Bytes lengthPastTheEnd() {
    Bytes png = goodPng();
    Bytes c = chunk(0x7ffffff0u, "IDAT");
    c.resize(8);  // the header only: the file ends there
    return insertAt(png, chunkAt(png, "IEND"), c);
}

struct PngCase {
    const char* name;
    std::function<Bytes()> make;
    bool loads;
};

class DecodePng : public ::testing::TestWithParam<PngCase> {};

TEST_P(DecodePng, LoadsOrIsRefusedWithAReason) {
    const PngCase& c = GetParam();
    std::string error;
    const auto img = assets::decodePng(c.make(), error);
    if (c.loads) {
        ASSERT_TRUE(img.has_value()) << error;
        EXPECT_EQ(img->width, 40);
        EXPECT_EQ(img->height, 14);
    } else {
        EXPECT_FALSE(img.has_value());
        EXPECT_FALSE(error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodePng,
    ::testing::Values(
        PngCase{"AsWritten", goodPng, true},
        PngCase{"TrailingBytesAfterTheEnd", [] { Bytes p = goodPng(); p.insert(p.end(), {1, 2, 3, 4, 5}); return p; }, true},
        PngCase{"AnEmptyImageDataChunkAfterTheData", [] { Bytes p = goodPng(); return insertAt(p, chunkAt(p, "IEND"), chunk(0, "IDAT")); },
                true},
        PngCase{"AnEmptyFirstImageDataChunk", [] { Bytes p = goodPng(); return insertAt(p, chunkAt(p, "IDAT"), chunk(0, "IDAT")); },
                false},
        PngCase{"AnEmptyFirstImageDataChunkCutAtTheEnd", [] {
                    Bytes p = goodPng();
                    p.resize(chunkAt(p, "IDAT"));
                    const Bytes header = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 'x', '^', 0x89};
                    p.insert(p.end(), header.begin(), header.end());
                    return p;
                }, false},
        PngCase{"TheLastChunkWithoutItsCrc", [] { Bytes p = goodPng(); p.resize(p.size() - 2); return p; }, false},
        PngCase{"AChunkLengthPastTheEnd", lengthPastTheEnd, false},
        PngCase{"CutInsideTheImageData", [] { Bytes p = goodPng(); p.resize(chunkAt(p, "IDAT") + 20); return p; }, false},
        PngCase{"AnAncillaryChunkPastTheEnd", [] {
                    Bytes p = goodPng();
                    Bytes c = chunk(0x40000000u, "tEXt");
                    c.resize(8);
                    return insertAt(p, chunkAt(p, "IDAT"), c);
                }, false}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// The refusal must come before the decoder reserves what the header asks
// for: with the address space held to 256 MB more than in use, the reason
// is not a want of memory. (Not under AddressSanitizer, which reserves
// terabytes of address space for itself.)
TEST(DecodePngMemory, AChunkLengthPastTheEndIsRefusedWithoutReservingIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits do not mix with AddressSanitizer";
#else
    const Bytes png = lengthPastTheEnd();
    const int status = runWithAddressSpaceHeadroom(256ull << 20, [&png] {
        std::string error;
        if (assets::decodePng(png, error)) return 2;
        return error.find("outofmem") != std::string::npos ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << describeChildStatus(status) << " (1: refused for want of memory; 2: decoded)";
#endif
}

// The same picture in a folder given to --assets: the program refuses to
// start and names the file.
TEST(DecodePngProgram, TheAssetsFolderWithSuchAPictureIsRefusedNamingIt) {
    const fs::path dir = fs::path(::testing::TempDir()) / "hb_fuzzfinds_assets";
    fs::remove_all(dir);
    ASSERT_EQ(std::system(("'" HB_GAME_EXE "' --export-assets '" + dir.string() + "'").c_str()), 0);
    // Icones/00-Sombra.png is 40 x 14, the size of goodPng().
    ASSERT_TRUE(assets::writeFile((dir / "Icones/00-Sombra.png").string(), lengthPastTheEnd()));
    const std::string cmd = gameCommand() + " --headless --intervals 2 --assets '" + dir.string() + "' 2> '" +
                            (dir / "err.txt").string() + "'";
    EXPECT_GT(runShell(cmd), 0);
    std::ifstream in(dir / "err.txt");
    std::stringstream err;
    err << in.rdbuf();
    EXPECT_NE(err.str().find("Icones/00-Sombra.png"), std::string::npos) << err.str();
}

// A 1 x 21 picture whose image data makes the decoder fail without naming a
// reason: the first such failure in a process made the loader read a null
// string, and the program crashed on `--assets` with this file.
const Bytes kFailsWithoutAReason = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x15, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x75, 0x32, 0xc1, 0x00, 0x00, 0x01,
    0x34, 0x49, 0x44, 0x41, 0x54, 0x78, 0x5e, 0x66, 0x03, 0x99, 0x05, 0x19, 0xc4, 0xad, 0x90, 0xe2, 0x1d, 0x9e,
    0xc1, 0xe1, 0x0c, 0xac, 0xa9, 0x80, 0x72, 0xb7, 0x02, 0x8d, 0x25, 0xbf, 0xdc, 0x85, 0x5b, 0x0f, 0xcc, 0x31,
    0xc0, 0xaa, 0x08, 0xd9, 0x89, 0x90, 0x94, 0x80, 0x2c, 0x42, 0x15, 0xb7, 0x52, 0xe4, 0x5c, 0xa0, 0x66, 0xb4,
    0xac, 0x0d, 0xe1, 0x42, 0xf2, 0x19, 0xb0, 0x38, 0x43, 0x2b, 0xd1, 0xd0, 0x14, 0x30, 0xb5, 0x13, 0x9f, 0x06,
    0xe0, 0x3e, 0xa7, 0x72, 0xf3, 0x1c, 0x12, 0xcc, 0x70, 0x87, 0x02, 0xf3, 0x19, 0x44, 0x84, 0x2a, 0x6e, 0x05,
    0x3a, 0x9a, 0xfa, 0x25, 0x03, 0xd0, 0x7d, 0x7e, 0xb0, 0x16, 0x2d, 0x72, 0x22, 0x41, 0x6e, 0x0c, 0x90, 0x11,
    0xae, 0x34, 0x2c, 0xc8, 0xd0, 0x92, 0x32, 0xc8, 0x03, 0x27, 0xbe, 0x44, 0x4b, 0x32, 0x41, 0x12, 0x00, 0x90,
    0x24, 0xbb, 0x6b, 0x49, 0xe6, 0xe8, 0x39, 0xfe, 0x42, 0x80, 0x01, 0x03, 0x40, 0x5c, 0xcc, 0x40, 0x31, 0xa0,
    0x42, 0xda, 0xc5, 0xdf, 0xe4, 0x83, 0xbb, 0x10, 0xe8, 0x62, 0x60, 0x00, 0x43, 0xc2, 0x98, 0x6c, 0x67, 0x53,
    0x39, 0xab, 0x31, 0xd0, 0x18, 0xd0, 0xcf, 0xb9, 0x44, 0x46, 0x02, 0x7e, 0xff, 0x92, 0xef, 0x5c, 0x78, 0xd9,
    0x44, 0x52, 0x80, 0x92, 0x5d, 0x26, 0x40, 0x6c, 0xa1, 0x4e, 0xe8, 0x02, 0x1d, 0x81, 0x56, 0x1a, 0xd0, 0x28,
    0x51, 0xb6, 0x5a, 0xe6, 0xa6, 0x8c, 0x5d, 0xd1, 0xd0, 0x1d, 0xcc, 0xa1, 0x4b, 0x64, 0xf1, 0x44, 0x95, 0x52,
    0x0c, 0x18, 0x0e, 0x74, 0x4d, 0x0c, 0x14, 0x96, 0x62, 0xe4, 0x3b, 0x17, 0x73, 0xc4, 0x6d, 0x34, 0xcf, 0x32,
    0x61, 0x7a, 0x15, 0xe2, 0x11, 0xe4, 0x80, 0x44, 0x0b, 0x33, 0x64, 0x2d, 0xe8, 0xfa, 0x91, 0x8d, 0xc7, 0x0f,
    0x00, 0xcc, 0x90, 0xc6, 0x62, 0x3f, 0x9a, 0x2f, 0x70, 0xb9, 0x1c, 0xe2, 0x0a, 0x9c, 0xe5, 0x07, 0x30, 0x79,
    0x02, 0x13, 0xd9, 0xa6, 0x0f, 0x9f, 0x30, 0xc3, 0x0c, 0x9f, 0xfb, 0x91, 0xe5, 0x20, 0x01, 0x01, 0x4f, 0x10,
    0x40, 0x34, 0x31, 0x06, 0x8d, 0x40, 0x06, 0x3c, 0xa4, 0x80, 0x0e, 0x83, 0x38, 0x09, 0xa0, 0x24, 0xa5, 0x86,
    0x5f, 0x01, 0x00, 0x18, 0x63, 0xd0, 0x92, 0xf6, 0xc7, 0x78, 0xa8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
    0x44, 0xae, 0x42, 0x60, 0x82,
};

TEST(DecodePngProgram, APictureTheDecoderRefusesWithoutAReasonIsRefusedNamingIt) {
    const fs::path dir = fs::path(::testing::TempDir()) / "hb_fuzzfinds_noreason";
    fs::remove_all(dir);
    ASSERT_EQ(std::system(("'" HB_GAME_EXE "' --export-assets '" + dir.string() + "'").c_str()), 0);
    // The first picture loaded, so that this is the decoder's first failure.
    ASSERT_TRUE(assets::writeFile((dir / "Cenario/00-Cenario-01.png").string(), kFailsWithoutAReason));
    const std::string cmd = gameCommand() + " --headless --intervals 2 --assets '" + dir.string() + "' 2> '" +
                            (dir / "err.txt").string() + "'";
    EXPECT_EQ(runShell(cmd), 1) << "1: refused; -1 or above 128: killed by a signal";
    std::ifstream in(dir / "err.txt");
    std::stringstream err;
    err << in.rdbuf();
    // The loader now checks a picture's size against its slot before it
    // decodes it, so this 1 x 21 picture is refused for its size; the
    // decoder's own failure without a reason is shown below.
    EXPECT_NE(err.str().find("Cenario/00-Cenario-01.png: is 1 x 21 pixels, its slot takes 100 x 100"), std::string::npos)
        << err.str();
}

TEST(DecodePngReason, APictureTheDecoderRefusesWithoutAReasonGivesOne) {
    std::string error;
    EXPECT_FALSE(assets::decodePng(kFailsWithoutAReason, error).has_value());
    EXPECT_NE(error.find("the PNG cannot be decoded: "), std::string::npos);
    EXPECT_GT(error.size(), std::string("the PNG cannot be decoded: ").size()) << error;
}

// A 58 x 86 picture on which the decoder reads bytes of its buffers that it
// never wrote: it loaded or was refused ("invalid filter") depending on what
// the memory held before. glibc's M_PERTURB fills fresh allocations with a
// byte pattern of our choosing, standing in for memory used before.
TEST(DecodePngDeterminism, APictureWithUnwrittenBytesDecodesTheSameWhateverTheMemoryHeld) {
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(assets::readFile(HB_SOURCE_DIR "/fuzz/corpus/assets/regress-unwritten-image-bytes.png", png, error)) << error;
    std::optional<assets::RgbImage> first;
    std::string firstError;
    bool have = false;
    for (int fill : {0, 0x11, 0x55, 0xaa, 0xff}) {
        mallopt(M_PERTURB, fill);
        std::string why;
        const auto img = assets::decodePng(png, why);
        mallopt(M_PERTURB, 0);
        if (!have) {
            first = img;
            firstError = why;
            have = true;
            continue;
        }
        ASSERT_EQ(img.has_value(), first.has_value()) << "fill " << fill << ": " << why << " / " << firstError;
        if (img) {
            EXPECT_TRUE(img->rgb == first->rgb) << "fill " << fill;
        }
    }
}

}  // namespace
}  // namespace hb::test
