/*
 * Passes settings between the encoders and the muxer of a pipe, which do not know each other. One
 * pass before opening sizes buffers, copies the frame rate of the first video encoder to the
 * others, and limits the video bit rate where a format demands it. Adjustments for transport
 * streams depend on the muxer's name.
 */
#include "builtin/output/encode_pipe/tuning.h"

#include <string_view>

#include "core/base/log_buffer.h"
#include "core/codec/detail/module_names.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/plugin_names.h"
#include "core/stream/buf_stream.h"
#include "core/transcode/encode_pipe.h"
#include "core/value/framerate.h"

namespace {

constexpr double kDefaultFramerate = 25.0;
// What video and audio together may use, in bits per second.
constexpr long long kAvchdMaxBitrate = 22536000;
constexpr long long kAvchd2MaxBitrate = 26500000;

void sizeVideoBuffers(OvEncodePipe& pipe) {
  for (const OvOStream* video : pipe.streams(OV_STREAM_VIDEO)) {
    const Any size = video->encoder->getParam("dstBuffSize");
    if (!size.isValid()) continue;
    if (pipe.muxer()->name() == std::string_view(kRawMuxerName)) {
      // Its streams are files, which only its own open may create.
      video->stream->setParam("size", size);
    } else {
      video->stream->resize(size.asInt32(), size.asInt32());
    }
    // The encoder is attached again once its stream has the new size. Encoders that name no size
    // keep what they have.
    video->encoder->attachOutStream(video->stream);
  }
}

void spreadFramerate(OvEncodePipe& pipe) {
  // The default serves pipes without video, whose audio encoders and muxer still get a rate.
  Any rate = OvFramerate(kDefaultFramerate);
  if (const OvEncoder* first = pipe.videoEncoder(0)) first->getParam("framerate", rate);
  for (const OvOStream* audio : pipe.streams(OV_STREAM_AUDIO)) trySetParam(*audio->encoder, "framerate", rate);
  if (!rate.isValid()) return;
  for (int n = 1; n < pipe.nrVideoStreams(); ++n) pipe.videoEncoder(n)->setParam("framerate", rate);
  if (pipe.muxer()) trySetParam(*pipe.muxer(), "framerate", rate);
}

long long bitrateParam(const OvEncoder& video, const char* name) {
  return Any(video.getParam(name).asDouble(0.0)).asInt32();
}

// Audio keeps its rate and video gives way. With version 2 and audio at 640, the audio takes
// 640000 and leaves 25860000 for video. A maximum of 26000000 exceeds that and is lowered; an
// average of 20000000 fits and stays.
void capAvchdBitrate(OvEncoder& video, const OvEncoder& audio) {
  const Any version = video.getParam("_isAVCHD");
  if (!version) return;
  const long long limit = version == 2 ? kAvchd2MaxBitrate : kAvchdMaxBitrate;
  const long long maxVideoRate = bitrateParam(video, "maxVBitrate");
  const long long videoRate = bitrateParam(video, "vBitrate");
  // The audio encoder counts in units of 1000 bits per second, the video encoder in single bits.
  const long long audioRate = audio.getParam("aBitrate").asInt32(0) * 1000LL;
  if (maxVideoRate + audioRate <= limit) return;

  ov_log()->info(
      "Total bitrate %lld bps(%lld bps video, and %lld bps audio) larger than maximal allowed for AVCHD, "
      "adjusting video bitrate to match",
      maxVideoRate + audioRate, maxVideoRate, audioRate);
  const long long allowed = limit - audioRate;
  video.setParam("maxVBitrate", static_cast<double>(allowed));
  if (videoRate > allowed) video.setParam("vBitrate", static_cast<double>(allowed));
}

void adjustAacToTransportStream(OvEncodePipe& pipe) {
  for (const OvOStream* audio : pipe.streams(OV_STREAM_AUDIO)) {
    if (audio->encoder->name() == std::string_view(OV_PLUGIN_AAC_ENCODER)) audio->encoder->setParam("aacTsAdjust", 1);
  }
}

}  // namespace

void prepareStreams(OvEncodePipe& pipe) {
  sizeVideoBuffers(pipe);
  spreadFramerate(pipe);
  // Only the first video and the first audio stream enter into the limit.
  if (pipe.videoEncoder(0) && pipe.audioEncoder(0)) capAvchdBitrate(*pipe.videoEncoder(0), *pipe.audioEncoder(0));
  if (writesTransportStream(pipe)) adjustAacToTransportStream(pipe);
}

bool writesTransportStream(const OvEncodePipe& pipe) {
  return pipe.muxer() && isOneOf(pipe.muxer()->name(), {OV_PLUGIN_TS_MUXER, OV_PLUGIN_TS_OLD_MUXER});
}

void adjustToTransportStream(OvEncodePipe& pipe) {
  if (!writesTransportStream(pipe)) return;
  for (const OvOStream* video : pipe.streams(OV_STREAM_VIDEO)) trySetParam(*video->encoder, "tsAdjust", 1);
}
