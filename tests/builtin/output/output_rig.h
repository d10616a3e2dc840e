/*
 * Wires encoders through one muxer into one sink, so that a test can write frames or PCM and look
 * at what comes out. Streams come from addVideo() and addAudio(), which belong before open(),
 * because open() walks the encoders added so far. Opening starts at the sink and closing starts at
 * the encoders, so whatever an encoder still writes finds its receivers open.
 */
#pragma once

#include <string>
#include <vector>

#include "core/codec/muxer.h"
#include "core/codec/sink.h"
#include "core/stream/buf_stream.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/pcm.h"
#include "tests/support/values.h"

/// A sink, a muxer and encoders, wired, opened and closed in the order in which an encode pipe does it.
class OutputRig {
 public:
  explicit OutputRig(const char* muxerName, const Any& filename = "", const char* sinkName = "filesink")
      : sink(createCodec<OvSink>(sinkName)), muxer(createCodec<OvMuxer>(muxerName)) {
    muxer->attachOutStream(sink->outputStream());
    muxer->setParam("filename", filename);
  }

  OvVideoEncoder& addVideo(uint32_t type, int width, int height, const char* name = "rawvenc") {
    auto& encoder =
        _add<OvVideoEncoder>(OV_STREAM_VIDEO, name, AnyDict("type", type, "width", width, "height", height));
    // An encoder that reports a buffer size needs a stream of that size: rawmux takes it as a
    // stream parameter, other muxers get the stream buffer resized.
    if (const Any size = encoder.getParam("dstBuffSize"); size.isValid()) {
      OvBufStream& stream = *_streams.back();
      muxer->name() == std::string("rawmux") ? stream.setParam("size", size)
                                             : stream.resize(size.asInt32(), size.asInt32());
    }
    return encoder;
  }

  OvAudioEncoder& addAudio(const PcmFormat& format = {}, const char* name = "rawaenc") {
    return _add<OvAudioEncoder>(OV_STREAM_AUDIO, name,
                                AnyDict("channels", format.channels, "samplerate", format.sampleRate, "bitsPerSample",
                                        format.bytesPerSample * 8));
  }

  int open() {
    if (const int status = sink->open()) return status;
    if (const int status = muxer->open()) return status;
    for (size_t i = 0; i < _encoders.size(); ++i) {
      // A stream that is not enabled leaves its encoder unopened and counts as success.
      if (const int status = _streams[i]->enabled() ? _encoders[i]->open() : OV_OK) return status;
    }
    return OV_OK;
  }

  /// The muxer's result, or else that of the others.
  int close() {
    int others = OV_OK;
    // The results are or-ed so that one failure does not keep the rest from being closed.
    for (const auto& encoder : _encoders) others |= encoder->close();
    const int status = muxer->close();
    others |= sink->close();
    return status != OV_OK ? status : others;
  }

  // Declared first and so destroyed last, after the encoders and the muxer that write into it.
  const CodecPtr<OvSink> sink;
  const CodecPtr<OvMuxer> muxer;

 private:
  template <class Encoder>
  Encoder& _add(int type, const char* name, const AnyDict& params) {
    Encoder* encoder = createCodec<Encoder>(name).release();
    _encoders.emplace_back(encoder);
    encoder->setParamDict(params);
    _streams.push_back(muxer->addStream(type, AnyDict("codec", name)));
    encoder->attachOutStream(_streams.back());
    return *encoder;
  }

  // Entry i is the stream of _encoders[i]; open() relies on the two growing together.
  std::vector<OvBufStream*> _streams;
  std::vector<CodecPtr<OvEncoder>> _encoders;
};

inline int write(OvVideoEncoder& encoder, const OvFrame& frame) {
  return encoder.writeFrame(const_cast<OvFrame*>(&frame));
}

inline int write(OvAudioEncoder& encoder, const OvPcm& pcm) { return encoder.writePcm(&pcm); }
