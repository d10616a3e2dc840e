// OvProcessUtil::getGammaCorrection.

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "core/arch/detail/file_system.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/file.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/test_generator.h"
#include "core/media/color_converter.h"
#include "core/stream/buf_stream.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/process_util.h"

namespace {

constexpr int kClipFrames = 10;
constexpr int kBars = 11;
constexpr double kFullLevel = 255.0;

/// Of the bars between black and white, which no gamma moves; level i should be (i + 1) / 10.
using Levels = std::array<double, kBars - 2>;

// Returning nullopt lets a caller log and give up in one statement, whatever type its optional
// holds.
std::nullopt_t failure(const std::string& message) {
  ov_dbg()->error("[getGammaCorrection] %s", message.c_str());
  return std::nullopt;
}

// The frame is reached through the decoder, so callers convert or measure it while the decoder
// still exists.
const OvFrame* firstFrame(OvDecodePipe& decoder) {
  decoder.select(OV_STREAM_VIDEO, 0);
  decoder.seekToFrame(0, 0);
  return decoder.getFramePtr(0);
}

// Draws the bars in the encoder's own size, so the frames fit it without scaling. The encoder must
// have its final width and height by then, which is why encodeClip calls this after opening the
// pipe. The result is a converted frame that outlives the generator.
std::optional<OvFrame> grayBarsFor(const OvVideoEncoder& encoder) {
  GeneratorVParams video;
  video.framerate = OvFramerate::f25p();
  video.width = encoder.getParam("width").asInt32();
  video.height = encoder.getParam("height").asInt32();
  video.frameAspect = 1.0;
  const CodecPtr<OvDecodePipe> generator(OvTestGenerator::create(&video, nullptr));
  if (!generator) return failure("can not create test generator");
  generator->setParam("mode", "graybar");
  if (generator->open() != OV_OK) return failure("can not open test generator");

  const OvFrame* frame = firstFrame(*generator);
  OvFrame bars;
  if (!frame || OvColorConverter(OV_FCC_BGR3).convert(*frame, bars) != OV_OK) {
    return failure("can not get test generator frame");
  }
  return bars;
}

/// Returns the path of the clip.
std::optional<Any> encodeClip(int profile, const std::string& folder) {
  const CodecPtr<OvEncodePipe> pipe(OvEncodePipe::create());
  if (!pipe) return failure("internal error");
  if (pipe->applyPreset(profile) != OV_OK) return failure(ovFormat("can not apply profile %d", profile));
  if (pipe->addVideoStream() < 0) return failure(ovFormat("can not video stream to %d profile", profile));

  const Any extension = pipe->getParam("extension");
  const bool named = extension.isString() && extension.isTrue();
  const Any file = OvFile::joinPath(folder, OvFile::changeExt("gamma", named ? extension.asString() : "xxx"));
  pipe->setParam("filename", file);
  OvBufStream* stream = pipe->muxer() ? pipe->muxer()->stream(OV_STREAM_VIDEO, 0) : nullptr;
  // The stream is enabled before the pipe opens.
  if (stream) stream->setEnabled(true);
  if (!stream || !pipe->videoEncoder() || pipe->open() != OV_OK) {
    return failure("can not open encoder, filename=" + file.utf8());
  }

  std::optional<OvFrame> bars = grayBarsFor(*pipe->videoEncoder());
  if (!bars) return std::nullopt;
  // One frame that arrives is enough.
  for (int i = 0; i < kClipFrames; ++i) {
    // The result of failure() is dropped on purpose: a failed write is logged and the loop goes
    // on.
    if (pipe->writeFrame(&*bars) != OV_OK) failure("can not write to encoder");
  }
  // The pipe is closed before the path is returned, since the caller opens the same file for
  // reading next.
  pipe->close();
  return file;
}

std::optional<Levels> levelsOf(const OvFrame& decoded) {
  // The smallest width for which each sampled column lies inside the frame. The last one is at 9.5
  // * width / 11 + 0.5, cut to an integer: width 4 gives column 3, the last, while width 3 would
  // also give 3 and miss the frame.
  constexpr int kLeastWidth = 4;
  constexpr int kGreen = 1;
  if (!decoded.inited() || decoded.width() < kLeastWidth || decoded.height() < 1) return failure("can get bgr frame");
  OvFrame frame;
  if (OvColorConverter(OV_FCC_BGR4).convert(decoded, frame) != OV_OK) return failure("can get bgr frame");

  Levels levels;
  const double step = frame.width() / static_cast<double>(kBars);
  for (size_t bar = 1; bar <= levels.size(); ++bar) {
    // The middle of the bar, rounded. At a width of 720 a bar is about 65.45 wide, so bar 1 is
    // read at column 98, well away from the edges that compression blurs.
    const int x = static_cast<int>(bar * step + step * 0.5 + 0.5);
    // The bars are gray, so one channel is enough to give the level.
    levels[bar - 1] = frame.pixelPtr(x, frame.height() / 2)[kGreen] / kFullLevel;
  }
  return levels;
}

std::optional<Levels> decodeLevels(const char* module, const Any& file) {
  const CodecPtr<OvDecodePipe> decoder = createCodec<OvDecodePipe>(module);
  if (!decoder) return failure(ovFormat("can not create decoder %s", module));
  // Switches off the decoder's own correction, which would otherwise be part of what is measured.
  trySetParam(*decoder, "gammaCorrection", 0.0);
  decoder->setParam("filename", file);
  if (decoder->open() != OV_OK || decoder->nrVideoStreams() < 1) {
    return failure(ovFormat("can not open %s with decoder %s", file.utf8().c_str(), module));
  }
  const OvFrame* frame = firstFrame(*decoder);
  return frame ? levelsOf(*frame) : failure("can not read frame");
}

/// The root of the mean squared distance between the corrected levels and those generated.
double errorAfter(double gamma, const Levels& levels) {
  // An exponent below 1 brightens levels between 0 and 1, so a positive gamma makes up for a
  // decoder that shows them too dark. For 0.25 it is 1 / 1.252, or about 0.8. It stays positive
  // over the range that fitGamma tries, down to -0.8.
  const double exponent = 1 / (((gamma + 1) * 100 + 0.2) * 0.01);
  double sum = 0.0;
  for (size_t i = 0; i < levels.size(); ++i) {
    const double distance = std::pow(levels[i], exponent) - (i + 1) / 10.0;
    sum += distance * distance;
  }
  return std::sqrt(sum / levels.size());
}

double fitGamma(const Levels& levels) {
  constexpr int kMostHundredths = 80;
  constexpr int kLeastHundredths = 2;
  int best = 0;
  double leastError = INFINITY;
  // Counting in whole hundredths avoids the drift of a repeatedly added 0.01 and makes sure that
  // exactly 0 is tried.
  for (int hundredths = -kMostHundredths; hundredths <= kMostHundredths; ++hundredths) {
    const double error = errorAfter(hundredths / 100.0, levels);
    ov_dbg()->info("gc=%f, diff=%f", hundredths / 100.0, error * kFullLevel);
    if (error < leastError) {
      best = hundredths;
      leastError = error;
    }
  }
  // A best fit of one hundredth either way is reported as no correction; 0.02 is the smallest that
  // is returned.
  return std::abs(best) < kLeastHundredths ? 0.0 : best / 100.0;
}

std::optional<Levels> measureLevels(const char* decoder, int profile) {
  const std::string prefix = systemPath(OvFile::joinPath(ov_registry()->tempDir(), "gamma"));
  const std::optional<std::string> folder = makePrivateFolder(prefix);
  if (!folder) return failure("can not open encoder, filename=" + prefix);
  // Runs on each way out from here on, after the result has been formed. decodeLevels has released
  // its decoder by then, so the clip is no longer in use when its folder goes.
  const ScopeExit cleanUp([&] { removeFolderTree(*folder); });

  const std::optional<Any> file = encodeClip(profile, *folder);
  return file ? decodeLevels(decoder, *file) : std::nullopt;
}

}  // namespace

// Encodes known gray bars with the profile, decodes them with the given decoder and fits the gamma
// that best restores the levels. Without a measurement the result is 0.0, the same as for a
// decoder that needs no correction, so a caller can't tell the two apart.
double OvProcessUtil::getGammaCorrection(const char* decoder, int profile) {
  std::optional<Levels> levels;
  guardedCall("[getGammaCorrection]", [&] { levels = measureLevels(decoder ? decoder : "", profile); });
  return levels ? fitGamma(*levels) : 0.0;
}
