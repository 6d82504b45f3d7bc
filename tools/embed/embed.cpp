// Writes a C++ source that holds files as byte arrays, so that the game's
// pictures, sounds and font are part of the executable.
//
//   embed OUT.cpp ROOT [EXTRA_NAME=EXTRA_FILE ...]
//
// Every regular file under ROOT is embedded under its path relative to
// ROOT (with '/' separators, sorted, so the output never depends on the
// order the file system lists them in); each EXTRA is embedded under its
// given name. A PNG picture is embedded as its pixels with its size, so
// that the game starts without decoding it: as its palette and an index a
// pixel when it has at most 256 colours, else as rows of R, G, B. A WAV
// file of 8-bit mono samples is embedded with each sample as its
// difference from the one before. A picture that is an earlier one
// turned left to right is embedded as that one's bytes, marked mirrored.
// All of it is undone as the game loads them;
// they make the built-in files compress to less in the web page's
// download. Every other file is embedded as it is.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/AssetFiles.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    std::vector<unsigned char> bytes;
    int width = 0;  // a picture's size, its bytes being its pixels
    int height = 0;
    const char* packing = "AsIs";  // as hb::embedded::Packing names it
    std::vector<unsigned char> rgb;  // a picture's pixels, to find its mirror image
    size_t mirrorOf = SIZE_MAX;      // the entry whose picture this one is, turned left to right
};

// The picture's pixels turned left to right.
std::vector<unsigned char> mirrored(const std::vector<unsigned char>& rgb, int width, int height) {
    std::vector<unsigned char> out(rgb.size());
    const size_t w = static_cast<size_t>(width);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        for (size_t x = 0; x < w; ++x)
            for (size_t c = 0; c < 3; ++c) out[(y * w + x) * 3 + c] = rgb[(y * w + (w - 1 - x)) * 3 + c];
    return out;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool readAll(const fs::path& p, std::vector<unsigned char>& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: embed OUT.cpp ROOT [NAME=FILE ...]\n");
        return 2;
    }
    std::vector<Entry> entries;
    const fs::path root = argv[2];
    std::error_code ec;
    if (fs::is_directory(root, ec)) {
        for (const auto& de : fs::recursive_directory_iterator(root)) {
            if (!de.is_regular_file()) continue;
            Entry e;
            e.name = fs::relative(de.path(), root).generic_string();
            if (!readAll(de.path(), e.bytes)) {
                std::fprintf(stderr, "embed: cannot read %s\n", de.path().c_str());
                return 1;
            }
            if (endsWith(e.name, ".png")) {
                std::string why;
                auto img = hb::assets::decodePng(e.bytes, why);
                if (!img) {
                    std::fprintf(stderr, "embed: %s: %s\n", de.path().c_str(), why.c_str());
                    return 1;
                }
                e.width = img->width;
                e.height = img->height;
                e.rgb = img->rgb;
                if (auto packed = hb::assets::packPalette(img->rgb)) {
                    e.bytes = std::move(*packed);
                    e.packing = "Palette";
                } else {
                    e.bytes = std::move(img->rgb);
                    e.packing = "Pixels";
                }
            } else if (endsWith(e.name, ".wav") && hb::assets::deltaWave(e.bytes)) {
                e.packing = "Delta";
            }
            entries.push_back(std::move(e));
        }
    }
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "embed: expected NAME=FILE, got %s\n", argv[i]);
            return 2;
        }
        Entry e;
        e.name = arg.substr(0, eq);
        if (!readAll(arg.substr(eq + 1), e.bytes)) {
            std::fprintf(stderr, "embed: cannot read %s\n", arg.substr(eq + 1).c_str());
            return 1;
        }
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // A picture that is an earlier one turned left to right (a walker going
    // the other way) is built in as that one's bytes, read mirrored.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].width == 0) continue;
        const std::vector<unsigned char> turned = mirrored(entries[i].rgb, entries[i].width, entries[i].height);
        for (size_t j = 0; j < i; ++j) {
            const Entry& o = entries[j];
            if (o.mirrorOf == SIZE_MAX && o.width == entries[i].width && o.height == entries[i].height && o.rgb == turned) {
                entries[i].mirrorOf = j;
                break;
            }
        }
    }

    const std::string tmp = std::string(argv[1]) + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "embed: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by tools/embed. Do not edit.\n#include \"assets/Embedded.h\"\n\nnamespace hb::embedded {\nnamespace {\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].mirrorOf != SIZE_MAX) continue;
        std::fprintf(out, "const unsigned char kData%zu[] = {", i);
        const auto& b = entries[i].bytes;
        for (size_t j = 0; j < b.size(); ++j) std::fprintf(out, "%s%u,", j % 24 == 0 ? "\n" : "", b[j]);
        std::fprintf(out, "0};\n");
    }
    std::fprintf(out, "}  // namespace\n\nconst File kFiles[] = {\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string escaped;
        for (char c : entries[i].name) {
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c;
        }
        const bool mirror = entries[i].mirrorOf != SIZE_MAX;
        const size_t held = mirror ? entries[i].mirrorOf : i;
        std::fprintf(out, "    {\"%s\", kData%zu, %zu, %d, %d, Packing::%s, %s},\n", escaped.c_str(), held, entries[held].bytes.size(),
                     entries[i].width, entries[i].height, entries[held].packing, mirror ? "true" : "false");
    }
    if (entries.empty()) std::fprintf(out, "    {\"\", nullptr, 0, 0, 0, Packing::AsIs, false},\n");
    std::fprintf(out, "};\nconst size_t kFileCount = %zu;\n\n}  // namespace hb::embedded\n", entries.size());
    const bool ok = std::fclose(out) == 0;
    if (!ok) return 1;
    fs::rename(tmp, argv[1]);
    return 0;
}
