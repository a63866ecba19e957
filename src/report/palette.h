/*
 * Fixed colours for the report, each packed into one integer with red in the highest of three
 * bytes. FormatCache::get hands such values to libxlsxwriter unconverted, so a new entry must keep
 * that byte order.
 */
#pragma once

#include <cstdint>

namespace orvex::report {

// A six-digit RGB colour, 0xRRGGBB.
using Color = std::uint32_t;

inline constexpr Color C_BG_PAGE = 0x0D0D0D;
inline constexpr Color C_BG_CARD = 0x141414;
inline constexpr Color C_BG_HEADER = 0x1A1400;
inline constexpr Color C_BG_ROW_A = 0x0F0F0F;
inline constexpr Color C_BG_ROW_B = 0x171717;
inline constexpr Color C_BG_WIN = 0x0D2318;
inline constexpr Color C_BG_LOSS = 0x1F0A0A;
inline constexpr Color C_BG_FALLBK = 0x1A1000;
inline constexpr Color C_BG_AMBI = 0x0A0F1F;
inline constexpr Color C_BG_BE = 0x17101A;
inline constexpr Color C_BG_COL_HDR = 0x0A0A0A;
// Splits into red 0xC8 = 200, green 0xA8 = 168 and blue 0x4B = 75.
inline constexpr Color C_GOLD = 0xC8A84B;
inline constexpr Color C_GOLD_DIM = 0x7A6022;
inline constexpr Color C_WHITE = 0xE8E8E8;
inline constexpr Color C_DIM = 0x4A4A4A;
inline constexpr Color C_WIN = 0x27AE60;
inline constexpr Color C_LOSS = 0xC0392B;
inline constexpr Color C_FALLBK = 0xE67E22;
inline constexpr Color C_AMBI = 0x5B8CDB;
inline constexpr Color C_BE = 0xB48EAD;

} // namespace orvex::report
