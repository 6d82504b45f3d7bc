/*
 * Gives the phase, bonus and time rules bodies that do nothing.
 */
#include "HighwayBorvale.h"

namespace hb {

void TForm1::vidaextra() {}
void TForm1::abrirfase() {}
void TForm1::contarbonus() {}
void TForm1::avancarfase() {}
void contartempo(TJogo&) {}

}  // namespace hb
