#pragma once

namespace velmoria {

// Left, top, width and height in whole pixels of the surface drawn on.
struct Retangulo {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    int direita() const { return x + w; }
    int baixo() const { return y + h; }
    int centro_y() const { return y + h / 2; }

    bool operator==(const Retangulo&) const = default;
};

// Floor division, for placements that must round toward minus infinity.
constexpr int dividir_piso(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A w x h rectangle whose top edge is at y, horizontally centred on cx.
constexpr Retangulo por_topo_centro(int w, int h, int cx, int y)
{
    return { cx - dividir_piso(w, 2), y, w, h };
}

// A w x h rectangle whose bottom edge is at y, horizontally centred on cx.
constexpr Retangulo por_base_centro(int w, int h, int cx, int y)
{
    return { cx - dividir_piso(w, 2), y - h, w, h };
}

}
