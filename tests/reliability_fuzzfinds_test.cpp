// Pictures the fuzzer found to trouble the PNG decoder, rebuilt from a
// good picture: a chunk header whose length runs past the end of the file
// (a few hundred bytes made the decoder reserve 2 GB), and an empty first
// image data chunk (the decoder copied nothing into a null buffer, which is
// undefined behaviour: the sanitizer build aborts on it). The same
// inputs are in the fuzz corpus.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256ull << 20);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(3);
        std::string error;
        const auto img = assets::decodePng(png, error);
        if (img) _exit(2);
        _exit(error.find("outofmem") != std::string::npos ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused for want of memory; 2: decoded";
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
    const std::string cmd = "'" HB_GAME_EXE "' --headless --intervals 2 --assets '" + dir.string() + "' 2> '" +
                            (dir / "err.txt").string() + "'";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_NE(WEXITSTATUS(raw), 0);
    std::ifstream in(dir / "err.txt");
    std::stringstream err;
    err << in.rdbuf();
    EXPECT_NE(err.str().find("Icones/00-Sombra.png"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace hb::test
