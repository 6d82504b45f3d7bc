/*
 * Appends each drawing call to one list as a self-contained record and each sound index to
 * another, so order is kept within each list but not between the two.
 */
#include "components/DrawLog.h"

#include <algorithm>
#include <cstring>

namespace hb::components {

void TickLog::barra(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor cor) {
    DrawOp op;
    op.kind = DrawKind::Barra;
    op.a = {x1, y1, x2, y2, 0};
    op.cor = cor;
    ops_.push_back(op);
}

void TickLog::texto(int32_t x, int32_t y, std::string_view frase, char alinhamento, uint8_t tamanho, TColor cor) {
    DrawOp op;
    op.kind = DrawKind::Texto;
    op.a = {x, y, 0, 0, 0};
    op.alinhamento = alinhamento;
    op.tamanho = tamanho;
    op.cor = cor;
    // The bytes are copied, so frase need not outlive the call. A 70-byte phrase keeps its first
    // 63, which fits textLength and leaves the zero-filled array ending in a zero byte.
    const size_t n = std::min(frase.size(), DrawOp::kMaxText);
    std::memcpy(op.text.data(), frase.data(), n);
    op.textLength = static_cast<uint8_t>(n);
    ops_.push_back(op);
}

void TickLog::draw(uint8_t list, int32_t index, int32_t x, int32_t y) {
    DrawOp op;
    op.kind = DrawKind::Draw;
    op.list = list;
    op.index = index;
    op.a = {x, y, 0, 0, 0};
    ops_.push_back(op);
}

void TickLog::drawRotate(uint8_t list, int32_t index, int32_t x, int32_t y, int32_t width, int32_t height,
                         double centerx, double centery, int32_t angle) {
    DrawOp op;
    op.kind = DrawKind::DrawRotate;
    op.list = list;
    op.index = index;
    // The angle takes the fifth slot, which the other kinds leave at 0.
    op.a = {x, y, width, height, angle};
    op.centerx = centerx;
    op.centery = centery;
    ops_.push_back(op);
}

void TickLog::sound(int32_t index) { sounds_.push_back(index); }

}  // namespace hb::components
