// The members of OvProcessUtil that build and prepare audio pipes.

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/codec/audio_filter.h"
#include "core/codec/audio_stream_report.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/muxer.h"
#include "core/stream/buf_stream.h"
#include "core/transcode/detail/pipe_filters.h"
#include "core/transcode/process_util.h"

namespace {

using FilterPtr = CodecPtr<OvAudioFilter>;

// The width in which samples travel between the stages. createAudioPipe converts to it at the
// start and away from it at the end.
constexpr int kWorkingBits = 32;
constexpr int kSilentChannel = -1;
constexpr char kPanning[] = "panning";
constexpr int kPanningLists = 8;  // One for each input channel it reads.

// A connection matrix in the form that the channel converter takes.
AnyVector channelList(const AnyVector& matrix) {
  // The entries {channel 1}, [] and [{channel 0}, {channel 1}] become [1], -1 and [0, 1]. The
  // "stream" of a source is not looked at, so all channels count as those of the one input stream.
  AnyVector list;
  for (const Any& entry : matrix) {
    AnyVector sources;
    if (entry.isDict()) sources.append(entry.asDict().getInt32("channel", kSilentChannel));
    for (const Any& source : entry.asVector()) sources.append(source.asDict().getInt32("channel", kSilentChannel));
    list.append(sources.empty() ? Any(kSilentChannel) : Any(sources));
  }
  return list;
}

// True when each output takes just the input of its own number: [[0], [1]] passes, [[1], [0]] does
// not. An empty list passes too, so a job without a matrix and with equal channel counts gets no
// converter.
bool isIdentity(const AnyVector& list) {
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].asVector() != AnyVector(Any(i))) return false;
  }
  return true;
}

FilterPtr rateConverter(const AudioJobDescription& job) {
  // Null means that no conversion is needed, which createAudioPipe uses to decide whether there
  // must be a pipe at all.
  if (job.inSamplerate == job.outSamplerate) return nullptr;
  return requireCodec<OvAudioFilter>("srconvert",
                                     {{"inSamplerate", job.inSamplerate}, {"outSamplerate", job.outSamplerate}});
}

FilterPtr channelConverter(const AudioJobDescription& job) {
  const AnyVector list = channelList(job.connMatrix);
  if (job.inChannels == job.outChannels && isIdentity(list)) return nullptr;
  return requireCodec<OvAudioFilter>("chconvert", {{"connMatrix", list}});
}

void appendFormatConverter(OvAProcessPipe& pipe, int bitsPerSample) {
  FilterPtr converter = requireCodec<OvAudioFilter>("aquant", {{"outBitsPerSample", bitsPerSample}});
  appendToPipe(pipe, converter);
}

[[noreturn]] void refuse(const std::string& message) {
  ov_log()->error("%s", message.c_str());
  throw OvParamException(message.c_str());
}

// A panning filter adds the channels it routes to, which the stages after it would take for more samples.
void refuseStrayRoutes(const OvAudioFilter& filter, int channels) {
  if (std::string_view(filter.name()) != kPanning) return;
  for (int input = 0; input < kPanningLists; ++input) {
    const std::string list = ovFormat("panning_list_%d", input);
    const Any points = filter.getParam(list.c_str());
    for (const Any& point : points.asVector()) {
      const int output = point.asDict()["out_ch"].asInt32();
      // With 2 channels, out_ch 0 and 1 pass, and 2 or -1 is refused.
      if (output >= 0 && output < channels) continue;
      refuse(ovFormat("Filter %s can not use %s with out_ch %d, the stream has %d channels", kPanning, list.c_str(),
                      output, channels));
    }
  }
}

// A delay holds its line of working samples in one buffer, whose size in bytes is an int.
void refuseOverlongDelay(int milliseconds, int channels, int samplerate) {
  // The product is formed in 128 bits so that it can not overflow before the comparison. At 48000
  // Hz with 8 channels a second takes 1,536,000 bytes, so 1398 seconds still fit below INT_MAX and
  // 1399 do not.
  const Int128 bytes = Int128{mulDiv(milliseconds, samplerate, 1000)} * channels * (kWorkingBits / 8);
  if (bytes <= INT_MAX) return;
  refuse(ovFormat("Filter adelay can not use delay %d, the stream has %d channels at %d Hz", milliseconds, channels,
                  samplerate));
}

// `channels` and `samplerate` are those at the filters' place in the pipe.
void appendCustomFilters(OvAProcessPipe& pipe, FilterList<OvAudioFilter>& filters, int channels, int samplerate,
                         MediaTime& startCut) {
  for (FilterPtr& filter : filters) {
    refuseStrayRoutes(*filter, channels);
    if (std::string_view(filter->name()) == "adelay") {
      const int milliseconds = filter->getParam("delay").asInt32();
      // No filter can make sound come earlier; skipping the start of the input does.
      if (milliseconds < 1) {
        // A delay of -250 gives a cut of 0.25 seconds. The filter itself stays out of the pipe,
        // and a delay of 0 ends here as well, with a cut of zero.
        startCut = MediaTime(milliseconds / -1000.0, OV_TIMESCALE);
        continue;
      }
      refuseOverlongDelay(milliseconds, channels, samplerate);
    }
    appendToPipe(pipe, filter);
  }
}

// In ticks.
long long smartRenderDelay(const OvBufStream* stream) {
  const OvCodec* encoder = stream ? stream->atachee() : nullptr;
  const Any delay = encoder ? encoder->getParam("smartRenderDelay") : Any();
  // The sign is turned: an encoder that reports 1000 ticks gives -1000. Without a stream, an
  // encoder or a media time the delay counts as 0.
  return delay.isMediaTime() ? -delay.asMediaTime().ticks() : 0;
}

}  // namespace

// Returns null when the audio can pass unchanged, and otherwise a pipe that the caller owns. The
// stages are the conversion to working samples, the front filters, the channel and rate
// converters, the back filters and the conversion to the output's format.
OvAProcessPipe* OvProcessUtil::createAudioPipe(const AudioJobDescription& job, MediaTime& startCut) {
  CustomFilters<OvAudioFilter> custom(job.customFilters);
  FilterPtr rate = rateConverter(job);
  FilterPtr channels = channelConverter(job);
  if (!rate && !channels && job.inBitsPerSample == job.outBitsPerSample && custom.empty()) return nullptr;

  auto pipe = requireCodec<OvAProcessPipe>("aprocess");
  if (job.inBitsPerSample != kWorkingBits) appendFormatConverter(*pipe, kWorkingBits);
  // The front filters see the input's channels and rate, the back ones below those of the output,
  // and their limits are checked against these.
  appendCustomFilters(*pipe, custom.front, job.inChannels, job.inSamplerate, startCut);
  // The resampler works on the fewer channels.
  const bool rateFirst = job.outChannels > job.inChannels;
  // From 2 to 6 channels the rate is converted on 2 channels before they are spread; from 6 to 2
  // the mixing down comes first.
  appendToPipe(*pipe, rateFirst ? rate : channels);
  appendToPipe(*pipe, rateFirst ? channels : rate);
  appendCustomFilters(*pipe, custom.back, job.outChannels, job.outSamplerate, startCut);
  appendFormatConverter(*pipe, job.outBitsPerSample);
  return pipe.release();
}

void OvProcessUtil::applyStreamReport(OvAProcessPipe* pipe, OvDecodePipe* dp, int stream, int64_t from, int64_t to) {
  std::vector<OvAudioFilter*> askers;
  for (int i = 0; OvAudioFilter* filter = pipe ? pipe->filter(i) : nullptr; ++i) {
    if (filter->getParam("_needsReport")) askers.push_back(filter);
  }
  // The report is requested only when some filter wants it.
  if (askers.empty()) return;

  ov_log()->info("Obtaining input stream report, needed by some of the audio filters");
  const OvAudioStreamReport* report = dp ? dp->getAudioStreamReport(stream) : nullptr;
  if (!report) return ov_log()->info("Can not get audio stream report");
  const AnyDict levels("peakLeveldB", report->peakdB(from, to));
  for (OvAudioFilter* filter : askers) {
    // Only a refusal of the parameter itself is logged here; other results pass without a message.
    if (trySetParam(*filter, "_streamReport", levels) != OV_ERR_INVALID_PARAM) continue;
    ov_log()->error(
        "Filter %s claimed that it needs stream report by '_needsReport' getParam() but does not accept "
        "'_streamReport' setParam()",
        filter->name());
  }
}

// Shifts all streams by the same amount so that no correction is negative. If two audio encoders
// report 1000 and 0 ticks, the delays are -1000 and 0, the video gets 1000, and the audio streams
// get 0 and 1000.
void OvProcessUtil::calculateSRAudioDelayCorrections(OvMuxer* muxer, AnyDict& out) {
  out.clear();
  if (!muxer || muxer->nrStreams(OV_STREAM_VIDEO) < 1) return;
  std::vector<long long> delays;
  for (int i = 0; i < muxer->nrStreams(OV_STREAM_AUDIO); ++i) {
    delays.push_back(smartRenderDelay(muxer->stream(OV_STREAM_AUDIO, i)));
  }
  // Without audio streams this holds too, which keeps the empty list from the minimum below, as
  // that needs at least one element.
  if (std::ranges::all_of(delays, [](long long delay) { return delay == 0; })) return;

  // The 0 stands for the video: when all audio delays are positive, the video stays at 0.
  const long long earliest = std::min(std::ranges::min(delays), 0LL);
  for (int i = 0; i < muxer->nrStreams(OV_STREAM_VIDEO); ++i) {
    out.ensureVector("video").append(MediaTime(-earliest, OV_TIMESCALE));
  }
  for (const long long delay : delays) out.ensureVector("audio").append(MediaTime(delay - earliest, OV_TIMESCALE));
}
