/*
 * Empty bodies: drawing, moving and resetting the character change nothing.
 */
#include "HighwayBorvale.h"

namespace hb {

void TForm1::desenhaborvale() {}
void TForm1::mover(int32_t, int32_t) {}
void TForm1::controlarjogador() {}
void reiniciarjogador(TJogo&) {}

}  // namespace hb
