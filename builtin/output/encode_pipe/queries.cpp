/*
 * Answers three questions about a pipe by asking its encoders and its muxer for parameters;
 * nothing in the pipe is changed. The bit rate estimate and the file size question both go over
 * the output streams and pass over those that are not encoded or are disabled. The smart render
 * question looks at the first video encoder alone.
 */
#include "builtin/output/encode_pipe/queries.h"

#include <algorithm>
#include <string_view>

#include "core/base/detail/arithmetic.h"
#include "core/base/log_buffer.h"
#include "core/codec/plugin_names.h"
#include "core/stream/buf_stream.h"
#include "core/transcode/encode_pipe.h"
#include "core/value/bitrate.h"
#include "core/value/geometry.h"

namespace {

constexpr int kBytesPerKb = 1024;

bool isEncoded(const OvOStream& output) { return output.encoder && (!output.stream || output.stream->enabled()); }

// For video, a range is a pair, and two equal ends leave nothing to choose.
bool isVideoChoice(int rateControl, const Any& range) {
  return ovHasTargetBitrate(rateControl) && range.isPair() && range.asPair().first != range.asPair().second;
}

// For audio, a range is a list of rates. Only constant bit rate counts, and the first two entries
// must differ.
bool isAudioChoice(int rateControl, const Any& range) {
  const AnyVector& rates = range.asVector();
  return rateControl == OV_BITRATE_CBR && rates.size() >= 2 && rates[0] != rates[1];
}

bool offersBitrateChoice(const OvOStream& output) {
  const auto isChoice = output.type == OV_STREAM_VIDEO ? isVideoChoice : isAudioChoice;
  const Any ranges = output.encoder->getParam("bitrateRange");
  return std::any_of(ranges.asVector().begin(), ranges.asVector().end(), [&](const Any& entry) {
    return isChoice(entry.asDict().getInt32("type", -1), entry.asDict()["range"]);
  });
}

}  // namespace

bool smartRenderPossible(const OvEncodePipe& pipe, bool decoderSupportsIt) {
  const OvEncoder* video = pipe.videoEncoder(0);
  if (!video) return false;
  if (!decoderSupportsIt) {
    ov_log()->info("Smart render not possible, not supported by decoder.");
    return false;
  }
  const Any answer = video->getParam("srPossible");
  if (!answer.isValid()) ov_log()->info("Smart render not possible, not supported by encoder.");
  return answer.isTrue();
}

// Audio without a target rate is left out of the sum, while such a video stream makes the whole
// estimate 0.
double estimateKbPerSecond(const OvEncodePipe& pipe) {
  double sum = 0.0;
  for (const OvOStream* output : pipe.streams()) {
    if (!isEncoded(*output)) continue;
    const Any answer = output->encoder->getParam("bitrate");
    const OvBitrate& bitrate = answer.asBitrate();
    if (ovHasTargetBitrate(bitrate.type)) {
      // Bits per second become units of 1024 bytes: 8192000 / 8 / 1024 = 1000.
      sum += bitrate.target / 8.0 / kBytesPerKb;
    } else if (output->type == OV_STREAM_VIDEO) {
      return 0.0;
    }
  }
  if (sum <= 0.0) return sum;

  // The muxer adds its overhead.
  Any bytes = saturateTo<int>(static_cast<long long>(sum) * kBytesPerKb);
  // The muxer corrects the value in place, in bytes. If it leaves no valid value, the plain sum is
  // returned.
  pipe.muxer()->getParam("correctEstimate", bytes);
  return bytes.isValid() ? static_cast<float>(bytes.asDouble()) / kBytesPerKb : sum;
}

bool sizeCanBeSet(const OvEncodePipe& pipe) {
  // Audio with a fixed rate is no obstacle while there is video to vary.
  const int decidingType = pipe.nrVideoStreams() > 0 ? OV_STREAM_VIDEO : OV_STREAM_AUDIO;
  bool anyChoice = false;
  for (const OvOStream* output : pipe.streams(OV_STREAM_VIDEO | OV_STREAM_AUDIO)) {
    // This comes before the isEncoded test, so a disabled AMR stream also rules the size out.
    if (output->encoder->name() == std::string_view(OV_PLUGIN_AMR_ENCODER)) return false;
    if (!isEncoded(*output)) continue;
    if (offersBitrateChoice(*output)) {
      anyChoice = true;
    } else if (output->type == decidingType) {
      return false;
    }
  }
  return anyChoice;
}
