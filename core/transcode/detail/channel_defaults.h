#pragma once

#include <string_view>
#include <vector>

#include "core/value/any.h"

struct ChannelConnection {
  int in;
  int out;
};

/// What decides the default connections of an audio stream.
struct ChannelSetup {
  Any sourceCodec;  ///< The "codec" of the decoder's stream.
  Any dolbyLayout;  ///< The decoder's "dolby", which counts for a Dolby source alone.
  std::string_view encoder;
  int inChannels = 0;
  int outChannels = 0;
};

/// In the order in which they are made. Each names channels that exist.
std::vector<ChannelConnection> defaultConnections(const ChannelSetup& setup);

/// Whether the registry name is that of one of the Dolby encoders.
bool isDolbyEncoder(std::string_view name);
