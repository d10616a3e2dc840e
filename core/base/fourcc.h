#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The 32-bit code whose bytes in memory spell `code`.
constexpr uint32_t ovFourCC(const char (&code)[5]) {
  return uint32_t{uint8_t(code[0])} | uint32_t{uint8_t(code[1])} << 8 | uint32_t{uint8_t(code[2])} << 16 |
         uint32_t{uint8_t(code[3])} << 24;
}

/// The code that the first four characters of `text` spell; missing ones are 0.
constexpr uint32_t ovFourCCFromText(std::string_view text) {
  uint32_t code = 0;
  for (size_t i = 0; i < 4 && i < text.size(); ++i) code |= uint32_t{uint8_t(text[i])} << 8 * i;
  return code;
}

/// The characters of a code, up to the first that is 0.
inline std::string ovFourCCText(uint32_t code) {
  std::string text;
  for (; code & 0xFF; code >>= 8) text += char(code & 0xFF);
  return text;
}

// The pixel formats of frames.

inline constexpr uint32_t OV_FCC_YUYV = ovFourCC("YUYV");  ///< Packed 4:2:2.
inline constexpr uint32_t OV_FCC_YUY2 = ovFourCC("YUY2");  ///< Another name for YUYV.
inline constexpr uint32_t OV_FCC_UYVY = ovFourCC("UYVY");  ///< Packed 4:2:2.
inline constexpr uint32_t OV_FCC_Y216 = ovFourCC("Y216");  ///< Packed 4:2:2, 16 bits.
inline constexpr uint32_t OV_FCC_V210 = ovFourCC("v210");  ///< Packed 4:2:2, 10 bits.
inline constexpr uint32_t OV_FCC_I420 = ovFourCC("I420");  ///< Planar 4:2:0.
inline constexpr uint32_t OV_FCC_YV12 = ovFourCC("YV12");  ///< Planar 4:2:0, V before U.
inline constexpr uint32_t OV_FCC_I422 = ovFourCC("I422");  ///< Planar 4:2:2.
inline constexpr uint32_t OV_FCC_W016 = ovFourCC("W016");  ///< Planar 4:2:0, 16 bits, V before U.
inline constexpr uint32_t OV_FCC_BGR3 = ovFourCC("BGR3");
inline constexpr uint32_t OV_FCC_BGR4 = ovFourCC("BGR4");
inline constexpr uint32_t OV_FCC_BGRA = ovFourCC("BGRA");
inline constexpr uint32_t OV_FCC_ARGB = ovFourCC("ARGB");
inline constexpr uint32_t OV_FCC_R32C = ovFourCC("R32C");
inline constexpr uint32_t OV_FCC_R565 = ovFourCC("R565");
inline constexpr uint32_t OV_FCC_R555 = ovFourCC("R555");
inline constexpr uint32_t OV_FCC_B64A = ovFourCC("b64a");    ///< B, G, R and A, 16 bits each.
inline constexpr uint32_t OV_FCC_GRAY = ovFourCC("GRAY");    ///< Luma only.
inline constexpr uint32_t OV_FCC_XYZ = ovFourCC("XYZ\x0C");  ///< Digital-cinema X'Y'Z', 12-bit codes in 16 bits.
