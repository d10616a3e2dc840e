#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_vector.h"

// Text encodings. Any other number names a code page.

inline constexpr int OV_ENCODING_ASCII = 0;  ///< Each byte is one code point.
inline constexpr int OV_ENCODING_UTF8 = 1;
inline constexpr int OV_ENCODING_UTF16 = 2;
inline constexpr int OV_ENCODING_UTF32 = 3;

/// What stands for a character that cannot be decoded.
inline constexpr char32_t OV_REPLACEMENT_CHARACTER = 0xFFFD;

/// Conversions between narrow text (UTF-8), UTF-16, UTF-32 and code pages.
///
/// The array forms read up to a terminating zero and write one. A byte that cannot be decoded gives U+FFFD; an unpaired
/// surrogate is passed on as it is. The `Any` forms may be given one value as both input and output.
class OV_API OvText {
 public:
  /// `out` needs room for one code point per byte, plus one.
  static void utf8ToUtf32(const char* in, char32_t* out);
  /// `out` needs room for four bytes per code point, plus one.
  static void utf32ToUtf8(const char32_t* in, char* out);
  /// `out` needs room for one code point per unit, plus one.
  static void utf16ToUtf32(const char16_t* in, char32_t* out);
  /// `in` ends with a zero of the encoding's unit size; `out` needs room for one code point per unit, plus one. An
  /// unknown code page gives the empty text.
  static void encodingToUtf32(const void* in, int encoding, char32_t* out);

  static void utf8ToWchar(const Any& in, Any& out);
  static void wcharToUtf8(const Any& in, Any& out);
  /// The same as utf8ToWchar, narrow text being UTF-8.
  static void stringToWchar(const Any& in, Any& out);
  /// The same as wcharToUtf8.
  static void wcharToString(const Any& in, Any& out);

  /// Replaces `out` with {"name", "identifier"} dictionaries: the four encodings above, then the code pages by name.
  static void availableEncodings(AnyVector& out);
  /// "N/A" for an encoding that is not available.
  static Any encodingName(int identifier);

  /// Removes the listed Int32 character codes, or white space when the list is empty, from the ends of a text. Narrow
  /// characters count as signed bytes. A value that is not text gives the Int32 -1.
  static Any trim(const Any& text, const AnyVector& characters, bool front = true, bool back = true);
  /// Removes white space from both ends.
  static Any trim(const Any& text);

  /// Quotes a text so that execute_process passes it on as one argument, unchanged.
  static Any cliEscape(const Any& text);
};

/// `out` needs room for two units per code point, plus one.
OV_API void utf32ToUtf16(const char32_t* in, char16_t* out);
