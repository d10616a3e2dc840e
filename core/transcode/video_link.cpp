// Setting a video link up; video_link_frames.cpp moves the frames.

#include "core/transcode/video_link.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/detail/arithmetic.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/plugin_names.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/process_util.h"
#include "core/transcode/psnr_logger.h"
#include "core/value/geometry.h"
#include "core/value/record.h"

namespace {

// Slack for the half-rate test in `_setRange`, which compares the rates as inexact numbers.
constexpr double kFieldRateTolerance = 1e-4;

AnyVector acceptedPixelFormats(const OvCodec& encoder) {
  Any answer = encoder.getParam("inFOURCC");
  if (!answer.isVector()) answer = encoder.getAttr("inFOURCC");
  return answer.asVector();
}

// A format the encoder has already selected wins. Next comes the input's own, if the encoder
// accepts it or names none, which avoids a conversion. Otherwise W016 goes to Y216 where that is
// accepted, and anything else to the first format in the encoder's list.
uint32_t choosePixelFormat(const OvCodec& encoder, uint32_t input) {
  const Any selected = encoder.getParam("selectedFOURCC");
  if (selected.isValid()) return selected.asInt32();
  const AnyVector accepted = acceptedPixelFormats(encoder);
  if (accepted.empty() || accepted.contains(input)) return input;
  return input == OV_FCC_W016 && accepted.contains(OV_FCC_Y216) ? OV_FCC_Y216 : accepted.front().asInt32();
}

// Only an encoder that has selected a format is told which one the pipe gives; one that has not reads it from each
// frame, and so takes any of those that it accepts, or any at all when it names none.
std::vector<uint32_t> takenPixelFormats(const OvCodec& encoder) {
  if (const Any selected = encoder.getParam("selectedFOURCC"); selected.isValid()) {
    return {static_cast<uint32_t>(selected.asInt32())};
  }
  std::vector<uint32_t> taken;
  for (const Any& fourcc : acceptedPixelFormats(encoder)) taken.push_back(static_cast<uint32_t>(fourcc.asInt32()));
  return taken;
}

bool hasName(const OvCodec& codec, std::string_view name) { return codec.name() == name; }

}  // namespace

TransVLink::TransVLink() = default;

TransVLink::~TransVLink() {
  // An exception that left a destructor would end the process, and closing calls into codecs.
  // After an earlier `close` this does nothing.
  guardedCall("VLink", [&] { close(); });
}

int TransVLink::type() const { return OV_STREAM_VIDEO; }

int TransVLink::init(OvDecodePipe* dp, int decStream, OvEncodePipe* ep, int encStream) {
  OV_ASSERT(dp && ep);
  // Has to come first: `encoderOf(*this)` below relies on the ends of the link being set.
  TransLink::init(dp, decStream, ep, encStream);
  if (!dp->isSelected(OV_STREAM_VIDEO, decStream)) {
    ov_dbg()->error("Can not init translink video, decoder stream not selected");
    OV_FAIL();
  }
  if (encStream == -1) {
    ov_dbg()->error("Cannot link, encoder stream not available");
    OV_FAIL();
  }
  if (encStream < 0 || encStream >= ep->nrVideoStreams()) {
    ov_dbg()->error("Invalid encoder video stream nr %d", encStream);
    return OV_ERR_FAILED;
  }

  // A view count below one is raised to one, for the input and for the encoder alike.
  _inViews = std::max(1, dp->getVideoParam(decStream, "nrViews").asInt32(1));
  _encoderViews = std::max(1, encoderOf(*this).getParam("nrViews").asInt32(1));
  // Too few views give only a warning here, but `open` asserts that the input has at least as many
  // as the encoder.
  if (_inViews < _encoderViews) {
    ov_dbg()->warning("Multi-view: only %d views in input, encoder requires %d views", _inViews, _encoderViews);
  } else if (_inViews > _encoderViews) {
    ov_dbg()->warning("Multi-view: too many views in input for the encoder, excess views will be ignored.");
  }
  _smartRenderingParam = _encPar("smartRenderingOn");
  return OV_OK;
}

// Works out the frame range, describes the job, builds the pipe from that description, and then
// settles smart rendering, captions and quality logging with the encoder. Fails on a link that is
// already open.
int TransVLink::open(const AnyDict* openParams) {
  if (_open) return OV_ERR_FAILED;
  _getDbgOpts();
  const AnyDict& params = openParams ? *openParams : AnyDict::null();
  OV_ASSERT(!params.contains("startFrame") && !params.contains("stopFrame"),
            "startFrame and stopFrame are deprecated. Use inOutPoints.");
  OvCodec& encoder = encoderOf(*this);
  AnyDict input;
  _decoder->getStreamParams(OV_STREAM_VIDEO, _decStream, input);
  // Read before the steps below, since `_setRange`, `_applyChapters` and `_describeJob` all use
  // it.
  _outFramerate = encoder.getParam("framerate").asFramerate();

  _setRange(params, input);
  const bool hasChapters = _applyChapters(params, input["framerate"].asFramerate());
  const VideoJobDescription job = _describeJob(params, input);
  _takenFourCCs = takenPixelFormats(encoder);
  // Zero stands for no fixed format: the encoder has neither selected one nor named any that it
  // accepts.
  _outFourCC = _takenFourCCs.empty() ? 0 : job.outFourCC;
  _outWidth = job.outWidth;
  _outHeight = job.outHeight;
  OV_ASSERT(_inViews >= _encoderViews);
  // Until it is dismissed, an early return or an exception drops the pipe. `close` would not do
  // so, as it ignores a link that never became open.
  ScopeExit dropPipe([&] { _pipe.reset(); });
  _pipe.reset(OvProcessUtil::createVideoPipeMV(job, _encoderViews));
  if (_pipe) _setTotalVDuration(_pipe.get(), _inFrames, _totalOutFrames);
  OvProcessUtil::adjustVideoEncoder(job, _pipe.get(), _encoder, _encStream);

  // Switched off first, so that a setting left from an earlier run does not last when smart
  // rendering is not offered this time.
  trySetParam(encoder, "smartRender", 0);
  if (params["smartRender"] && !hasChapters && _pipeAllowsSmartRendering(job)) _offerSmartRendering();
  for (const MetaVHelper& source : _metaSources) {
    // Warnings are held back because a refusal is reported below as an error that names the
    // captions' file. It also fails the whole `open`, rather than leave the captions out.
    const int status = withoutWarnings(trySetParam(encoder, "ccMode", source.params));
    if (status == OV_OK) continue;
    const std::string captions = source.decoder->getParam("filename").utf8();
    if (status == OV_ERR_INVALID_PARAM) {
      ov_log()->error("Video encoder %s can not take the captions of %s, as it writes none", encoder.name(),
                      captions.c_str());
    } else {
      ov_log()->error("Video encoder %s refuses the caption settings of %s (%d)", encoder.name(), captions.c_str(),
                      status);
    }
    return status;
  }

  _finished = false;
  _framesWritten = 0;
  _qualityLogger.reset(setupLogger(openParams));
  // Nothing after this can fail; from here on `close` gives up the pipe and the logger.
  dropPipe.dismiss();
  _open = true;
  return OV_OK;
}

// Converts the requested in and out points, or the whole input when there are none, to frame
// numbers at the input's rate. `_endFrame` is the last frame itself, while `end` and the points
// are one past it.
void TransVLink::_setRange(const AnyDict& params, const AnyDict& input) {
  const OvRatio inRate = input["framerate"].asFramerate().rate();
  const OvRatio outRate = _outFramerate.rate();
  int64_t start = 0;
  int64_t end = input["frames"].asInt64();  // One past the last.
  _inOutPoints = requestedInOutPoints(params);
  if (_inOutPoints.empty()) {
    ov_dbg()->debug("VLink.open: In/out points constructed from total duration");
    _inOutPoints = InOutPoints(MediaTime(), MediaTime(end, inRate, OV_TIMESCALE));
  } else {
    ov_dbg()->debug("VLink.open: In/out points are set");
    start = inPoint().position(inRate);
    end = outPoint().position(inRate);
  }
  _startFrame = saturateTo<int>(start);
  _endFrame = saturateTo<int>(Int128{end} - 1);
  ov_dbg()->debug("VLink.open: in=%f, out=%f (sec)", inPoint().seconds(), outPoint().seconds());
  ov_dbg()->debug("VLink.open: Start frame=%d, end frame=%d", _startFrame, _endFrame);

  // An empty or reversed range counts as zero frames.
  int64_t count = std::max<int64_t>(int64_t{_endFrame} - _startFrame + 1, 0);
  // At half the rate the frames pair up.
  if (count % 2 != 0 && OvUtil::equ(2 * outRate.ratio(), inRate.ratio(), kFieldRateTolerance)) {
    // From 50 to 25 frames a second, frames 0 to 100 are 101; the end moves to 101 and the count
    // to 102, which gives 51 output frames. The added frame can lie past the end of the input.
    _endFrame = saturateTo<int>(int64_t{_endFrame} + 1);
    ++count;
  }
  _inFrames = saturateTo<int>(count);
  _totalOutFrames = saturateTo<int>(OvRatio::multyplyByRatio(count, outRate, inRate));
  // Built from the whole frame numbers, including an added one, whereas `_inOutPoints` keeps the
  // times as requested.
  _framePoints = InOutPoints(MediaTime(_startFrame, inRate, OV_TIMESCALE),
                             MediaTime(int64_t{_startFrame} + count, inRate, OV_TIMESCALE));
}

// True when there are chapters.
bool TransVLink::_applyChapters(const AnyDict& params, const OvFramerate& inFramerate) {
  // Without a list the encoder's chapters are not touched. An empty list is still passed on but
  // counts as no chapters, so it does not rule out smart rendering.
  if (!params["chapters"].isVector()) return false;
  AnyVector chapters;
  OvProcessUtil::rescaleTimePoints(params.getVector("chapters"), inFramerate.rate(), _outFramerate.rate(), &chapters);
  ov_dbg()->debug("Vlink.open: applying %d chapter points", chapters.size());
  trySetParam(encoderOf(*this), "chapters", chapters);
  return !chapters.empty();
}

// The input side comes from the decoder's stream parameters and the output side from the encoder's
// present settings. `_setRange` must have run, as the frame range is taken from the members it
// sets.
VideoJobDescription TransVLink::_describeJob(const AnyDict& params, const AnyDict& input) const {
  const OvCodec& encoder = encoderOf(*this);
  VideoJobDescription job;
  job.inWidth = input["width"].asInt32();
  job.inHeight = input["height"].asInt32();
  job.inFourCC = input["FOURCC"].asInt32();
  job.inFramerate = input["framerate"].asFramerate();
  job.inFrameAspect = input["frameAspect"].asDouble();
  job.startFrame = _startFrame;
  job.endFrame = _endFrame;
  job.topBlanking = encoder.getParam("_needTopBlanking").asInt32();
  job.outFourCC = choosePixelFormat(encoder, job.inFourCC);
  job.outFramerate = _outFramerate;
  job.outWidth = encoder.getParam("width").asInt32();
  job.outHeight = encoder.getParam("height").asInt32();
  job.filters = params.getDict("effects");
  return job;
}

// Filters ahead of a frame rate converter are told the input count and those behind it the output
// count, for example 102 and 51 when the rate is halved. The converter itself is told neither.
void TransVLink::_setTotalVDuration(OvVProcessPipe* pipe, int inFrames, int outFrames) {
  int frames = inFrames;
  for (int i = 0; OvVideoFilter* filter = pipe->filter(i); ++i) {
    if (filter->getParam("_isFramerateConverter")) {
      frames = outFrames;
    } else {
      trySetParam(*filter, "_totalFrames", frames);
    }
  }
}

// Smart rendering bypasses the pipe, so that may hold nothing but a scaler which undoes what the format itself does.
bool TransVLink::_pipeAllowsSmartRendering(const VideoJobDescription& job) const {
  if (!_pipe) return true;
  if (_pipe->count() != 1 || !hasName(*_pipe->filter(0), "scaler")) return false;
  // With 8 blank lines on top, an input of 1080 lines for an encoder of 1088 passes, and so does
  // one that already has 1088. The widths must be equal.
  const bool onlyBlanks = job.topBlanking != 0 && job.inWidth == job.outWidth &&
                          (job.inHeight == job.outHeight - job.topBlanking || job.inHeight == job.outHeight);
  const bool widensDv100 =
      hasName(*_decoder, OV_PLUGIN_DV_CAMERA_DECODER) && hasName(encoderOf(*this), OV_PLUGIN_DV_ENCODER) &&
      ((job.inWidth == 960 && job.outWidth == 1280) || (job.inWidth == 1440 && job.outWidth == 1920));
  return onlyBlanks || widensDv100;
}

// Gives up quietly at the first sign that either side can not do it, and the link then encodes as
// usual. The encoder is asked about this very range, so `_setRange` must have run.
void TransVLink::_offerSmartRendering() {
  Any description = smartRenderParams(*this);
  if (description.asDict().empty()) return;
  description.asDict().set("frame0", _startFrame);
  description.asDict().set("nrFrames", _inFrames);
  OvCodec& encoder = encoderOf(*this);
  if (!askSmartRenderPossible(encoder, description)) return;
  if (trySetParam(encoder, "smartRender", 1) == OV_ERR_INVALID_PARAM) return;
  if (trySetParam(encoder, "decoderStruct", description) == OV_ERR_INVALID_PARAM) return;
  // Comes last, so that the decoder is switched over only once the encoder has taken both
  // settings.
  trySetParam(*_decoder, "smartRenderingOn", Pair(OV_STREAM_VIDEO, _decStream));
}

// The caller owns the result. Null means no logging, because none was requested, the encoder can
// not supply the figures, or the log did not start; `open` goes on in each case.
OvPSNRLogger* TransVLink::setupLogger(const AnyDict* params) {
  if (!params || params->getVector("qualityStats").empty()) return nullptr;
  OvCodec& encoder = encoderOf(*this);
  trySetParam(encoder, "getQualityStats", 1);
  // Reading the setting back shows whether the encoder supports it, as the result of the attempt
  // above is not looked at.
  if (!encoder.getParam("getQualityStats")) {
    ov_log()->error("Encoder %s does not support PSNR logging.", encoder.name());
    return nullptr;
  }

  // Assigns just the list part of the object. `writeLog` needs it at the end of the run, when the
  // open parameters may be gone.
  _qualitySetup.AnyVector::operator=(params->get("qualityStats").asVector());
  const OvMuxer* muxer = _encoder->muxer();
  auto logger = std::make_unique<OvPSNRLogger>();
  if (logger->startLogging(muxer ? muxer->stream(OV_STREAM_VIDEO, _encStream) : nullptr) != OV_OK) {
    // Undoes the request above, so that the encoder does not gather figures that nobody reads.
    trySetParam(encoder, "getQualityStats", 0);
    ov_dbg()->info("Can not start logging.");
    return nullptr;
  }
  return logger.release();
}

void TransVLink::writeLog(OvPSNRLogger* logger) {
  if (!logger) return;
  trySetParam(encoderOf(*this), "getQualityStats", 0);
  logger->writeLog(_qualitySetup);
  logger->stopLogging();
}

int TransVLink::close() {
  if (!_open) return OV_OK;
  // The link ends up closed whatever a codec throws.
  _open = false;
  // Moved into locals, so that the pipe and the logger are freed even if a call below throws, and
  // the members are already empty by then.
  const CodecPtr<OvVProcessPipe> pipe = std::move(_pipe);
  const std::unique_ptr<OvPSNRLogger> logger = std::move(_qualityLogger);
  const int framesWritten = std::exchange(_framesWritten, -1);

  // The log is finished before the pipe is closed, and only the pipe's status is returned.
  writeLog(logger.get());
  const int status = pipe ? pipe->close() : OV_OK;
  _logLine(OV_LOG_DEBUG, "closed, %d frames written", framesWritten);
  return status;
}

// In percent: 51 of 102 frames give 50. A range without output frames gives 0 instead of a
// division by zero.
double TransVLink::completed() const { return _totalOutFrames > 0 ? _framesWritten * 100.0 / _totalOutFrames : 0.0; }

// The filter belongs to the pipe, so the pointer must not be used after `close`.
OvCodec* TransVLink::filter(const char* name, int n) { return _pipe ? _pipe->filterByName(name, n) : nullptr; }

// Has to be called before `open`, which hands the parameters of the sources to the encoder. The
// decoder is kept as a plain pointer and must outlive its use here.
int TransVLink::addMetaSource(OvDecodePipe* dp, int, int stream, const MetaProcessParams& params) {
  OV_ASSERT(dp);
  _metaSources.push_back({dp, stream, params});
  return OV_OK;
}

OvDecodePipe* TransVLink::metaSource(int index) {
  return index >= 0 && index < nrMetaSources() ? _metaSources[index].decoder : nullptr;
}

int TransVLink::metaSourceStreamNr(int index) const {
  return index >= 0 && index < nrMetaSources() ? _metaSources[index].stream : -1;
}

void TransVLink::log() const {
  ov_dbg()->debug("--- VLink @ %p ---", static_cast<const void*>(this));
  // Lets a link be logged before `init` has given it its two ends.
  if (!_decoder || !_encoder) return ov_dbg()->debug("missing components");
  logLinkEnds(*this, {"profile", "type", "pal", "width", "height", "frameAspect", "bitrate", "quantization",
                      "framerate", "N", "M", "chroma"});
  logLinkFilters(_pipe.get());
}
