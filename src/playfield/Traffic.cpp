/*
 * Empty bodies: no vehicle or walker is made or drawn.
 */
#include "HighwayBorvale.h"

namespace hb {

void TForm1::criainimigo(int32_t, int32_t, uint8_t) {}
void TForm1::desenhainimigo(uint8_t) {}
void TForm1::gerartrafego() {}
void contaresperainimigo(TJogo&) {}

}  // namespace hb
