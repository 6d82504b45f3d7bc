// The form: its components, the game state, and the game's methods. The
// methods are defined across the files of rules/, one file for each group
// of rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "assets/AssetStore.h"
#include "components/Components.h"
#include "components/DrawLog.h"
#include "components/Font.h"
#include "components/ImageList.h"
#include "components/Input.h"
#include "components/Sound.h"
#include "components/Surface.h"
#include "state/Estado.h"
#include "state/GameEvent.h"
#include "state/Random.h"

namespace hb {

// Hears the events as they happen: in the middle of a tick, or of a key's
// handling, with the game state as the rule left it.
class IGameEvents {
public:
    virtual ~IGameEvents() = default;
    virtual void happened(GameEvent event, const TJogo& g) = 0;
};

// Everything the form is given by the program around it.
struct TPlatform {
    components::TApplication* application = nullptr;
    components::IPresenter* presenter = nullptr;
    components::IInputDevice* input = nullptr;
    components::IAudioDevice* audio = nullptr;
    const AssetSet* assets = nullptr;
    const components::FontFace* font = nullptr;
    components::TickLog* log = nullptr;               // null: nothing recorded
    std::function<uint32_t()> randomizeSeed;        // the seed Randomize takes
    std::function<bool(const char*)> fileSearch;    // a regular file of that name in the current directory
    std::function<void(const char*)> showError;     // the application's error box for a failed creation step
    IGameEvents* events = nullptr;                   // null: nobody listens
    // The rules alone (a verification): the components draw, write and
    // play nothing, and the pictures keep only their sizes.
    bool quiet = false;
};

class TForm1 {
public:
    explicit TForm1(const TPlatform& platform);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Components, in the order of declaration.
    components::TDXDraw DXDraw1;
    components::TDXTimer DXTimer1;
    components::TDXInput DXInput1;
    components::TDXImageList DXImageListCenario{assets::listEntry(assets::ListId::Cenario)};
    components::TDXImageList DXImageListBorvale{assets::listEntry(assets::ListId::Borvale)};
    components::TDXImageList DXImageListIcones{assets::listEntry(assets::ListId::Icones)};
    components::TDXImageList DXImageListInimigos{assets::listEntry(assets::ListId::Inimigos)};
    components::TDXSound DXSound1;
    components::TDXWaveList DXWaveList1{DXSound1};

    // The game state and the random generator behind every Random.
    TJogo g;
    TRandom rng;

    // Drawing primitives (render/Primitives.cpp).
    void barra(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor cor);
    void texto(int32_t x, int32_t y, std::string_view frase, char alinhamento, uint8_t tamanho, TColor cor);
    // Scenery and scoreboard (render/Scenery.cpp).
    void desenhacenario();
    void desenhaplacar();
    // The character (playfield/Player.cpp).
    void desenhaborvale();
    void mover(int32_t dx, int32_t dy);
    void controlarjogador();
    // Traffic and walkers (playfield/Traffic.cpp).
    void criainimigo(int32_t x, int32_t y, uint8_t tipo);
    void desenhainimigo(uint8_t camada);
    void gerartrafego();
    // Items (shell/NewGame.cpp and playfield/Collectibles.cpp).
    void criaefeito(int32_t x, int32_t y, uint8_t tipo);
    void desenhaefeito();
    // Hits (playfield/Collisions.cpp) and pickups (playfield/Collectibles.cpp).
    void colisao();
    void pegaritem();
    // A new game (shell/NewGame.cpp).
    void iniciarjogo();
    // Start-up and keys (shell/Startup.cpp).
    void FormCreate();
    void FormKeyDown(uint16_t& Key);
    // The frame loop and its screens (shell/FrameLoop.cpp).
    void DXTimer1Timer();
    void desenhatitulo();
    void fimdejogo();
    // Phases, score, lives and time (playfield/Phases.cpp).
    void vidaextra();
    void abrirfase();
    void contarbonus();
    void avancarfase();

    // The game screen's steps in their order; each tests its own condition.
    void passociclo();
    void passotelajogo();

    void Randomize();
    uint32_t Random(uint32_t n) { return rng.Random(n); }

    components::TApplication& Application;

private:
    void report(GameEvent event) {
        if (platform_.events != nullptr) platform_.events->happened(event, g);
    }

    TPlatform platform_;
    // The end of the game in play has been reported: "FIM DO JOGO" shows
    // on every tick until Z, but the game ends once.
    bool fimrelatado_ = false;
};

// Procedures over the game state alone.
// The character walking at the start, facing up, with a full time bar.
void colocarnoinicio(TJogo& g);
void reiniciarjogador(TJogo& g);
void contaresperainimigo(TJogo& g);
void contartempo(TJogo& g);
bool sobrepoe(int32_t ox, int32_t oy, const TCaixa& o, double px, double py, const TCaixa& p);

// Round to the nearest whole number, halves to the even neighbour, as a
// 32-bit integer. Values beyond the 32-bit range (reached only after days of
// a thrown character flying on) are held at its ends instead of being
// undefined.
int32_t Round(double v);

// The key codes the form answers.
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_P = 80;
constexpr uint16_t VK_F1 = 112;

}  // namespace hb
