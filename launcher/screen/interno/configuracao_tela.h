#pragma once

#include <cstdint>

namespace velmoria {

// An 8-bit colour; a is the alpha (255 opaque).
struct Cor {
    std::uint8_t r, g, b;
    std::uint8_t a = 255;
};

inline constexpr int LARG = 900;
inline constexpr int ALT = 600;
inline constexpr int FPS = 60;

inline constexpr Cor C_FUNDO { 18, 14, 16 };
inline constexpr Cor C_TEXTO { 248, 250, 253 };
inline constexpr Cor C_ERRO { 236, 122, 108 };
inline constexpr Cor C_BARRA_BG { 14, 26, 38, 210 };
inline constexpr Cor C_BARRA_BORDA { 90, 130, 160 };
inline constexpr Cor C_BARRA_FILL { 130, 200, 236 };

// Fixed by the frame: the credit lines' colour and the height of the bottom shade.
inline constexpr Cor C_CREDITO { 232, 236, 240 };
inline constexpr int ALTURA_GRADIENTE = 240;
inline constexpr int LADO_LOGO = 44;

}
