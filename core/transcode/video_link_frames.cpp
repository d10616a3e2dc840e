// How a video link moves its frames.

#include "core/base/dbg_log.h"
#include "core/base/detail/outcome.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/optional_param.h"
#include "core/media/frame.h"
#include "core/media/image.h"
#include "core/transcode/detail/job_files.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/detail/pipe_filters.h"
#include "core/transcode/detail/pipe_frames.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/video_link.h"

namespace {

constexpr int kIconWidth = 80;
constexpr int kIconHeight = 60;

// End-of-stream and warning codes are taken out first, so reaching the end of the input or being
// warned does not count as a failure.
bool isFailure(int status) { return withoutWarnings(withoutEndOfStream(status)) != OV_OK; }

// The codes of one step are ORed, but the bits of some add up to a code that means no failure.
int combined(int first, int second) {
  // The ORed code stands as long as it still reads as a failure. When it does not, the part that
  // is a failure alone is returned, the first before the second, so an error cannot vanish in the
  // OR.
  if (isFailure(first | second)) return first | second;
  if (isFailure(first)) return first;
  return isFailure(second) ? second : first | second;
}

}  // namespace

// What one call of processFrame has found and done.
struct TransVLink::Step {
  OvFrame* frame = nullptr;
  bool smart = false;
  int readStatus = OV_OK;
  int writeStatus = OV_OK;

  // Under smart rendering `frame` stays null although the encoder got its data, hence the second
  // flag.
  bool delivers() const { return frame || smart; }
  void addStatus(int status) { writeStatus = combined(writeStatus, status); }
};

// The argument is ignored. With no input frames the link finishes at once and nothing is written
// or counted.
int TransVLink::processFrame(int) {
  _trace("processFrame");
  if (_inFrames == 0) {
    _finished = true;
    return OV_OK;
  }

  Step step;
  _decoderFailed = false;
  // Asked anew on each call, so the encoder can switch between smart rendering and full encoding
  // from one frame to the next.
  if (_encoder->getParam(_smartRenderingParam.asString())) {
    _renderSmart(step);
  } else if (_pipe) {
    _takeFromPipe(step);
  } else {
    _takeFromDecoder(step);
  }
  // The end of the input is no error: with the status reset and `smart` cleared, a step without a
  // frame delivers nothing, which ends the link below without a read error.
  if (step.readStatus == OV_ERR_END_OF_STREAM) {
    _logLine(OV_LOG_DEBUG, "End of input stream");
    step.readStatus = OV_OK;
    step.smart = false;
  }

  if (step.frame) {
    _trace("writeFrame no=%d...", step.frame->frameNumber);
    step.writeStatus = _encoder->writeFrame(step.frame, _encStream);
    _trace("writeFrame done, result=%d", step.writeStatus);
    if (_framesWritten == 0) _onFirstFrame(step.frame);
  }

  // `_framesWritten` does not yet include this call. With 10 frames expected, the calls that find
  // 0 to 8 may go on and the one that finds 9 is the last. A failed write is returned but does not
  // by itself finish the link.
  const bool goesOn = step.delivers() && _framesWritten < _totalOutFrames - 1 && step.readStatus == OV_OK;
  // Has to run before the count goes up, because `_end` compares and logs the old value.
  if (!goesOn) _end(step);
  ++_framesWritten;
  // Needs the raised count to tell odd from even, and has to come before the `pop` below, which
  // gives up the frame that is written again.
  if (!goesOn && step.delivers()) step.addStatus(_evenOut(step.frame));
  // Releasing a frame runs the filters on the next one that waits.
  if (step.frame && _pipe) step.addStatus(withoutWarnings(_pipe->pop()));
  _trace("processFrame done, result=%d", step.writeStatus);
  return step.writeStatus;
}

void TransVLink::_renderSmart(Step& step) {
  step.smart = true;
  _trace("writeFrame (sr)...");
  // The encoder reads the input itself here, so its result is kept as the read status and the end
  // of the stream is recognised by the caller.
  step.readStatus = withoutWarnings(_encoder->writeFrame(nullptr, _encStream));
  _trace("writeFrame (sr) done, result=%d", step.readStatus);
  if (_framesWritten == 0) _onFirstFrame(_decoder->getFramePtr(_decStream));
}

void TransVLink::_takeFromPipe(Step& step) {
  if (_pipe->framesReady() == 0) {
    _trace("vprocess...");
    step.readStatus = _processOneFrame();
    _trace("vprocess done, result=%d", step.readStatus);
  }
  // Without a frame the step delivers nothing, so the link ends even if the status is OV_OK.
  if (_pipe->framesReady() == 0) return;
  step.frame = _pipe->getFramePtr();
  const PipeFrameShape shape{_takenFourCCs, _outFourCC, _outWidth, _outHeight, _encoderViews};
  if (const int status = checkPipeFrame(*_pipe, step.frame, shape)) {
    // A frame of the wrong shape is neither written nor popped, and the status ends the link.
    step.frame = nullptr;
    step.readStatus = status;
  }
}

void TransVLink::_takeFromDecoder(Step& step) {
  _trace("readFrame...");
  step.readStatus = _readFrame(step.frame);
  _trace("readFrame done, result=%d", step.readStatus);
}

// Runs the pipe without input first and reads a frame only when it asks for one, so one call may
// read several frames or none. The end of the stream leaves through the failed read.
int TransVLink::_processOneFrame() {
  for (;;) {
    const int status = _pipe->process(nullptr, 0);
    // A warning may interrupt the pipe before it has a frame.
    if (status == OV_WARNINGS) continue;
    if (status != OV_ERR_NEED_INPUT) return status;
    OvFrame* frame = nullptr;
    if (const int failure = _readFrame(frame)) return failure;
    if (const int failure = withoutWarnings(_pipe->writeFrame(frame))) return failure;
  }
}

int TransVLink::_readFrame(OvFrame*& frame) {
  int status = withoutWarnings(_decoder->readFrame(_decStream));
  if (status == OV_OK) {
    frame = _decoder->getFramePtr(_decStream);
    // Callers may rely on a frame whenever the status is OV_OK.
    if (!frame) status = OV_ERR_STATE;
  }
  // Also set at the end of the stream. `_end` uses it to tell a decoder's failure from one of the
  // pipe or the encoder.
  _decoderFailed = status != OV_OK;
  if (frame) _attachMeta(*frame);
  return status;
}

void TransVLink::_attachMeta(OvFrame& frame) {
  for (const MetaVHelper& source : _metaSources) {
    // The link's own stream was already advanced by `_readFrame`; reading it again would skip a
    // frame.
    if (source.decoder != _decoder || source.stream != _decStream) source.decoder->readFrame(source.stream);
    AnyDict meta;
    if (source.decoder->readMeta(OV_STREAM_SUBPIC, source.stream, meta) == OV_OK) {
      frame.setSubpic(meta);
    } else {
      frame.clearSubpic();
    }
  }
}

void TransVLink::_end(Step& step) {
  _finished = true;
  _logLine(OV_LOG_DEBUG, "Video processing done, frames out: %d (%d expected), frames in: %d.", _framesWritten + 1,
           _totalOutFrames, _inFrames);
  // Many files end in a broken frame, so the decoder alone is excused the last one.
  const bool excused = _decoderFailed && _framesWritten >= _totalOutFrames - 1;
  // With 100 frames expected, a decoder failure is forgiven on the call that finds 99 counted but
  // reported on one that finds 98. Failures from elsewhere are reported even on the last.
  if (step.readStatus == OV_OK || excused) return;
  _logLine(OV_LOG_ERROR, "Read error \n");
  step.addStatus(step.readStatus);
}

// Writes the last frame once more for a format that needs an even number of them.
int TransVLink::_evenOut(OvFrame* frame) {
  OvCodec& encoder = encoderOf(*this);
  // The count includes the last frame: after 5 frames it is written again and the count becomes 6,
  // after 6 nothing happens.
  if (_framesWritten % 2 == 0 || !encoder.getParam("_needEven")) return OV_OK;
  ov_log()->info("Repeating last frame to achieve even number (required by format)");
  trySetParam(encoder, "_repeatingLast", 1);
  const int status = _encoder->writeFrame(frame, _encStream);
  ++_framesWritten;
  return withoutEndOfStream(status);
}

void TransVLink::_onFirstFrame(const OvFrame* frame) {
  const Any file = streamIconFile(*_encoder);
  if (!file.isValid() || !frame || !frame->inited()) return;
  const CodecPtr<OvVideoFilter> scaler = requireCodec<OvVideoFilter>(
      "scaler2", {{"outWidth", kIconWidth}, {"outHeight", kIconHeight}, {"FOURCC", OV_FCC_BGR3}});
  OvFrame picture = *frame;
  // The chain stops at the first step that fails. Such a failure is only logged, so a missing icon
  // does not change the result of `processFrame`.
  const bool scaled = scaler->open() == OV_OK && scaler->writeFrame(&picture) == OV_OK && scaler->framesReady() != 0;
  if (scaled && OvImage::saveFrame(*scaler->getFramePtr(), file, OV_IMAGE_BMP) == OV_OK) {
    ov_log()->info("Creating video stream icon %s", file.utf8().c_str());
  } else {
    ov_log()->error("Failed to create video stream icon %s", file.utf8().c_str());
  }
}
