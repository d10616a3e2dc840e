// What the batch decoder tells about itself and its segments.

#include <algorithm>

#include "core/base/detail/arithmetic.h"
#include "core/base/util.h"
#include "core/batch/detail/batch_decoder_private.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/stream_path.h"
#include "core/transcode/detail/job_files.h"
#include "core/value/geometry.h"

namespace {

double ratioOrZero(double numerator, double denominator) { return denominator != 0 ? numerator / denominator : 0.0; }

AnyDict describe(const VideoJobDescription& job, int frames) {
  const double seconds = ratioOrZero(frames, job.outFramerate.rate().ratio());
  return {{"codec", kBatchDecoderName},
          {"videoCodec", kBatchDecoderName},
          {"width", job.outWidth},
          {"height", job.outHeight},
          {"FOURCC", job.outFourCC},
          {"framerate", job.outFramerate},
          {"frameAspect", job.outFrameAspect},
          {"pixelAspect", ratioOrZero(job.outFrameAspect * job.outHeight, job.outWidth)},
          {"frames", frames},
          {"duration", seconds},
          {"vDuration", seconds},
          {"vBitrate", 0.0},
          {"_selected", 1}};
}

AnyDict describe(const AudioJobDescription& job, int bytesPerSample, int64_t samples) {
  const double seconds = ratioOrZero(static_cast<double>(samples), job.outSamplerate);
  return {{"codec", kBatchDecoderName},
          {"audioCodec", kBatchDecoderName},
          {"samplerate", job.outSamplerate},
          {"bitsPerSample", job.outBitsPerSample},
          {"bytesPerSample", bytesPerSample},
          {"channels", job.outChannels},
          {"samples", samples},
          {"duration", seconds},
          {"aDuration", seconds},
          {"_selected", 1}};
}

AnyDict smartRenderEntry(const SegmentStream* stream) {
  const AnyDict none("decoder_name", "n/a");
  if (!stream) return none;
  const OvIStream& input = stream->input();
  Any answer = Pair(input.type, input.number);
  input.decoder->getParam("srParams", answer);
  if (!answer.isDict()) return none;

  const auto frameAt = [&](const MediaTime& time) {
    return input.type == OV_STREAM_VIDEO ? time.position(input.framerate()) : 0;
  };
  const long long first = frameAt(input.inPoint());
  answer.asDict().set("frame0", saturateTo<int>(first));
  answer.asDict().set("nrFrames", saturateTo<int>(Int128{frameAt(input.outPoint())} - first));
  return answer.asDict();
}

}  // namespace

const SegmentStream* OvBatchDecoder::Private::stream(int segment, int type, int index) const {
  if (segment < 0 || segment >= nrSegments() || index < 0) return nullptr;
  const Segment& inputs = *segments[segment];
  if (type == OV_STREAM_VIDEO && index < std::ssize(inputs.video)) return &inputs.video[index];
  if (type == OV_STREAM_AUDIO && index < std::ssize(inputs.audio)) return &inputs.audio[index];
  return nullptr;
}

int OvBatchDecoder::getSegmentStreamState(int segment, int type, int index, OvDecodePipe** decoder, int* number,
                                          MediaTime* in, MediaTime* out, OvCodec** process) const {
  const SegmentStream* stream = _p->stream(segment, type, index);
  if (!stream) return OV_ERR_FAILED;
  if (decoder) *decoder = stream->input().decoder;
  if (number) *number = stream->input().number;
  if (in) *in = stream->input().inPoint();
  if (out) *out = stream->input().outPoint();
  if (process && type == OV_STREAM_VIDEO) *process = _p->segments[segment]->video[index].pipe();
  if (process && type == OV_STREAM_AUDIO) *process = _p->segments[segment]->audio[index].pipe();
  return OV_OK;
}

int OvBatchDecoder::nrStreams(int typeMask) const {
  const size_t video = typeMask & OV_STREAM_VIDEO ? _p->video.size() : 0;
  return static_cast<int>(video + (typeMask & OV_STREAM_AUDIO ? _p->audio.size() : 0));
}

int OvBatchDecoder::nrFrames(int stream) const {
  OV_ASSERT(stream >= 0 && stream < nrVideoStreams(), "[BatchDecoder] Invalid video stream");
  Int128 frames = 0;
  for (const auto& segment : _p->segments) {
    if (stream < std::ssize(segment->video)) frames += segment->video[stream].length(_p->video[stream].job);
  }
  return saturateTo<int>(frames);
}

int64_t OvBatchDecoder::nrSamples(int stream) const {
  OV_ASSERT(stream >= 0 && stream < nrAudioStreams(), "[BatchDecoder] Invalid audio stream");
  const AudioJobDescription& job = _p->audio[stream].job;
  const int leader = _p->leadingVideo();
  Int128 frames = 0;
  Int128 samples = 0;
  for (const auto& segment : _p->segments) {
    // Readers stop at this total, so silence that it left out would cost the last segment as much of its sound.
    if (leader >= 0 && leader < std::ssize(segment->video) && segment != _p->segments.back()) {
      frames += segment->video[leader].length(_p->video[leader].job);
    } else if (stream < std::ssize(segment->audio)) {
      samples += segment->audio[stream].length(job);
    }
  }
  if (frames > 0) {
    samples += OvUtil::samplesForFrames(saturateTo<int>(frames), _p->video[leader].job.outFramerate, job.outSamplerate);
  }
  return saturateTo<int64_t>(samples);
}

void OvBatchDecoder::getStreamParams(int type, int stream, AnyDict& params) const {
  if (!ovIsStreamType(type) || stream < 0 || stream >= nrStreams(type)) {
    params.clear();
  } else if (type == OV_STREAM_VIDEO) {
    params = describe(_p->video[stream].job, nrFrames(stream));
  } else {
    params = describe(_p->audio[stream].job, Private::bytesPerSample(_p->audio[stream].job), nrSamples(stream));
  }
}

int OvBatchDecoder::setParam(const char* name, const Any& value) {
  logSetParam(name, value);
  if (isOneOf(name, {"FOURCC", "fastAccess", "subpicMode", "subpicOverlay"})) return OV_OK;
  if (name != std::string_view("smartRenderingOn")) return _raiseInvalidParam(name);
  if (value.asPair().first == OV_STREAM_VIDEO) _p->smartRendered.append(value.asPair().second);
  return OV_OK;
}

void OvBatchDecoder::getParam(const char* name, Any& value) const {
  const Any argument = std::move(value);
  const std::string_view key = name;
  if (key == "currentSegment") {
    value = std::max(std::min(_p->currentSegment(), nrSegments() - 1), 0);
  } else if (key == "notSeekable") {
    value = 1;
  } else if (key == "displayName") {
    value = "Batch decoder";
  } else if (key == "typeName") {
    value = "batch";
  } else if (key == "filename") {
    value = "N/A";
  } else if (key == "_inputFiles") {
    AnyVector files;
    _p->forEachStream([&](const SegmentStream& stream) { files.extend(inputFilesOf(*stream.input().decoder)); });
    value = std::move(files);
  } else if (key == "srParams") {
    const auto [type, stream] = argument.isPair() ? argument.asPair() : Pair(OV_STREAM_VIDEO, argument.asInt32(0));
    AnyVector entries;
    for (int i = 0; i < nrSegments(); ++i) entries.append(smartRenderEntry(_p->stream(i, type, stream)));
    value = AnyDict("decoder_name", "join_decoder", "segments", std::move(entries));
  } else if (const auto path = OvStreamPath::parse(name); path && path->type != OV_STREAM_SUBPIC) {
    OvDecodePipe::getParam(name, value);
  }
}
