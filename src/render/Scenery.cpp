/*
 * Empty bodies: scenery and score panel leave the surface untouched.
 */
#include "HighwayBorvale.h"

namespace hb {

void TForm1::desenhacenario() {}
void TForm1::desenhaplacar() {}

}  // namespace hb
