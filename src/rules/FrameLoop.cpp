/*
 * Runs one tick of the game per timer call: the screen named by g.tela is stepped and drawn, then
 * the surface is flipped. The title and the end of the game switch g.tela on a fresh button press,
 * judged against the state saved in g.botaoanterior on the tick before.
 */
#include "form/HighwayBorvale.h"

namespace hb {

using components::isButton1;

void TForm1::DXTimer1Timer() {
    DXDraw1.Surface.Canvas.Release();
    if (g.tela == kTelaTitulo) desenhatitulo();
    // Tested after the title has run, so a game started there takes its first step in the same
    // tick.
    if (g.tela == kTelaJogo) passotelajogo();
    // Saved after both screens have compared against it; earlier, no press would ever look new.
    g.botaoanterior = DXInput1.States.contains(isButton1);
    DXDraw1.Surface.Canvas.Release();
    DXDraw1.Flip();
}

void TForm1::desenhatitulo() {
    barra(0, 0, 800, 600, RGB(0, 0, 0));
    if (g.ciclo == 0) {
        // Each colour's components are drawn blue first, then green, then red.
        for (TColor* cor : {&g.cor1, &g.cor2, &g.cor3}) {
            // Separate statements fix the order of the random draws; as arguments of one call
            // their order would be unspecified.
            const auto b = static_cast<uint8_t>(Random(200) + 50);
            const auto gr = static_cast<uint8_t>(Random(200) + 50);
            const auto r = static_cast<uint8_t>(Random(200) + 50);
            *cor = RGB(r, gr, b);
        }
    }
    texto(400, 50, "HIGHWAY", 'c', 75, g.cor1);
    texto(400, 150, "CROSSING", 'c', 75, g.cor2);
    texto(400, 250, "BORVALE", 'c', 75, g.cor3);
    DXImageListInimigos.Items[0].Draw(DXDraw1.Surface, 220, 380, 0);
    DXImageListIcones.Items[4].Draw(DXDraw1.Surface, 240, 430, 0);
    DXImageListIcones.Items[4].Draw(DXDraw1.Surface, 338, 430, 0);
    DXImageListBorvale.Items[5].Draw(DXDraw1.Surface, 450, 340, 0);
    texto(400, 480, "UM JOGO DO ESTÚDIO BORVALE - 2026", 'c', 15, RGB(255, 255, 255));
    texto(400, 550, "APERTE Z PARA COMEÇAR", 'c', 15, RGB(255, 255, 255));
    g.ciclo = static_cast<uint8_t>(g.ciclo + 1);
    if (g.ciclo > 5) g.ciclo = 0;
    DXInput1.Update();
    if (DXInput1.States.contains(isButton1) && !g.botaoanterior) iniciarjogo();
}

void TForm1::passociclo() {
    if (!g.congelado) g.ciclo = static_cast<uint8_t>(g.ciclo + 1);
    if (g.ciclo >= g.ciclomax) g.ciclo = 0;
}

void TForm1::passotelajogo() {
    passociclo();
    vidaextra();
    abrirfase();
    // Must come before avancarfase, which waits until the tally has cleared g.bonus.
    contarbonus();
    avancarfase();
    desenhacenario();
    gerartrafego();
    contaresperainimigo(g);
    desenhaefeito();
    desenhainimigo(1);
    desenhaborvale();
    desenhainimigo(2);
    desenhaplacar();
    controlarjogador();
    // A hit changes g.estado, so pegaritem then takes nothing in this tick.
    colisao();
    pegaritem();
    contartempo(g);
    fimdejogo();
}

void TForm1::fimdejogo() {
    if (!(g.contador > 200 && g.vidas == 0)) return;
    g.cor1 = RGB(255, 50, 50);
    if (g.ciclo % 2 == 0) g.cor1 = RGB(255, 150, 150);
    texto(400, 250, "FIM DO JOGO", 'c', 80, g.cor1);
    // desenhaborvale adds one each tick, so the count goes 200, 201, 200 and the message stays up
    // without the byte wrapping.
    g.contador = 200;
    if (!fimrelatado_) {
        fimrelatado_ = true;
        report(GameEvent::GameEnded);
    }
    DXInput1.Update();
    if (DXInput1.States.contains(isButton1) && !g.botaoanterior) g.tela = kTelaTitulo;
}

}  // namespace hb
