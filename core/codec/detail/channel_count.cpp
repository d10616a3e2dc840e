#include "core/codec/detail/channel_count.h"

#include "core/base/format.h"

std::optional<std::string> channelCountRefusal(const Any& channels) {
  if (!channels.isNumber()) return std::nullopt;
  // As a double, so that neither a fraction nor a 64-bit count is cut to one that fits.
  const double count = channels.toDouble();
  if (count >= 1 && count <= kMostChannels) return std::nullopt;
  const std::string text = channels.isInt() ? ovFormat("%lld", channels.toInt64()) : ovFormat("%g", count);
  return ovFormat("Invalid number of channels (%s), an output holds 1 to %d channels", text.c_str(), kMostChannels);
}

const Any* impossibleStoredChannels(const AnyDict& state) {
  for (const AnyDict* place : {&state, &state.getDict("settingsDict"), &state.getDict("settings")}) {
    const Any& channels = (*place)["channels"];
    if (channelCountRefusal(channels)) return &channels;
  }
  return nullptr;
}
