// The application icon: Borvale in front of the road, a car coming at him
// and a valuable on the far sidewalk, on a rounded plaque with a bold ink
// border. Painted at each size of its own (not scaled from one picture), so
// the outlines stay one crisp pixel wide and the small sizes stay readable.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hb::assetgen {

// Top row first, four bytes per pixel: R, G, B, A (straight alpha).
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The square sizes, in pixels, the icon is painted at: those the desktop
// icon is installed at (32 to 256) and, in the Windows program's icon,
// the small ones Windows shows in lists, title bars and the taskbar.
inline constexpr std::array<int, 7> kAppIconSizes{16, 24, 32, 48, 64, 128, 256};

// Paints the icon at size x size pixels (16 to 1024). Transparent outside
// the plaque, opaque inside it; the same bytes on every run.
RgbaImage paintAppIcon(int size);

// A 32-bit truecolour-with-alpha PNG of the image.
std::vector<uint8_t> encodeRgbaPng(const RgbaImage& image);

// Writes OUTDIR/<size>.png for every size of kAppIconSizes, creating OUTDIR
// if needed. On failure returns false with the reason in `error`.
bool writeAppIcons(const std::string& outDir, std::string& error);

}  // namespace hb::assetgen
