/*
 * Blends the frames of a movie into the video, one movie frame per video frame. open() starts the
 * movie and reads its size; apply() then fetches a picture through _nextPicture, scales or
 * converts it when it does not fit as it is, and blends it at the chosen offset. Without a movie
 * or a picture the video passes unchanged. _hasPicture and _ended carry the playing state from one
 * frame to the next.
 */
#include <algorithm>

#include "builtin/module_factories.h"
#include "builtin/video/frame_scaler.h"
#include "builtin/video/param_set_filter.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/outcome.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/factory.h"

namespace {

constexpr int kFullScale = 100;
constexpr int kMinSide = 44;
constexpr int kMaxOffset = 300;

int scaledSide(int side, int percent) {
  // Rounds down to a multiple of 4, but not below kMinSide: 300 at 33% is 99 and becomes 96, while
  // 100 at 20% is 20 and becomes 44. The product is 64-bit, so it cannot overflow.
  return std::max(saturateTo<int>(int64_t{side} * percent / kFullScale) / 4 * 4, kMinSide);
}

// A negative offset counts from the far edge.
int place(int offset, int logoSide, int frameSide) {
  // With an offset of -10, a logo 100 wide in a frame 720 wide starts at 610, which leaves 10 free
  // at the right.
  return offset >= 0 ? offset : saturateTo<int>(int64_t{offset} - logoSide + frameSide);
}

// Lays one frame of a movie over each frame of the video.
class AnimatedLogo final : public InPlaceFilter {
 public:
  AnimatedLogo();

  int open() override;
  int apply(OvFrame& frame) override;

 private:
  int onClose() override;

  int _openMovie();
  OvFrame* _nextPicture();

  Any _filename = "";
  bool _loop = true;
  double _alpha = 1.0;
  int _scale = kFullScale;
  int _x = 10;
  int _y = 10;
  bool _preview = false;  // The movie stands still.

  CodecPtr<OvDecodePipe> _movie;
  int _movieWidth = 0;
  int _movieHeight = 0;
  bool _hasPicture = false;
  bool _ended = false;
  FrameScaler _scaler;
};

AnimatedLogo::AnimatedLogo() {
  _params.bind("filename", _filename).describe({Any::Type::WString, OV_GUI_FILESELECT_LOAD, "Movie with logo"});
  _params.bind("loop", _loop).checkbox("Loop logo on finish");
  _params.bind("alpha", _alpha).slider("Logo opacity", 0.0, 1.0);
  _params.bind("scale", _scale).slider("Logo scale in %", 20, kFullScale);
  _params.bind("xpos", _x).slider("x offset (negative for right alignment)", -kMaxOffset, kMaxOffset);
  _params.bind("ypos", _y).slider("y offset (negative for bottom alignment)", -kMaxOffset, kMaxOffset);
  _params.bind("_previewMode", _preview);
  offerParamSet();
}

// Whatever becomes of the movie, the filter is open afterwards and hands frames on.
int AnimatedLogo::open() {
  if (getState() != State::Initialized) return OV_OK;
  const int status = _openMovie();
  InPlaceFilter::open();
  return status;
}

int AnimatedLogo::_openMovie() {
  if (_filename.isText()) _movie.reset(OvDecFactory::decodePipe(_filename));
  // Not an error: apply() then leaves the frames alone.
  if (!_movie) return OV_OK;
  if (_movie->nrVideoStreams() == 0) {
    ov_log()->error("[animated logo] no video streams in file %s", _filename.utf8().c_str());
    _movie.reset();
    return OV_ERR_FAILED;
  }
  _movie->select(OV_STREAM_VIDEO, 0);
  _movie->seekToFrame(0, 0);
  _movieWidth = _movie->getVideoParam(0, "width").asInt32();
  _movieHeight = _movie->getVideoParam(0, "height").asInt32();
  // A preview reads its one picture here, because _nextPicture does not advance the movie in that
  // mode.
  _hasPicture = _preview && _movie->readFrame(0) == OV_OK;
  _ended = false;
  return OV_OK;
}

int AnimatedLogo::onClose() {
  _movie.reset();
  _scaler.release();
  return OV_OK;
}

// Null when there is nothing to show. After a failed read the last picture stays.
OvFrame* AnimatedLogo::_nextPicture() {
  if (!_preview && (_loop || !_ended)) {
    const int status = _movie->readFrame(0);
    // The |= keeps an earlier success, which is how the last picture outlives a failed read.
    _hasPicture |= withoutWarnings(status) == OV_OK;
    _ended |= status == OV_ERR_END_OF_STREAM;
  }
  // Rewinds and reads at once, so the video frame that met the end still gets a logo. Without
  // looping the logo disappears instead, and _ended stays set so that the movie is not read again.
  if (_ended) {
    if (!_loop && !_preview) return nullptr;
    _movie->seekToFrame(0, 0);
    _hasPicture = withoutWarnings(_movie->readFrame(0)) == OV_OK;
    _ended = false;
  }
  OvFrame* picture = _hasPicture ? _movie->getFramePtr(0) : nullptr;
  return picture && picture->inited() ? picture : nullptr;
}

int AnimatedLogo::apply(OvFrame& frame) {
  OvFrame* picture = _movie ? _nextPicture() : nullptr;
  if (!picture) return OV_OK;
  const OvFrame* logo = picture;
  // Blending takes a logo in the frame's own format. A mere format change goes through scaledSide
  // too, so a side of 722 becomes 720 even at 100%.
  if (_scale != kFullScale || picture->four_cc() != frame.four_cc()) {
    const int status =
        _scaler.scale(*picture, frame.four_cc(), scaledSide(_movieWidth, _scale), scaledSide(_movieHeight, _scale));
    if (status != OV_OK) return status;
    logo = &_scaler.result();
  }
  frame.blend(place(_x, logo->width(), frame.width()), place(_y, logo->height(), frame.height()), *logo, _alpha);
  return OV_OK;
}

}  // namespace

OvCodec* createAnimatedLogo() { return new AnimatedLogo; }
