#pragma once

// For tests of filters and processing pipes.

#include <string>
#include <vector>

#include "core/base/exception.h"
#include "core/codec/audio_filter.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"

/// A codec of that module with these parameters, set in key order. Throws when any of that fails.
template <class Interface>
CodecPtr<Interface> configured(const char* module, const AnyDict& params = AnyDict()) {
  CodecPtr<Interface> codec = createCodec<Interface>(module);
  OV_ASSERT(codec, module);
  for (const auto& [name, value] : params) OV_ASSERT(codec->setParam(name.c_str(), value) == OV_OK, name);
  return codec;
}

/// The same, opened.
template <class Interface>
CodecPtr<Interface> opened(const char* module, const AnyDict& params = AnyDict()) {
  CodecPtr<Interface> codec = configured<Interface>(module, params);
  OV_ASSERT(codec->open() == OV_OK, module);
  return codec;
}

/// The test plug-in's decoder, open, with one video and one audio stream that have these parameters.
CodecPtr<OvDecodePipe> testDecoder(const AnyDict& video = AnyDict(), const AnyDict& audio = AnyDict());

/// Writes a frame and takes out copies of all that are ready then.
std::vector<OvFrame> filterFrame(OvVideoFilter& filter, OvFrame frame);
/// Writes samples and takes out all that are ready then, interleaved.
std::vector<int32_t> filterPcm(OvAudioFilter& filter, const OvPcm& pcm);

/// The names of a pipe's filters, with a blank between them; empty for null.
template <class Pipe>
std::string filterNames(const Pipe* pipe) {
  std::string names;
  for (int i = 0; pipe && i < pipe->count(); ++i) names.append(i > 0 ? " " : "").append(pipe->filter(i)->name());
  return names;
}
