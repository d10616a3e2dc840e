#pragma once

#include <cstdint>

#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/framerate.h"

/// What a video pipe is to do; see OvProcessUtil::createVideoPipe.
struct VideoJobDescription {
  int inWidth = 0;
  int inHeight = 0;
  uint32_t inFourCC = 0;
  int inMatrix = 0;  ///< An OvYUVMatrix; 0 when it is not known.
  OvFramerate inFramerate;
  int startFrame = 0;  ///< The first input frame to process.
  int endFrame = 0;    ///< The last one.
  double inFrameAspect = 1.0;

  int outMatrix = 0;
  int outWidth = 0;
  int outHeight = 0;
  uint32_t outFourCC = 0;
  OvFramerate outFramerate;
  double outFrameAspect = 1.0;
  int topBlanking = 0;  ///< The lines that the encoder wants blank at the top.

  AnyDict filters;  ///< The content of a FiltersState.
};

/// What an audio pipe is to do; see OvProcessUtil::createAudioPipe.
struct AudioJobDescription {
  int inBitsPerSample = 0;
  int inSamplerate = 0;
  int inChannels = 0;
  int outBitsPerSample = 0;
  int outSamplerate = 0;
  int outChannels = 0;

  /// One entry for each output channel: a dictionary with the input "channel" to take, or a vector of such
  /// dictionaries to mix; anything else is silence. Empty when there is no mapping.
  AnyVector connMatrix;
  AnyVector customFilters;  ///< Stored filter states.
};
