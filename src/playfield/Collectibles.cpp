/*
 * Gives TForm1's two item methods empty bodies: calling them changes nothing.
 */
#include "HighwayBorvale.h"

namespace hb {

void TForm1::desenhaefeito() {}
void TForm1::pegaritem() {}

}  // namespace hb
