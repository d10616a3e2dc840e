/*
 * Runs an encode whose input the host pushes. The write calls put frames and samples into `feed`;
 * a thread started by `start` lets the video and audio links pull them through `_input` and pass
 * them to stream 0 of the encode pipe. The add methods gather what each link is opened with,
 * `open` connects and opens the chain, and `close` ends the feed, joins the thread and hands back
 * its result. `feed` is what the host's threads and the encoding thread share during a run; the
 * other members rely on the order of calls, which assertions on `_open` check.
 */
#include "core/transcode/push_encoder.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/job_context.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/exception.h"
#include "core/base/util.h"
#include "core/codec/detail/guarded_call.h"
#include "core/stream/buf_stream.h"
#include "core/transcode/audio_link.h"
#include "core/transcode/detail/memory_input.h"
#include "core/transcode/detail/push_feed.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/video_link.h"

namespace {

constexpr char kLogContext[] = "[PushEncoder]";
constexpr char kInvalidState[] = "Invalid state";
constexpr int kDefaultPoolSize = 4;
constexpr int kDefaultSampleCapacity = 48000;
constexpr int kMaxSamplerate = 96000;
constexpr int kMaxBytesPerSample = 4;
constexpr int kEndlessFrames = 0xCCCCCCC;  // The video link needs a length.

// A length of zero or less selects the fallback.
int bufferLength(const AnyDict& params, int fallback) {
  const int length = params["bufferLength"].asInt32();
  return length > 0 ? length : fallback;
}

bool isSampleDepth(int bits) { return bits == 8 || bits == 16 || bits == 20 || bits == 24 || bits == 32; }

struct AudioFormat {
  explicit AudioFormat(const AnyDict& params)
      : samplerate(params["samplerate"].asInt32()),
        channels(params["channels"].asInt32()),
        bits(params["bitsPerSample"].asInt32()),
        bytes(params["bytesPerSample"].asInt32()) {
    if (bits == 0) {
      // Widened before the product, so an absurd byte count saturates and then fails `isUsable`
      // instead of overflowing. Two bytes give 16 bits; if both values are zero, the depth stays 0
      // and is refused.
      bits = saturateTo<int>(8LL * bytes);
    } else if (bytes == 0 && isSampleDepth(bits)) {
      // Rounds up to whole bytes: 20 bits give (20 + 7) / 8 = 3. An unknown depth such as 12
      // leaves `bytes` at 0.
      bytes = (bits + 7) / 8;
    }
  }

  /// Logs each reason why not.
  bool isUsable() const {
    const auto check = [](bool valid, const char* what, int value) {
      if (!valid) ov_dbg()->error("[PushEncoder] addAudioStream - invalid %s (%d)", what, value);
      return valid;
    };
    bool usable = check(channels >= 1, "# of channels", channels);
    // `&=` does not short-circuit, so the later checks still run and log after one has failed.
    usable &= check(isSampleDepth(bits) && bytes >= 1 && bytes <= kMaxBytesPerSample, "bitsPerSample", bits);
    usable &= check(samplerate >= 1 && samplerate <= kMaxSamplerate, "samplerate", samplerate);
    return usable;
  }

  int samplerate;
  int channels;
  int bits;
  int bytes;
};

}  // namespace

class PushEncoder_p {
 public:
  void setEncoder(OvEncodePipe* pipe);
  OvEncodePipe* encodePipe() const { return _pipe; }
  int addVideoStream(const AnyDict& params, const ProcessParams& process);
  int addAudioStream(const AnyDict& params, const ProcessParams& process);
  int open();
  int start();
  int close(bool abort);

  // Public because the outer class writes to it and queries it directly, from whichever thread the
  // host uses.
  PushFeed feed;

 private:
  int _connect(TransLink& link);
  void _limitFeed();
  int _openChain();
  void _run();
  void _loop();
  // Warnings and the end of the stream count as success, and a failure that is already stored is
  // not replaced by a later one.
  void _keep(int status) { _result = firstFailure(_result, withoutEndOfStream(withoutWarnings(status))); }

  OvEncodePipe* _pipe = nullptr;
  MemInput _input;
  TransVLink _videoLink;
  TransALink _audioLink;
  // What each link is opened with; nothing while there is no stream of its type.
  std::optional<AnyDict> _videoParams;
  std::optional<AnyDict> _audioParams;
  std::optional<int> _declaredFrames;  ///< Of the encoded video stream, when the host has said.
  // This and `_audioRate` serve only to convert the declared frames into samples in `_limitFeed`.
  OvFramerate _videoRate;
  int _audioRate = 0;
  bool _open = false;
  std::thread _thread;
  int _result = OV_OK;  ///< The thread's own until it is joined.
};

void PushEncoder_p::setEncoder(OvEncodePipe* pipe) {
  OV_ASSERT(!_open, kInvalidState);
  _pipe = pipe;
  if (!pipe) return;
  ov_dbg()->debug("[PushEncoder] Attached EncodePipe nrVideoStreams=%d, nrAudioStreams=%d", pipe->nrVideoStreams(),
                  pipe->nrAudioStreams());
}

int PushEncoder_p::addVideoStream(const AnyDict& params, const ProcessParams& process) {
  OV_ASSERT(!_open, kInvalidState);
  const bool declared = params.contains("frames");
  if (declared && params["frames"].asInt32() < 0) {
    ov_dbg()->error("[PushEncoder] addVideoStream - invalid # of frames (%d)", params["frames"].asInt32());
    return OV_ERR_INVALID_VALUE;
  }
  // Only the first video stream shapes the input and the link. Later ones still get a queue of
  // their own in the feed, so the host can write to them, but no link is connected to them.
  if (!_videoParams) {
    AnyDict description = params;
    description.remove("bufferLength");
    if (!declared) description.set("frames", kEndlessFrames);
    if (declared) _declaredFrames = params["frames"].asInt32();
    _input.addVideoStream(description);
    // As the input took it, with its default where the host gave none.
    _videoRate = _input.getParam("video0/framerate").asFramerate();
    // Even when it stays empty, the dictionary marks that there is video: `open` and the loop test
    // for its presence.
    _videoParams.emplace();
    if (const FiltersState* filters = process.filters()) _videoParams->set("effects", *filters);
  }
  const int stream = feed.addVideoStream(bufferLength(params, kDefaultPoolSize), fourccParam(params["FOURCC"]),
                                         params["width"].asInt32(), params["height"].asInt32());
  ov_dbg()->debug("[PushEncoder] Initialized video stream %d", stream);
  OvUtil::debugOutDict(params);
  return OV_OK;
}

int PushEncoder_p::addAudioStream(const AnyDict& params, const ProcessParams& process) {
  OV_ASSERT(!_open, kInvalidState);
  const AudioFormat format(params);
  if (!format.isUsable()) return OV_ERR_FAILED;
  const int capacity = bufferLength(params, kDefaultSampleCapacity);
  if (!_audioParams) {
    AnyDict description = params;
    // The input gets the completed width, so that it agrees with the feed when the host gave only
    // bits or only bytes.
    description.update({{"bufferLength", capacity}, {"bitsPerSample", format.bits}, {"bytesPerSample", format.bytes}});
    _input.addAudioStream(description);
    _audioRate = format.samplerate;
    _audioParams.emplace();
    if (const FiltersState* filters = process.filters()) _audioParams->set("audioEffects", *filters);
    if (const AnyVector* matrix = process.audioChannelMap()) _audioParams->set("connMatrix", *matrix);
  }
  const int stream = feed.addAudioStream(capacity, format.channels, format.bytes);
  ov_dbg()->debug("[PushEncoder] Initialized audio stream %d", stream);
  OvUtil::debugOutDict(params);
  return OV_OK;
}

int PushEncoder_p::open() {
  OV_ASSERT(!_open, kInvalidState);
  if (!_pipe) return OV_ERR_STATE;
  _input.setFeed(&feed);
  if (const int status = _videoParams ? _connect(_videoLink) : OV_OK) return status;
  if (const int status = _audioParams ? _connect(_audioLink) : OV_OK) return status;

  // Undoes a partly opened chain on an error or an exception. Each link is closed in its own
  // guarded call, so a throw from one does not keep the other or the input from being closed.
  ScopeExit closeChain([&] {
    guardedCall(kLogContext, [&] { _audioLink.close(); });
    guardedCall(kLogContext, [&] { _videoLink.close(); });
    _input.close();
  });
  if (const int status = _openChain()) return status;
  closeChain.dismiss();
  // Comes after the chain is open, so a failed `open` leaves the feed without limits.
  _limitFeed();
  _result = OV_OK;
  _open = true;
  return OV_OK;
}

int PushEncoder_p::_connect(TransLink& link) {
  const OvOStream* output = _pipe->stream(link.type(), 0);
  if (!output) return OV_ERR_INVALID_ARG;
  // Each link feeds encoder stream 0 of its type; `open` reports OV_ERR_INVALID_ARG when the pipe
  // has none.
  output->stream->setEnabled(true);
  return link.init(&_input, 0, _pipe, 0);
}

// The video link reads no more than the declared frames, and the audio ends with them; a host learns that what it
// pushes after them would not be encoded.
void PushEncoder_p::_limitFeed() {
  if (!_declaredFrames) return;
  feed.limitVideo(*_declaredFrames);
  // For example, 50 frames at 25 per second with 48000 Hz last two seconds, which is 96000
  // samples. Without declared frames neither queue is limited.
  if (_audioParams) feed.limitAudio(OvUtil::samplesForFrames(*_declaredFrames, _videoRate, _audioRate));
}

int PushEncoder_p::_openChain() {
  // The input opens first and the encode pipe last, after both links. The first failure ends the
  // sequence, and `open` then closes the links and the input.
  if (const int status = _input.open()) return status;
  if (const int status = _videoParams ? _videoLink.open(&*_videoParams) : OV_OK) return status;
  if (const int status = _audioParams ? _audioLink.open(&*_audioParams) : OV_OK) return status;
  return _pipe->open();
}

int PushEncoder_p::start() {
  OV_ASSERT(_open, kInvalidState);
  OV_ASSERT(!feed.reading(), "Thread already running!");
  // Besides, assigning to a `std::thread` that is still joinable would terminate the program.
  if (_thread.joinable()) return OV_OK;  // The run is over, and its links have nothing more to move.
  // Set before the thread exists: a very short run could otherwise clear the flag first and have
  // it set again afterwards, for good.
  feed.setReading(true);
  if (guardedCall(kLogContext, [&] { _thread = startJobThread([this] { _run(); }); }) == OV_OK) return OV_OK;
  feed.setReading(false);
  ov_dbg()->error("[PushEncoder] Failed to start thread");
  return OV_ERR_FAILED;
}

void PushEncoder_p::_run() {
  // An exception must not leave the thread function, so it becomes a status and is kept like any
  // other failure. The flag is cleared last, once the result is in place.
  _keep(guardedCall(kLogContext, [&] { _loop(); }));
  ov_dbg()->debug("[PuhEncoder::loop] thread exiting");
  feed.setReading(false);
}

// Each pass moves one frame, and the samples that bring the audio up to its end. Audio alone goes by the period of the
// rate that a video link has before it is opened.
void PushEncoder_p::_loop() {
  const OvFramerate rate = _videoLink.outFramerate();
  bool videoDone = !_videoParams;
  bool audioDone = !_audioParams;
  int frames = 0;
  while (!(videoDone && audioDone) && !feed.aborted()) {
    if (!videoDone) {
      _keep(_videoLink.processFrame());
      videoDone = _videoLink.finished();
    }
    // The video link counts the call that met the end of the input, which wrote no frame.
    const bool endCounted = videoDone && _input.videoEnded();
    // If 100 frames were written and one more call met the end, the link counts 101 and `frames`
    // is 100. When the link finishes without the input having ended, nothing is subtracted. With
    // audio alone each pass counts as one frame.
    frames = _videoParams ? static_cast<int>(_videoLink.outProcessed()) - endCounted : frames + 1;
    if (audioDone) continue;

    // The difference to the total that is due, not a fixed amount per frame, so rounding does not
    // add up. At 25 frames per second and 48000 Hz, 10 frames call for 19200 samples; with 17280
    // written, 1920 are due. When the audio is ahead the value is negative, and the link is asked
    // for 0.
    const int due = saturateTo<int>(_audioLink.outSamplesPerFrames(frames, rate) - _audioLink.outProcessed());
    const int status = _audioLink.processFrame(std::max(due, 0));
    // The link fails when its input ends before the first sample, which is no news to one who has aborted.
    if (_audioLink.outProcessed() > 0 || !feed.aborted()) _keep(status);
    // With video, audio stops once the video is done and either its own input has ended or nothing
    // was due. Audio alone has `videoDone` set from the start and stops only when its link is
    // finished.
    audioDone = videoDone && (_audioLink.finished() || (_videoParams && due <= 0));
  }
}

int PushEncoder_p::close(bool abort) {
  // A second call returns OV_OK, not the failure that the first one reported.
  if (!_open) return OV_OK;
  feed.endAll(abort);
  // The feed must be ended before this, or a thread waiting for input would never finish. Only
  // after the join may `_result` be read here.
  if (_thread.joinable()) _thread.join();
  _open = false;
  feed.logTotals();
  return _result;
}

OvPushEncoder::OvPushEncoder() : _p(std::make_unique<PushEncoder_p>()) {}

// The thread uses members of `_p`, so it has to be joined before they go. What is still queued is
// dropped.
OvPushEncoder::~OvPushEncoder() { close(true); }

int OvPushEncoder::setEncoder(OvEncodePipe* pipe) {
  _p->setEncoder(pipe);
  return OV_OK;
}

OvEncodePipe* OvPushEncoder::encodePipe() const { return _p->encodePipe(); }

int OvPushEncoder::addVideoStream(const AnyDict& params, const ProcessParams* process) {
  return _p->addVideoStream(params, process ? *process : ProcessParams());
}

int OvPushEncoder::addAudioStream(const AnyDict& params, const ProcessParams* process) {
  return _p->addAudioStream(params, process ? *process : ProcessParams());
}

int OvPushEncoder::open() { return _p->open(); }

int OvPushEncoder::start() { return _p->start(); }

int OvPushEncoder::writeFrame(const OvFrame* frame, int stream) { return _p->feed.writeFrame(frame, stream); }

int OvPushEncoder::writeSamples(const OvPcm* samples, int stream) { return _p->feed.writeSamples(samples, stream); }

int OvPushEncoder::process() {
  _p->feed.waitUntilNeeded();
  return OV_OK;
}

bool OvPushEncoder::needsVideo(int stream) const { return _p->feed.needsVideo(stream); }

bool OvPushEncoder::needsAudio(int stream) const { return _p->feed.needsAudio(stream); }

int OvPushEncoder::close(bool abort) { return _p->close(abort); }
