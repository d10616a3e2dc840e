// The members of OvProcessUtil that plan and build video pipes.

#include <cmath>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/encoder.h"
#include "core/codec/plugin.h"
#include "core/codec/video_filter.h"
#include "core/media/detail/usual_matrix.h"
#include "core/transcode/detail/pipe_filters.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/filter_modes.h"
#include "core/transcode/process_util.h"

namespace {

using FilterPtr = CodecPtr<OvVideoFilter>;

// In frames per second. 24 and 23.976 differ by 0.024 and are converted, while 29.97 and
// 30000/1001 differ by about 0.00003 and count as the same rate.
constexpr double kRateChangeThreshold = 0.001;

// The frames as they leave the filters planned so far.
struct Picture {
  uint32_t fourcc;
  int width;
  int height;
  bool interlaced;

  // Half the height, rounded down to an even number: 1080 gives 540, but 486 gives 242 and not
  // 243.
  void keepOneField() { height = height / 4 * 2; }
};

// The first module of that name that comes from a plug-in library, or null.
OvModule* suppliedModule(const char* name) {
  // The registry marks its end with a null module, and among modules of the same name the first
  // one wins.
  for (int i = 0; OvModule* module = ov_registry()->module(i); ++i) {
    if (comesFromAPlugin(*module) && std::string_view(module->name()) == name) return module;
  }
  return nullptr;
}

// A filter for which a plug-in's module is preferred to the built-in one.
FilterPtr replaceableFilter(const char* name, const char* role) {
  if (OvModule* module = suppliedModule(name)) {
    ov_dbg()->write("Using user supplied %s:%s", role, module->plugin()->getAttr("filename").utf8().c_str());
    FilterPtr filter = adoptCodec<OvVideoFilter>(module->create());
    // A plug-in filter that cannot be created or initialised is passed over, and the request falls
    // through to the general lookup below.
    if (filter && filter->init() == OV_OK) return filter;
  }
  return requireCodec<OvVideoFilter>(name);
}

// Null unless the job has that filter switched on. `params` are set before its state is restored.
FilterPtr standardFilter(const VideoJobDescription& job, const char* name,
                         std::initializer_list<std::pair<const char*, Any>> params = {}) {
  const AnyDict& state = job.filters.getDict(name);
  // The planners pass this null on, and `planFilters` leaves it out of the list.
  if (!state["_on"]) return nullptr;
  FilterPtr filter = requireCodec<OvVideoFilter>(name, params);
  filter->restore(state);
  return filter;
}

// Like the other planners that change the picture, it writes the new shape back, so that the
// filters planned after it work from what they will really receive.
FilterPtr planRotation(const VideoJobDescription& job, Picture& picture) {
  FilterPtr filter = standardFilter(job, "rotate");
  if (filter) {
    // The call writes its results into `picture`, so the inputs are read from a copy.
    const Picture in = picture;
    OvUtil::rotateDimensions(filter->getParam("angle").asInt32(), in.fourcc, in.width, in.height, picture.fourcc,
                             picture.width, picture.height);
  }
  return filter;
}

FilterPtr planCrop(const VideoJobDescription& job, Picture& picture) {
  // The cropper is told the size of the picture that reaches it, which after a rotation is not the
  // job's input size, and only then gets its saved state. The output size is read back from the
  // filter afterwards.
  FilterPtr filter = standardFilter(
      job, "cropper",
      {{"inputWidth", picture.width}, {"inputHeight", picture.height}, {"inputFrameAspect", job.inFrameAspect}});
  if (filter) {
    picture.width = filter->getParam("outputWidth").asInt32();
    picture.height = filter->getParam("outputHeight").asInt32();
  }
  return filter;
}

FilterPtr planDeinterlacing(const VideoJobDescription& job, Picture& picture) {
  FilterPtr filter = standardFilter(job, "deinterlace");
  // One field has all the rows that such an output can show.
  if (!filter && picture.interlaced && !job.outFramerate.interlaced() && job.outHeight <= picture.height / 2) {
    filter = requireCodec<OvVideoFilter>("deinterlace", {{"deinterlace", "top"}});
  }
  if (filter) {
    const Any method = filter->getParam("deinterlace");
    // These methods leave frames of one field, half as high. With other methods the height stays
    // as it was.
    if (method == "top" || method == "bottom" || method == "bob") picture.keepOneField();
    picture.interlaced = false;
  }
  return filter;
}

// Whether the job says that the matrix changes from `from` to `to`, or its heights suggest it and it does not object.
bool changesMatrix(const VideoJobDescription& job, const Picture& picture, OvYUVMatrix from, OvYUVMatrix to) {
  if (job.inMatrix == from && job.outMatrix == to) return true;
  // Going by heights, three must agree: the source and the picture as filtered so far must both
  // usually have `from`, and the output `to`. A picture that is merely cropped to a smaller height
  // thus does not pass for a change. A job that names `to` for its input or `from` for its output
  // rules the guess out.
  return job.inMatrix != to && job.outMatrix != from && usualMatrix(job.inHeight) == from &&
         usualMatrix(picture.height) == from && usualMatrix(job.outHeight) == to;
}

FilterPtr planScaling(const VideoJobDescription& job, const Picture& picture) {
  const bool toSd = changesMatrix(job, picture, OV_YUV_MATRIX_BT709, OV_YUV_MATRIX_BT601);
  const bool toHd = changesMatrix(job, picture, OV_YUV_MATRIX_BT601, OV_YUV_MATRIX_BT709);
  const bool fits = picture.width == job.outWidth && picture.height == job.outHeight && picture.fourcc == job.outFourCC;
  // Matching size and format are not enough to do without a scaler, since it also adds the
  // blanking lines and converts the matrix.
  if (fits && job.topBlanking == 0 && !toSd && !toHd) return nullptr;

  FilterPtr scaler = replaceableFilter("scaler", "scaler");
  setParams(*scaler, {{"outWidth", job.outWidth},
                      {"outHeight", job.outHeight},
                      {"topBlankingLines", job.topBlanking},
                      {"FOURCC", job.outFourCC}});
  const auto setMatrices = [&](OvYUVMatrix in, OvYUVMatrix out) {
    setParams(*scaler, {{"inITU", in}, {"outITU", out}});
  };
  const OvYUVMatrix usual = usualMatrix(job.inHeight);
  // At most one of the two flags can be set, because the explicit matrices and the usual matrix of
  // the source height each point one way only.
  if (toSd) {
    setMatrices(OV_YUV_MATRIX_BT709, OV_YUV_MATRIX_BT601);
  } else if (toHd) {
    setMatrices(OV_YUV_MATRIX_BT601, OV_YUV_MATRIX_BT709);
  } else if (usualMatrix(job.outHeight) == usual && usualMatrix(picture.height) != usual) {
    // Left to itself the scaler would guess a change from the height of a field or of a cropped picture.
    setMatrices(usual, usual);
  }
  return scaler;
}

FilterPtr rateConverter(const OvFramerate& in, const OvFramerate& out) {
  FilterPtr converter = replaceableFilter("frconvert", "framerate converter");
  setParams(*converter, {{"inFramerate", in}, {"outFramerate", out}});
  return converter;
}

// `pre` brings the input to the rate that `main` expects, and both are null when the rate stays.
// `weavesFields` keeps `main` behind the geometry filters, which have to see whole frames and not
// woven fields.
struct RateChain {
  FilterPtr pre;
  FilterPtr main;
  bool weavesFields = false;
};

// A chain whose main converter weaves frames of the rate `middle`.
RateChain weavingChain(const OvFramerate& in, const OvFramerate& middle, const OvFramerate& out) {
  // There is no first converter when the input already has the rate `middle`.
  return {in.rate() == middle.rate() ? nullptr : rateConverter(in, middle), rateConverter(middle, out), true};
}

RateChain planRateChange(const VideoJobDescription& job, const Picture& picture) {
  // Takes the scan type from the planned picture and not from the job, so a source that is
  // deinterlaced on the way counts as progressive.
  const OvFramerate in(job.inFramerate.rate().ratio(), picture.interlaced ? OV_TOP_FIELD_FIRST : OV_PROGRESSIVE);
  const OvFramerate& out = job.outFramerate;
  // Compares rates alone: going from interlaced to progressive at the same rate adds no converter.
  if (std::abs(job.inFramerate.rate().ratio() - out.rate().ratio()) <= kRateChangeThreshold) return {};

  // Each output field can get a frame of its own when there are two input frames per output frame.
  // From 50p to 25 interlaced frames, 50 >= 50 holds and one converter is enough; from 60p a first
  // converter goes down to 50. The small tolerance absorbs rounding in the ratios.
  if (!in.interlaced() && out.interlaced() && in.rate().ratio() >= 2 * out.rate().ratio() - 1e-8) {
    OvFramerate fieldRate = out;
    fieldRate.setRate(OvRatio(2 * out.rate().num, out.rate().den));
    RateChain chain = weavingChain(in, fieldRate, out);
    setParams(*chain.main,
              {{"pulldown", 0}, {"interlace", out.isTopFirst() ? OV_TOP_FIELD_FIRST : OV_BOTTOM_FIELD_FIRST}});
    return chain;
  }
  if ((in.is23p() || in.is24p()) && (out.is59i() || out.is60i())) {
    // The pulldown starts from the film rate that belongs to the output: 24p for a 59i output is
    // first converted to 23p, while 23p goes straight into the main converter.
    const OvFramerate& film = out.is59i() ? OvFramerate::f23p() : OvFramerate::f24p();
    RateChain chain = weavingChain(in, in == film ? in : film, out);
    chain.main->setParam("pulldown", 1);
    return chain;
  }
  return {nullptr, rateConverter(in, out)};
}

FilterList<OvVideoFilter> planFilters(const VideoJobDescription& job) {
  Picture picture{job.inFourCC, job.inWidth, job.inHeight, job.inFramerate.interlaced() != OV_PROGRESSIVE};
  // The elements of a braced list are evaluated from left to right, so each planner sees the
  // picture as the ones before it left it. The order is also that of the filters in the pipe;
  // moving an entry changes both.
  FilterPtr geometry[] = {standardFilter(job, "flipper"), planRotation(job, picture), planCrop(job, picture),
                          planDeinterlacing(job, picture), planScaling(job, picture)};
  // Has to follow the geometry, because deinterlacing decides whether the input counts as
  // interlaced.
  RateChain rate = planRateChange(job, picture);
  CustomFilters<OvVideoFilter> custom(job.filters.getVector("customFilters"));

  FilterList<OvVideoFilter> filters = std::move(custom.front);
  const auto add = [&filters](FilterPtr& filter) {
    if (filter) filters.push_back(std::move(filter));
  };
  // Frames that are to be dropped go first, so that no work is spent on them.
  if (!rate.weavesFields && job.inFramerate.rate().ratio() > job.outFramerate.rate().ratio()) add(rate.main);
  for (FilterPtr& filter : geometry) add(filter);
  add(rate.pre);
  // Adds nothing if the converter already went to the front, since moving it into the list leaves
  // a null pointer.
  add(rate.main);
  for (FilterPtr& filter : custom.back) add(filter);
  return filters;
}

OvVProcessPipe* opened(CodecPtr<OvVProcessPipe> pipe) {
  // Until `release` the smart pointer owns the pipe; after it the caller does.
  OV_ASSERT(pipe->open() == OV_OK);
  return pipe.release();
}

const char* cropModeName(int cropperMode) {
  // Every mode but these two, including values unknown here, becomes "scale".
  return cropperMode == OV_CROP_LETTERBOX ? "pad_16_9_to_4_3"
         : cropperMode == OV_CROP_MIDDLE  ? "crop_16_9_to_4_3"
                                          : "scale";
}

}  // namespace

OvVProcessPipe* OvProcessUtil::createVideoPipe(const VideoJobDescription& job) {
  return createVideoPipeAux(job, nullptr, false);
}

// Null means that the job needs no filters, so callers must be ready to work without a pipe.
// Otherwise the caller owns the result, which is still closed if `dontOpen` is set.
OvVProcessPipe* OvProcessUtil::createVideoPipeAux(const VideoJobDescription& job, const char* moduleName,
                                                  bool dontOpen) {
  FilterList<OvVideoFilter> filters = planFilters(job);
  if (filters.empty()) return nullptr;
  auto pipe = createCodec<OvVProcessPipe>(moduleName ? moduleName : "vprocess");
  OV_ASSERT(pipe, "invalid name for vprocess module");
  for (FilterPtr& filter : filters) appendToPipe(*pipe, filter);
  return dontOpen ? pipe.release() : opened(std::move(pipe));
}

OvVProcessPipe* OvProcessUtil::createVideoPipeMV(const VideoJobDescription& job, int views) {
  if (views < 2) return createVideoPipe(job);
  // Left closed, because the number of views and the job have to be set before the pipe opens.
  CodecPtr<OvVProcessPipe> pipe(createVideoPipeAux(job, "mvprocess", true));
  if (!pipe) return nullptr;
  // The pipe gets the address of `job` and not a copy, so `job` must live for as long as the pipe
  // uses it.
  setParams(*pipe, {{"nrViews", views}, {"jobDescription", Any::pointer(&job)}});
  return opened(std::move(pipe));
}

void OvProcessUtil::adjustVideoEncoder(const VideoJobDescription& job, OvVProcessPipe* pipe, OvEncodePipe* ep,
                                       int encStream) {
  OvVideoEncoder* encoder = ep ? ep->videoEncoder(encStream) : nullptr;
  OV_ASSERT(encoder);
  adjustVideoEncoder(job, pipe, *encoder);
}

void OvProcessUtil::adjustVideoEncoder(const VideoJobDescription& job, OvVProcessPipe* pipe, OvVideoEncoder& encoder) {
  // A null pipe is treated like one without filters.
  const auto find = [pipe](const char* name) { return pipe ? pipe->filterByName(name, 0) : nullptr; };
  const bool fieldsRemain =
      job.inFramerate.interlaced() && !job.outFramerate.interlaced() && !find("deinterlace") && !find("bobber");
  if (encoder.getParam("canDeinterlace")) {
    if (fieldsRemain) ov_dbg()->write("video encoder %s will deinterlace video", encoder.name());
    // Set in both cases, so that a value from an earlier job does not linger in the encoder.
    encoder.setParam("deinterlaceVideo", fieldsRemain);
  } else if (fieldsRemain) {
    ov_log()->warning("Input video is interlaced, while output is progressive. Suggesting usage of deinterlace filter");
  }
  if (const OvVideoFilter* cropper = find("cropper")) {
    trySetParam(encoder, "cropMode", cropModeName(cropper->getParam("mode").asInt32()));
  }
}

void OvProcessUtil::rescaleTimePoints(const AnyVector& points, const OvRatio& from, const OvRatio& to, AnyVector* out) {
  OV_ASSERT(out);
  // With no points `*out` keeps what it held.
  if (points.empty()) return;
  OV_ASSERT(points.front().isInt());
  // The first point decides for all of them whether they are read and written as 64-bit or 32-bit
  // integers.
  const bool wide = points.front().isInt64();
  // Collected apart from `*out`, so `out` may point to the same vector as `points`.
  AnyVector rescaled;
  for (const Any& point : points) {
    const long long value = OvRatio::multyplyByRatio(wide ? point.asInt64() : point.asInt32(), to, from);
    // A 32-bit result that does not fit is held at the limit of int instead of wrapping round.
    rescaled.append(wide ? Any(value) : Any(saturateTo<int>(value)));
  }
  *out = std::move(rescaled);
}
