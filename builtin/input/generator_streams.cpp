/*
 * Draws the numbered test pictures and loops the sound that make up the generator's streams. For
 * video, one still picture is loaded or created and the pattern drawn on it; each frame is then
 * that picture given to every view, with counters on top unless gray bars are shown. For audio, a
 * one-second loop is built from a clip and silence, and reads copy from it at the position modulo
 * its length. `open` has to succeed before the other calls, since it sets up the pictures, the
 * buffers and `params`, which later changes of duration, rate or aspect keep up to date.
 */
#include "builtin/input/generator_streams.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/codec/test_generator.h"
#include "core/media/image.h"
#include "core/media/sound_bytes.h"

namespace {

constexpr int kLeastSide = 32;
constexpr int kMaxViews = 10;
constexpr int kSoundClip = 0;

/// The "duration" of a description, or else the number of frames or samples under `countKey`.
MediaTime durationOf(const AnyDict& description, const char* countKey, const OvRatio& rate) {
  // The duration wins when both are given, and the count is looked at only without it. For a count
  // at 30000/1001, the timescale is 30000 and each frame lasts exactly 1001 units.
  if (const std::optional<MediaTime> duration = generatorDuration(description["duration"])) return *duration;
  OV_ASSERT(description[countKey].isInt(), "testgen: duration not set");
  // In the rate's own timescale, so that no frame is lost to truncation.
  return MediaTime(description[countKey].asInt64(), rate, std::max(rate.num, 1));
}

/// Every frame shows the first picture, so of a list only the first that loads matters.
bool loadPicture(const Any& source, OvFrame& picture) {
  // Lists may be nested, and `any_of` stops at the first element that loads. An empty list loads
  // nothing, which makes `_makePicture` assert.
  if (source.isVector()) {
    return std::ranges::any_of(source.asVector(), [&](const Any& element) { return loadPicture(element, picture); });
  }
  if (source.isText()) return OvImage::loadFrame(picture, source) == OV_OK;
  const OvFrame* frame = source.asPointer<OvFrame>();
  return frame && frame->width() > 0 && frame->height() > 0 && picture.copy(*frame) == OV_OK;
}

}  // namespace

std::optional<OvFramerate> generatorRate(const Any& value) {
  if (value.isFramerate()) return value.asFramerate();
  if (value.isFloat()) return OvFramerate(value.asDouble());
  return std::nullopt;
}

std::optional<MediaTime> generatorDuration(const Any& value) {
  if (value.isMediaTime()) return value.asMediaTime();
  if (value.isFloat()) return MediaTime(value.asDouble(), OV_TIMESCALE);
  return std::nullopt;
}

// The order of steps matters. The picture comes first, because its actual size sets the width, the
// height and the default aspect. `_duration` must be known before `_publishRate`, which derives
// the frame count from it, and the aspect must be in `params` before `_drawPicture` reads it
// there.
int VideoGenerator::open(const AnyDict& description, const Any& mode) {
  const std::optional<OvFramerate> rate = generatorRate(description["framerate"]);
  OV_ASSERT(rate, "testgen: framerate not set");
  _rate = *rate;
  _rate.setDf(false);
  _grayBars = mode.utf8() == "graybar";
  if (const int status = _makePicture(description)) return status;

  const int width = _picture.width();
  const int height = _picture.height();
  const int askedViews = description.getInt32("nrViews");
  // A count outside 1 to 10 falls back to a single view and is not clamped, so 12 gives 1.
  const int views = askedViews >= 1 && askedViews <= kMaxViews ? askedViews : 1;
  params = {{"codec", _picture.str_four_cc()},
            {"videoCodec", _picture.str_four_cc()},
            {"FOURCC", _picture.four_cc()},
            {"nrViews", views},
            {"width", width},
            {"height", height}};
  const double aspect = description["frameAspect"].asDouble();
  _publishAspect(aspect > 0 && std::isfinite(aspect) ? aspect : static_cast<double>(width) / height);
  _duration = durationOf(description, "frames", _rate.rate());
  _publishRate();

  _pattern.emplace(width, height);
  _drawPicture();
  if (const int status = _makeViews(views)) return status;
  // Draws frame 0 and marks it as just positioned, so that the first `read` delivers 0 and not 1.
  seek(0);
  return OV_OK;
}

int VideoGenerator::_makePicture(const AnyDict& description) {
  if (description["picture"].isValid()) {
    OV_ASSERT(loadPicture(description["picture"], _picture), "testgen: no pics loaded");
    return OV_OK;
  }
  const int width = description.getInt32("width");
  const int height = description.getInt32("height");
  // Only the longer side has to reach the minimum: 32x1 is accepted, 31x31 is not.
  OV_ASSERT(std::min(width, height) >= 1 && std::max(width, height) >= kLeastSide,
            "testgen: No picture and invalid dimensions specified");
  return _picture.init(OV_FCC_BGR4, width, height);
}

int VideoGenerator::_makeViews(int count) {
  // Sized once, because the addresses of the elements go into the chain below and out through
  // `frame()`; growing the vector later could leave them dangling.
  _views.resize(count);
  TPtrList<OvFrame> chain;
  for (OvFrame& view : _views) {
    if (const int status = view.copy(_picture)) return status;
    chain.append(&view);
  }
  OvFrame_linkViews(chain);
  return OV_OK;
}

void VideoGenerator::read() {
  // After `seek(10)` the first read keeps frame 10 and the second draws 11. The sum is made in 64
  // bits, so that the number stops at the largest int and does not overflow.
  if (!_justPositioned) _drawViews(saturateTo<int>(int64_t{_number} + 1));
  _justPositioned = false;
}

void VideoGenerator::seek(int number) {
  _drawViews(number);
  _justPositioned = true;
}

void VideoGenerator::setDuration(const MediaTime& duration) {
  _duration = duration;
  params.set("duration", duration.seconds());
  params.set("vDuration", duration.seconds());
  // Follows from the duration and the current rate, 10 seconds at 25 frames a second being 250; a
  // negative duration gives 0.
  params.set("frames", saturateTo<int>(std::max(duration.position(_rate), 0LL)));
}

// Keeps the duration and recomputes the frame count, so 250 frames at 25 a second become 500 at
// 50. The still picture is redrawn before the views, which are made from it, and the frame number
// stays.
void VideoGenerator::setRate(const OvFramerate& rate) {
  _rate = rate;
  _publishRate();
  _drawPicture();
  _drawViews(_number);
}

void VideoGenerator::setAspect(double frameAspect) {
  _publishAspect(frameAspect);
  _drawPicture();
  _drawViews(_number);
}

void VideoGenerator::_publishRate() {
  params.set("framerate", _rate);
  params.set("pal", truncateTo<int>(_rate.rate().ratio() * 100) % 25 == 0);
  setDuration(_duration);
}

void VideoGenerator::_publishAspect(double frameAspect) {
  params.set("frameAspect", frameAspect);
  // For 720x576 shown at 16:9 this is 576 * 1.778 / 720, about 1.42.
  params.set("pixelAspect", _picture.height() * frameAspect / _picture.width());
}

// Does the drawing that all frames share, so it is repeated only when the rate or the aspect
// changes.
void VideoGenerator::_drawPicture() {
  _picture.framerate = _rate;
  if (_grayBars) {
    _pattern->drawGrayBars(_picture);
  } else {
    _pattern->drawStill(_picture, _rate, params.getDouble("frameAspect"), params.getDouble("pixelAspect"));
  }
}

// Starts each view afresh from the still picture, which removes the counters of the frame before.
// Views are numbered from 1.
void VideoGenerator::_drawViews(int number) {
  _number = number;
  int index = 0;
  for (OvFrame& view : _views) {
    view = _picture;
    view.frameNumber = number;
    if (!_grayBars) _pattern->drawCounters(view, ++index);
  }
}

int AudioGenerator::open(const AnyDict& description) {
  const std::unique_ptr<OvPcm> clip(OvSoundBytes::create(kSoundClip));
  if (!clip) return OV_ERR_NO_MEMORY;
  const int rate = clip->sampleRate;
  for (OvPcm* second : {&_loop, &_output}) {
    if (const int status = second->init(rate, clip->channels, clip->bytesPerSample, rate)) return status;
  }
  _loop.write(clip->count, clip->buffer);
  // Fills the loop up to one second: a clip of 12,000 samples at 48,000 a second is followed by
  // 36,000 of silence. This counts on a clip no longer than that second.
  _loop.addSilence(rate - clip->count);

  _silent = description["mode"].asInt32() != OV_GENERATOR_SOUND;
  params = {{"codec", "PCM"},
            {"samplerate", rate},
            {"channels", clip->channels},
            {"bitsPerSample", clip->bytesPerSample * 8},
            {"bytesPerSample", clip->bytesPerSample}};
  // Has to follow the setup of the loop, whose sample rate turns the duration into a number of
  // samples.
  setDuration(durationOf(description, "samples", OvRatio(rate)));
  return OV_OK;
}

int AudioGenerator::read(int count) {
  if (count < 0) return OV_ERR_INVALID_ARG;
  // Done before the test for the end, so that a read there leaves an empty buffer and not the
  // samples of the read before.
  _output.count = 0;
  _output.meta = _position;
  if (_position >= _total) return OV_ERR_END_OF_STREAM;

  const int wanted = static_cast<int>(std::min<int64_t>(count, _total - _position));
  if (wanted > _output.capacity) _output.grow(wanted - _output.capacity);
  if (_silent) _output.addSilence(wanted);
  // Silence has already met the condition. Otherwise the loop is copied in pieces that stop at its
  // end: with 48,000 samples in it, a read of 3,000 from position 47,000 takes 1,000 from offset
  // 47,000 and 2,000 from offset 0.
  while (_output.count < wanted) {
    const int offset = static_cast<int>((_position + _output.count) % _loop.count);
    _output.write(std::min(wanted - _output.count, _loop.count - offset), _loop.ptr(offset));
  }
  _position += wanted;
  return wanted;
}

int AudioGenerator::seek(int64_t position) {
  if (position < 0) return OV_ERR_INVALID_ARG;
  // Position 0 is allowed even when the stream has no samples; any other must lie before the end.
  OV_ASSERT(position == 0 || position < _total, "testgen: seek over end");
  _position = position;
  _output.count = 0;
  return OV_OK;
}

void AudioGenerator::setDuration(const MediaTime& duration) {
  // The read position is left alone. If it is now at or past the end, reads report the end of the
  // stream until a seek.
  _total = std::max(duration.position(_loop.sampleRate), 0LL);
  params.set("duration", duration.seconds());
  params.set("samples", _total);
}
