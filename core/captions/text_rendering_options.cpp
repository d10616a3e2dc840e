#include "core/captions/text_rendering_options.h"

#include <utility>

#include "core/base/status.h"

namespace {

using Options = OvTextRenderingOptions;

constexpr std::pair<const char*, Any Options::*> kPaths[] = {
    {"fontdir_regular", &Options::fontdir_regular},
    {"fontdir_italic", &Options::fontdir_italic},
    {"fontdir_bold", &Options::fontdir_bold},
};

constexpr std::pair<const char*, int Options::*> kNumbers[] = {
    {"charSizePt", &Options::charSizePt}, {"subEncoding", &Options::subEncoding},
    {"codePage", &Options::codePage},     {"multibyteType", &Options::multibyteType},
    {"fontEffect", &Options::fontEffect},
};

}  // namespace

void OvTextRenderingOptions::store(AnyDict& state) const {
  state.clear();
  for (const auto& [key, field] : kPaths) state.set(key, this->*field);
  for (const auto& [key, field] : kNumbers) state.set(key, this->*field);
}

int OvTextRenderingOptions::restore(const AnyDict& state) {
  for (const auto& [key, field] : kPaths) {
    if (state[key].isText()) this->*field = state[key];
  }
  for (const auto& [key, field] : kNumbers) this->*field = state.getInt32(key, this->*field);
  return OV_OK;
}
