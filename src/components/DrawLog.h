// What one tick did at the platform's edge: every drawing operation in the
// order made and every sound started. The trace writer reads it after each
// tick. Storage is reserved up front so that recording never allocates
// during a tick.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "components/Color.h"

namespace hb::components {

enum class DrawKind : uint8_t { Barra, Texto, Draw, DrawRotate };

struct DrawOp {
    DrawKind kind = DrawKind::Barra;
    uint8_t list = 0;     // Draw, DrawRotate: index of the image list
    char alinhamento = 0; // Texto
    uint8_t tamanho = 0;  // Texto
    int32_t index = 0;    // Draw, DrawRotate: image index
    // Barra: x1 y1 x2 y2; Texto: x y; Draw: x y;
    // DrawRotate: x y width height angle (in a[4])
    std::array<int32_t, 5> a{};
    TColor cor = 0;       // Barra, Texto
    double centerx = 0.0, centery = 0.0;
    static constexpr size_t kMaxText = 63;
    uint8_t textLength = 0;
    std::array<char, kMaxText + 1> text{};  // Texto: UTF-8, cut at kMaxText bytes
    std::string_view frase() const { return {text.data(), textLength}; }
};

class TickLog {
public:
    TickLog() {
        ops_.reserve(kReserveOps);
        sounds_.reserve(kReserveSounds);
    }
    void clear() {
        ops_.clear();
        sounds_.clear();
    }
    void barra(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor cor);
    void texto(int32_t x, int32_t y, std::string_view frase, char alinhamento, uint8_t tamanho, TColor cor);
    void draw(uint8_t list, int32_t index, int32_t x, int32_t y);
    void drawRotate(uint8_t list, int32_t index, int32_t x, int32_t y, int32_t width, int32_t height,
                    double centerx, double centery, int32_t angle);
    void sound(int32_t index);

    const std::vector<DrawOp>& ops() const { return ops_; }
    const std::vector<int32_t>& sounds() const { return sounds_; }

private:
    static constexpr size_t kReserveOps = 4096;
    static constexpr size_t kReserveSounds = 256;
    std::vector<DrawOp> ops_;
    std::vector<int32_t> sounds_;
};

}  // namespace hb::components
