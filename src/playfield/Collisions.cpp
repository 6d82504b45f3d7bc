/*
 * Answers every overlap test with false; colisao changes no state.
 */
#include "HighwayBorvale.h"

namespace hb {

bool sobrepoe(int32_t, int32_t, const TCaixa&, double, double, const TCaixa&) { return false; }
void TForm1::colisao() {}

}  // namespace hb
