#include <stdexcept>

#include "form/HighwayBorvale.h"

namespace hb {

namespace {

void loadList(components::TDXImageList& list, const std::vector<assets::RgbImage>& images) {
    list.Items.items().clear();
    for (const assets::RgbImage& img : images) list.add(img.width, img.height, img.rgb);
}

}  // namespace

TForm1::TForm1(const TPlatform& platform) : Application(*platform.application), platform_(platform) {
    // The components come into being with their settings and pictures
    // before the creation handler runs.
    DXDraw1.setPresenter(platform_.presenter);
    DXDraw1.Surface.Canvas.SetFontFace(platform_.font);
    DXInput1.setDevice(platform_.input);
    DXSound1.setDevice(platform_.audio);
    if (platform_.quiet) {
        DXDraw1.Surface.setQuiet(true);
        for (components::TDXImageList* list : {&DXImageListCenario, &DXImageListBorvale, &DXImageListIcones, &DXImageListInimigos})
            list->setQuiet(true);
        DXWaveList1.setQuiet(true);
    }
    if (platform_.assets != nullptr) {
        for (components::TDXImageList* list : {&DXImageListCenario, &DXImageListBorvale, &DXImageListIcones, &DXImageListInimigos})
            loadList(*list, platform_.assets->images[list->listId()]);
        DXSound1.setWaves(&platform_.assets->waves);
        DXWaveList1.setCount(static_cast<int>(platform_.assets->waves.size()));
    }
    for (components::TDXImageList* list : {&DXImageListCenario, &DXImageListBorvale, &DXImageListIcones, &DXImageListInimigos})
        list->setLog(platform_.log);
    DXWaveList1.setLog(platform_.log);
}

void TForm1::Randomize() { rng.RandSeed = platform_.randomizeSeed ? platform_.randomizeSeed() : 0u; }

void TForm1::FormCreate() {
    Randomize();
    g.trapaca = false;
    if (platform_.fileSearch && platform_.fileSearch("Cheat.dat")) g.trapaca = true;
    g.tela = kTelaTitulo;
    g.ciclomax = 40;
    zerardadosjogo(g);
    // The window is 800 x 600 and the surface fills it: our surface is made
    // at that size and needs no resizing. What can still fail is the sound
    // device; its error goes to the application's error box and start-up
    // goes on without sound.
    try {
        DXSound1.Initialize();
    } catch (const std::exception& e) {
        if (platform_.showError) platform_.showError(e.what());
    }
}

void TForm1::FormKeyDown(uint16_t& Key) {
    if (Key == VK_ESCAPE) Application.Terminate();
    if (Key == VK_P) DXTimer1.Enabled = !DXTimer1.Enabled;
    if (g.trapaca && Key == VK_F1) {
        if (g.vidas < 255) {
            g.vidas = static_cast<uint8_t>(g.vidas + 1);
            report(GameEvent::CheatLife);
        }
    }
}

}  // namespace hb
