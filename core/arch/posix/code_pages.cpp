#include "core/arch/detail/code_pages.h"

#include <iconv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/arch/platform.h"
#include "core/base/status.h"
#include "core/base/text.h"
#include "core/value/any_dict.h"

namespace {

struct CodePage {
  int identifier;
  const char* iconvName;
  const char* name;
  /// The converter keeps a letter back, in case an accent follows that combines with it.
  bool holdsBack = false;
};

constexpr CodePage kCodePages[] = {
    {874, "CP874", "Thai (windows-874)"},
    {932, "CP932", "Japanese (Shift-JIS)"},
    {936, "CP936", "Chinese Simplified (GB2312)"},
    {949, "CP949", "Korean"},
    {950, "CP950", "Chinese Traditional (Big5)"},
    {1250, "CP1250", "Central European (windows-1250)"},
    {1251, "CP1251", "Cyrillic (windows-1251)"},
    {1252, "CP1252", "Western European (windows-1252)"},
    {1253, "CP1253", "Greek (windows-1253)"},
    {1254, "CP1254", "Turkish (windows-1254)"},
    {1255, "CP1255", "Hebrew (windows-1255)", true},
    {1256, "CP1256", "Arabic (windows-1256)"},
    {1257, "CP1257", "Baltic (windows-1257)"},
    {1258, "CP1258", "Vietnamese (windows-1258)", true},
    {20866, "KOI8-R", "Cyrillic (KOI8-R)"},
    {20932, "EUC-JP", "Japanese (EUC-JP)"},
    {20936, "GB2312", "Chinese Simplified (GB2312-80)"},
    {21866, "KOI8-U", "Cyrillic (KOI8-U)"},
    {28591, "ISO-8859-1", "Western European (ISO-8859-1)"},
    {28592, "ISO-8859-2", "Central European (ISO-8859-2)"},
    {28593, "ISO-8859-3", "South European (ISO-8859-3)"},
    {28594, "ISO-8859-4", "Baltic (ISO-8859-4)"},
    {28595, "ISO-8859-5", "Cyrillic (ISO-8859-5)"},
    {28596, "ISO-8859-6", "Arabic (ISO 8859-6)"},
    {28597, "ISO-8859-7", "Greek (ISO 8859-7)"},
    {28598, "ISO-8859-8", "Hebrew (ISO-8859-8)"},
    {28599, "ISO-8859-9", "Turkish (ISO-8859-9)"},
    {28600, "ISO-8859-10", "N/A"},
    {28601, "ISO-8859-11", "N/A"},
    {28603, "ISO-8859-13", "Estonian (ISO-8859-13)"},
    {28604, "ISO-8859-14", "N/A"},
    {28605, "ISO-8859-15", "Western (ISO-8859-15)"},
    {38598, "ISO-8859-8", "Hebrew (ISO-8859-8-I)"},
    {50220, "ISO-2022-JP", "Japanese (ISO-2022-JP)"},
    {51932, "EUC-JP", "EUC Japanese"},
    {51949, "EUC-KR", "EUC Korean"},
};

/// One iconv conversion to UTF-32.
class Decoder {
 public:
  explicit Decoder(const std::string& iconvName) : _converter(iconv_open("UTF-32LE", iconvName.c_str())) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (isOpen()) iconv_close(_converter);
  }

  bool isOpen() const { return _converter != reinterpret_cast<iconv_t>(-1); }

  /// Takes bytes off `in` up to its end or to a bad byte, and returns the new end of the output.
  char32_t* decode(std::string_view& in, char32_t* out, char32_t* outEnd) {
    char* next = const_cast<char*>(in.data());
    size_t left = in.size();
    out = _convert(&next, &left, out, outEnd);
    in = {next, left};
    return out;
  }

  /// Writes what the converter has kept back, and resets it.
  char32_t* flush(char32_t* out, char32_t* outEnd) { return _convert(nullptr, nullptr, out, outEnd); }

 private:
  char32_t* _convert(char** in, size_t* inLeft, char32_t* out, char32_t* outEnd) {
    char* next = reinterpret_cast<char*>(out);
    size_t room = (outEnd - out) * sizeof *out;
    iconv(_converter, in, inLeft, &next, &room);
    return reinterpret_cast<char32_t*>(next);
  }

  iconv_t _converter;
};

std::vector<const CodePage*> findInstalledCodePages() {
  std::vector<const CodePage*> installed;
  for (const CodePage& page : kCodePages) {
    if (Decoder(page.iconvName).isOpen()) installed.push_back(&page);
  }
  return installed;
}

}  // namespace

int available_codepages(AnyVector& out) {
  static const std::vector<const CodePage*> installed = findInstalledCodePages();
  out.clear();
  for (const CodePage* page : installed) out.append(AnyDict("identifier", page->identifier, "name", page->name));
  return OV_OK;
}

void decodeCodePage(int codePage, std::string_view bytes, char32_t* out) {
  const CodePage* const page = std::ranges::find(kCodePages, codePage, &CodePage::identifier);
  const bool listed = page != std::end(kCodePages);
  Decoder decoder(listed ? page->iconvName : "CP" + std::to_string(codePage));
  if (decoder.isOpen()) {
    char32_t* const end = out + bytes.size();
    out = decoder.decode(bytes, out, end);
    while (!bytes.empty() && out != end) {
      // Not for the others: a flush also forgets a shift state.
      if (listed && page->holdsBack) out = decoder.flush(out, end);
      if (out != end) *out++ = OV_REPLACEMENT_CHARACTER;
      bytes.remove_prefix(1);
      out = decoder.decode(bytes, out, end);
    }
    out = decoder.flush(out, end);
  }
  *out = 0;
}
