// The built-in pictures and sounds are packed (a palette and an index a
// pixel, a picture that mirrors another as that one's bytes; a sound's
// samples as differences) so that the web page's download
// compresses them better; what the game loads is the same. The packings
// round-trip, refuse bytes that are no packing, and the program's
// --export-assets writes back exactly the files the generator made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "assets/AssetFiles.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const fs::path& p) {
    const std::string s = readAll(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(PalettePacking, RoundTripsUpTo256ColoursAndNoMore) {
    struct Case {
        const char* name;
        size_t colours;
        size_t pixels;
    };
    for (const Case& c : {Case{"one colour", 1, 40}, Case{"a few", 7, 333}, Case{"all 256", 256, 1000}, Case{"no pixels", 0, 0}}) {
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < c.pixels; ++i) {
            const size_t k = (i * 7919) % c.colours;  // every colour comes, in a scattered order
            rgb.insert(rgb.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k * 3)});
        }
        const auto packed = assets::packPalette(rgb);
        ASSERT_TRUE(packed.has_value()) << c.name;
        EXPECT_EQ(packed->size(), 1 + 3 * (c.colours == 0 ? 1 : c.colours) + c.pixels) << c.name;
        std::vector<uint8_t> back;
        ASSERT_TRUE(assets::unpackPalette(packed->data(), packed->size(), c.pixels, back)) << c.name;
        EXPECT_EQ(back, rgb) << c.name;
    }
    std::vector<uint8_t> many;
    for (int i = 0; i < 257; ++i) many.insert(many.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 9});
    EXPECT_FALSE(assets::packPalette(many).has_value()) << "257 colours have no palette of 256";
}

TEST(PalettePacking, RefusesBytesThatAreNoPacking) {
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 1, 2, 3};
    const std::vector<uint8_t> packed = *assets::packPalette(rgb);
    std::vector<uint8_t> back = {42};
    EXPECT_FALSE(assets::unpackPalette(packed.data(), packed.size(), 4, back)) << "more pixels than it holds";
    EXPECT_FALSE(assets::unpackPalette(packed.data(), packed.size() - 1, 3, back)) << "a pixel missing";
    std::vector<uint8_t> wrong = packed;
    wrong.back() = 3;  // the palette has two colours: indices 1 and 2
    EXPECT_FALSE(assets::unpackPalette(wrong.data(), wrong.size(), 3, back)) << "an index past the palette";
    wrong.back() = 0;
    EXPECT_FALSE(assets::unpackPalette(wrong.data(), wrong.size(), 3, back)) << "an index past the palette";
    EXPECT_FALSE(assets::unpackPalette(packed.data(), 0, 0, back));
    EXPECT_EQ(back, std::vector<uint8_t>{42}) << "nothing is written when it fails";
}

TEST(DeltaWave, RoundTripsAnEightBitMonoSoundAndLeavesOtherFilesBe) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back(static_cast<uint8_t>(128 + (i % 50) * 3 - 75));
    const std::vector<uint8_t> wav = assets::encodeWav(8, 22050, samples);
    std::vector<uint8_t> packed = wav;
    ASSERT_TRUE(assets::deltaWave(packed));
    EXPECT_NE(packed, wav);
    EXPECT_EQ(std::memcmp(packed.data(), wav.data(), 44), 0) << "the header stays as it was";
    std::vector<uint8_t> back = packed;
    ASSERT_TRUE(assets::undeltaWave(back));
    EXPECT_EQ(back, wav);

    std::vector<uint8_t> sixteen = assets::encodeWav(16, 44100, samples);
    const std::vector<uint8_t> sixteenBefore = sixteen;
    EXPECT_FALSE(assets::deltaWave(sixteen));
    EXPECT_FALSE(assets::undeltaWave(sixteen));
    EXPECT_EQ(sixteen, sixteenBefore) << "16-bit sounds are built in as they are";
    std::vector<uint8_t> notWave = {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'A', 'V', 'I', ' '};
    EXPECT_FALSE(assets::deltaWave(notWave));
}

// What the program built in comes back out as the generator made it: every
// sound byte for byte, every picture pixel for pixel.
TEST(BuiltInAssets, ExportGivesBackWhatTheGeneratorMade) {
    const fs::path dir = workDir("hb_packing_", "export");
    const ProgramRun r = runProgram(dir, "", "--export-assets out");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t sounds = 0, pictures = 0;
    for (const auto& e : fs::recursive_directory_iterator(HB_GENERATED_ASSETS)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), HB_GENERATED_ASSETS);
        const fs::path out = dir / "out" / rel;
        ASSERT_TRUE(fs::exists(out)) << rel;
        if (rel.extension() == ".wav") {
            EXPECT_TRUE(bytesOf(out) == bytesOf(e.path())) << rel;
            ++sounds;
        } else if (rel.extension() == ".png") {
            std::string why;
            const auto made = assets::decodePng(bytesOf(e.path()), why);
            const auto back = assets::decodePng(bytesOf(out), why);
            ASSERT_TRUE(made && back) << rel << ": " << why;
            EXPECT_EQ(back->width, made->width) << rel;
            EXPECT_EQ(back->height, made->height) << rel;
            EXPECT_TRUE(back->rgb == made->rgb) << rel;
            ++pictures;
        }
    }
    EXPECT_EQ(sounds, 8u);
    EXPECT_EQ(pictures, 53u);
}

}  // namespace
}  // namespace hb::test
