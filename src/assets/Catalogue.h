// The catalogue of the game's pictures and sounds: the four image lists and
// the wave list, with every item's index, name, exact size or sample format.
// The game addresses images and sounds by list and index only; the sizes
// enter drawing positions, so they are fixed here once for the game, the
// asset generator and the loaders.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace hb::assets {

struct ImageSlot {
    std::string_view name;
    int width;
    int height;
};

enum class ListId : uint8_t { Cenario = 0, Borvale = 1, Icones = 2, Inimigos = 3 };
constexpr int kNumLists = 4;

struct ListEntry {
    ListId id;
    std::string_view name;  // "Cenario", "Borvale", "Icones", "Inimigos"
    bool transparent;       // colour key pure white
    std::span<const ImageSlot> images;
};

struct WaveSlot {
    std::string_view name;
    int bitsPerSample;  // 8 (unsigned) or 16 (signed)
    int sampleRate;
    int samples;        // mono
};

inline constexpr std::array<ImageSlot, 3> kCenario{{
    {"Cenario-01", 100, 100},
    {"Cenario-02", 100, 47},
    {"Cenario-03", 100, 100},
}};

inline constexpr std::array<ImageSlot, 15> kBorvale{{
    {"Borvale-01", 33, 109},
    {"Borvale-02", 33, 109},
    {"Borvale-03", 33, 109},
    {"Borvale-04", 33, 106},
    {"Borvale-05", 42, 107},
    {"Borvale-06", 62, 108},
    {"Borvale-07", 33, 106},
    {"Borvale-08", 42, 107},
    {"Borvale-09", 62, 108},
    {"Borvale-10", 32, 111},
    {"Borvale-11", 37, 110},
    {"Borvale-12", 37, 111},
    {"Seu Borvale-13", 76, 117},
    {"Seu Borvale-14", 58, 86},
    {"Seu Borvale-15", 58, 86},
}};

inline constexpr std::array<ImageSlot, 11> kIcones{{
    {"Sombra", 40, 14},
    {"Vida-01", 44, 110},
    {"Vida-02", 58, 111},
    {"Vida-03", 45, 109},
    {"Pneu1", 21, 14},
    {"Pneu2", 21, 14},
    {"Dinheiro", 46, 29},
    {"Maleta", 49, 45},
    {"Barra de ouro", 38, 20},
    {"Rubi", 21, 21},
    {"Dolares", 30, 14},
}};

inline constexpr std::array<ImageSlot, 24> kInimigos{{
    {"Inimigo-01-Carro", 159, 69},
    {"Inimigo-02-Carro", 151, 69},
    {"Inimigo-03-Carro", 158, 75},
    {"Inimigo-04-Carro", 159, 69},
    {"Inimigo-05-Carro", 151, 69},
    {"Inimigo-06-Carro", 160, 75},
    {"Dona Quelvina-01", 58, 115},
    {"Dona Quelvina-02", 51, 122},
    {"Dona Quelvina-03", 58, 115},
    {"Dona Quelvina-04", 58, 115},
    {"Dona Quelvina-05", 51, 122},
    {"Dona Quelvina-06", 58, 115},
    {"Sr Gurdelo-01", 59, 108},
    {"Sr Gurdelo-02", 35, 110},
    {"Sr Gurdelo-03", 46, 110},
    {"Sr Gurdelo-04", 59, 108},
    {"Sr Gurdelo-05", 35, 110},
    {"Sr Gurdelo-06", 46, 110},
    {"Cachorro-01", 70, 33},
    {"Cachorro-02", 66, 31},
    {"Cachorro-03", 70, 37},
    {"Cachorro-04", 70, 33},
    {"Cachorro-05", 66, 31},
    {"Cachorro-06", 70, 37},
}};

inline constexpr std::array<ListEntry, kNumLists> kLists{{
    {ListId::Cenario, "Cenario", false, kCenario},
    {ListId::Borvale, "Borvale", true, kBorvale},
    {ListId::Icones, "Icones", true, kIcones},
    {ListId::Inimigos, "Inimigos", true, kInimigos},
}};

inline constexpr std::array<WaveSlot, 8> kWaves{{
    {"Buzina1", 8, 22050, 20616},
    {"Buzina2", 8, 22050, 10044},
    {"Batida", 8, 22050, 12899},
    {"Grito-01", 8, 22050, 8394},
    {"Grito-02", 8, 22050, 14241},
    {"Ouro", 8, 22050, 11738},
    {"Contagem", 16, 44100, 3661},
    {"Introducao", 8, 22050, 132722},
}};

// The waves by name, as the game plays them: DXWaveList1.Items[kOuro].
inline constexpr int kBuzina1 = 0;    // the two horns, one of them at random
inline constexpr int kBuzina2 = 1;
inline constexpr int kBatida = 2;     // a vehicle's crash
inline constexpr int kGrito01 = 3;    // the two screams
inline constexpr int kGrito02 = 4;
inline constexpr int kOuro = 5;       // an item taken, an extra life
inline constexpr int kContagem = 6;   // the tally's tick
inline constexpr int kIntroducao = 7; // a phase opens
static_assert(kWaves[kBuzina1].name == "Buzina1" && kWaves[kBuzina2].name == "Buzina2" && kBuzina2 == kBuzina1 + 1);
static_assert(kWaves[kBatida].name == "Batida");
static_assert(kWaves[kGrito01].name == "Grito-01" && kWaves[kGrito02].name == "Grito-02");
static_assert(kWaves[kOuro].name == "Ouro" && kWaves[kContagem].name == "Contagem");
static_assert(kWaves[kIntroducao].name == "Introducao");

// The colour key of the transparent lists: pure white.
inline constexpr uint8_t kKeyR = 255, kKeyG = 255, kKeyB = 255;

constexpr const ListEntry& listEntry(ListId id) { return kLists[static_cast<int>(id)]; }

}  // namespace hb::assets
