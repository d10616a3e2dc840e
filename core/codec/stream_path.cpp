#include "core/codec/stream_path.h"

#include <charconv>
#include <string_view>

#include "core/base/detail/ascii.h"
#include "core/codec/avs_triplet.h"

namespace {

constexpr OvAVS3plet<const char*> kTypeNames{"video", "audio", "subpic"};

}  // namespace

const char* OvStreamPath::typeName(int type) { return kTypeNames[type]; }

std::optional<OvStreamPath> OvStreamPath::parse(const char* name) {
  const std::string_view text = name;
  for (int type : OV_STREAM_TYPES) {
    const std::string_view word = typeName(type);
    if (!text.starts_with(word) || !isAsciiDigit(name[word.size()])) continue;
    int stream = 0;
    const auto [end, error] = std::from_chars(name + word.size(), name + text.size(), stream);
    if (error != std::errc()) break;
    if (*end == '\0') return OvStreamPath{type, stream};
    if (*end == '/') return OvStreamPath{type, stream, end + 1};
  }
  return std::nullopt;
}

std::string OvStreamPath::text() const {
  std::string path = ovIsStreamType(type) ? typeName(type) : "other";
  path += std::to_string(stream);
  if (param) path.append("/").append(param);
  return path;
}
