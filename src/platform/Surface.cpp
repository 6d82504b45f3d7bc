// Placeholder: replaced by the real canvas.
#include "platform/Surface.h"

namespace hb::platform {

void TCanvas::FillRect(const TRect&) { held_ = true; }
void TCanvas::TextOut(int32_t, int32_t, std::string_view) { held_ = true; }
int32_t TCanvas::TextWidth(std::string_view) { held_ = true; return 0; }

}  // namespace hb::platform
