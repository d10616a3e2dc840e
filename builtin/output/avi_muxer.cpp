// "rawavimux": one stream of raw frames and one of PCM in an AVI file.

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtin/module_factories.h"
#include "builtin/output/avi/avi_writer.h"
#include "builtin/output/avi/reader_layout.h"
#include "builtin/output/frame_taker.h"
#include "builtin/output/standalone_muxer.h"
#include "core/arch/detail/file_claim.h"
#include "core/arch/detail/file_system.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/output_file.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/name_list.h"
#include "core/media/frame.h"
#include "core/stream/buf_stream_fifo.h"

namespace {

int statusOf(ovAVIwriter::Result result) { return result == ovAVIwriter::Result::Ok ? OV_OK : OV_ERR_FILE_WRITE; }

const OvCodec& encoderOf(const OvBufStream& stream) {
  OV_ASSERT(stream.atachee(), "No encoder attached");
  return *stream.atachee();
}

AviVideoFormat videoFormatOf(const OvCodec& encoder) {
  const uint32_t type = encoder.getParam("type").asInt32();
  const uint32_t fourcc = type == OV_FCC_YUYV ? OV_FCC_YUY2 : type;
  return {.fourcc = fourcc,
          .bitsPerPixel = OvFrame::bitsPerPixel(fourcc),
          .rate = encoder.getParam("framerate").asFramerate().rate(),
          .width = encoder.getParam("width").asInt32(),
          .height = encoder.getParam("height").asInt32(),
          .frameBytes = encoder.getParam("_outFrameSize").asInt32()};
}

WaveFormat audioFormatOf(const OvCodec& encoder) {
  return {.channels = encoder.getParam("channels").asInt32(),
          .sampleRate = encoder.getParam("samplerate").asInt32(),
          .bitsPerSample = encoder.getParam("bitsPerSample").asInt32()};
}

bool isStoredBottomUp(uint32_t fourcc) {
  return fourcc == OV_FCC_BGR3 || fourcc == OV_FCC_BGR4 || fourcc == OV_FCC_BGRA;
}

// Frames that wait for the audio before them. Beyond these bounds the audio is taken to lag, not to come, and the
// oldest frame is written. One frame may always wait, however large.
constexpr int kMostWaitingFrames = 8;
constexpr size_t kMostWaitingBytes = size_t{256} << 20;
// Audio that waits for a frame before it, past which the frame is taken not to come.
constexpr size_t kMostWaitingAudioBytes = size_t{64} << 20;

// The frames that wait, oldest first, in buffers that are used again. The newest may be lent rather than copied: it
// waits only while its owner lends it, and is copied in when it must wait longer.
class WaitingFrames {
 public:
  ptrdiff_t count() const { return _count + (_lent ? 1 : 0); }
  bool empty() const { return count() == 0; }
  bool full() const { return count() >= kMostWaitingFrames || (count() > 1 && _bytes > kMostWaitingBytes); }
  std::span<const uint8_t> oldest() const { return _count > 0 ? _slots[_first] : *_lent; }

  void add(std::span<const uint8_t> frame) {
    if (_count == std::ssize(_slots)) {
      _slots.insert(_slots.begin() + _first, std::vector<uint8_t>());
      _first = (_first + 1) % std::ssize(_slots);
    }
    _slots[(_first + _count) % std::ssize(_slots)].assign(frame.begin(), frame.end());
    ++_count;
    _bytes += frame.size();
  }

  /// The frame waits after the others, in the caller's memory, until `keepLent` or `forgetLent`.
  void lend(std::span<const uint8_t> frame) {
    _lent = frame;
    _bytes += frame.size();
  }
  /// Copies the lent frame in when it has not been dropped.
  void keepLent() {
    if (!_lent) return;
    const std::span<const uint8_t> frame = *_lent;
    forgetLent();
    add(frame);
  }
  void forgetLent() {
    if (_lent) _bytes -= _lent->size();
    _lent.reset();
  }

  void dropOldest() {
    if (_count == 0) return forgetLent();
    _bytes -= _slots[_first].size();
    _first = (_first + 1) % std::ssize(_slots);
    --_count;
  }

  void clear() { *this = WaitingFrames(); }

 private:
  std::vector<std::vector<uint8_t>> _slots;
  ptrdiff_t _first = 0;
  ptrdiff_t _count = 0;  // In the slots.
  std::optional<std::span<const uint8_t>> _lent;
  size_t _bytes = 0;
};

// The sample frames that wait, out of the audio stream, whose room its encoder needs however long the video lags.
class WaitingAudio {
 public:
  size_t bytes() const { return _bytes.size() - _first; }
  bool full() const { return bytes() > kMostWaitingAudioBytes; }
  const uint8_t* data() const { return _bytes.data() + _first; }

  /// Takes the whole sample frames that the stream holds.
  void take(bufstream& reader, uint32_t blockAlign) {
    const uint32_t count = reader.usable(&reader) / blockAlign * blockAlign;
    if (count == 0) return;
    // What is left moves to the front once it is no longer than what went before it.
    if (_first >= bytes()) {
      _bytes.erase(_bytes.begin(), _bytes.begin() + ptrdiff_t(_first));
      _first = 0;
    }
    const size_t end = _bytes.size();
    _bytes.resize(end + count);
    _bytes.resize(end + reader.copybytes(&reader, _bytes.data() + end, count));
  }

  void drop(size_t count) { _first += count; }
  void clear() { *this = WaitingAudio(); }
  /// As much as the stream holds, so that audio that waits no longer than the stream could hold it allocates nothing.
  void reserve(size_t bytes) { _bytes.reserve(bytes); }

 private:
  std::vector<uint8_t> _bytes;
  size_t _first = 0;
};

class RawAviMux final : public StandaloneMuxer, public FrameTaker {
 public:
  ~RawAviMux() override {
    guardedCall("RawAviMux", [&] { close(); });
  }

  int setParam(const char* name, const Any& value) override {
    assertInited(nullptr);
    logSetParam(name, value);
    if (name == std::string_view("filename")) _filename = value;
    return isOneOf(name, {"framerate", "samplerate", "channels"}) ? OV_OK : OvMuxer::setParam(name, value);
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (key == "rawMux") {
      value = 0;
    } else if (key == "estimateSecKb") {
      value = 0.0;
    } else if (key == "extension") {
      value = "avi";
    } else if (key != "filenames") {
      OvMuxer::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  OvBufStream* addStream(int type, const AnyDict& desc) override {
    OV_ASSERT(type == OV_STREAM_VIDEO || type == OV_STREAM_AUDIO);
    OV_ASSERT(_inputs[type].empty());
    return _addInput(type, std::make_unique<OvBufStreamFifo>(this), desc);
  }

  int removeStream(int type, int stream) override {
    return StandaloneMuxer::removeStream(type == OV_STREAM_AUDIO ? OV_STREAM_AUDIO : OV_STREAM_VIDEO, stream);
  }

  int removeStreams(int typeMask) override {
    assertInited("not inited");
    return StandaloneMuxer::removeStreams(typeMask);
  }

  int open() override {
    if (getState() != State::Initialized) return setError(OV_ERR_FAILED, "Invalid state");
    _video = _enabledInput(OV_STREAM_VIDEO);
    _audio = _enabledInput(OV_STREAM_AUDIO);
    _format = {};
    if (_video) {
      const OvCodec& encoder = encoderOf(*_video);
      if (const int status = _setVideoFormat(videoFormatOf(encoder), encoder.getParam("_framerateAsGiven"))) {
        return status;
      }
    }
    if (_audio) _format.audio = audioFormatOf(encoderOf(*_audio));

    const std::string filename = _filename.utf8();
    FileClaim claim;
    FilePtr file = openClaimed(_filename, "wb", claim);
    if (!file) {
      const std::string conflict = writerConflict(_filename);
      if (!conflict.empty()) return setError(OV_ERR_FILE_WRITE, "%s", conflict.c_str());
      return _failOpen(OV_LOG_DEBUG, "Failed to create avi file " + filename + " for writing.");
    }
    ovAVIwriter::Result result;
    auto writer = std::make_unique<ovAVIwriter>(std::move(file), AviConfig{.format = _format}, result);
    if (statusOf(result) != OV_OK) {
      return _failOpen(OV_LOG_ERROR, "Failed to create avi writer for file " + filename + ".");
    }
    _reported = false;
    if (_checked(*writer, writer->writeHeader()) != OV_OK) {
      return _failOpen(OV_LOG_ERROR, "Failed to start writing to file.");
    }

    _writer = std::move(writer);
    _claim = std::move(claim);
    _framesWritten = _audioWritten = 0;
    if (_interleaves()) _heldAudio.reserve(size_t(std::max(_audio->size(), 0)));
    setState(State::Open);
    return OV_OK;
  }

  int process() override {
    const std::scoped_lock lock(_mutex);
    return _writer ? _drainInputs() : OV_OK;
  }

  int takeFrame(std::span<const uint8_t> frame) override {
    const std::scoped_lock lock(_mutex);
    if (!_writer || !_video || std::ssize(frame) != _frameBytes) return OV_ERR_STATE;
    return _offerFrame(frame);
  }

  int close() override {
    const std::scoped_lock lock(_mutex);
    if (!_writer) return OV_OK;
    setState(State::Initialized);
    int drained = _drainInputs();
    if (drained == OV_OK && _interleaves()) drained = _interleave(true);
    int finished = _checked(_writer->finish());
    // Only a file is held; a device or a pipe is not.
    if (finished == OV_OK && !_claim.isStillAt(_filename)) {
      reportChangedOutput(_filename.utf8());
      finished = OV_ERR_FILE_WRITE;
    }
    const int refusal = _writer->systemError();
    _writer.reset();
    // A file that another program changed is left to it; a device or a pipe keeps what it was given.
    if (finished != OV_OK && refusal != 0 && refusal != ESTALE && _claim.id()) _endUnfinished(refusal);
    _claim.release();
    _gathered = std::vector<uint8_t>();
    _stored = std::vector<uint8_t>();
    _waiting.clear();
    _heldAudio.clear();
    // Part of a sample frame must not shift the samples of the next file.
    if (_audio) _audio->flush();
    return drained != OV_OK ? drained : finished;
  }

 private:
  OvBufStream* _enabledInput(int type) const {
    return !_inputs[type].empty() && _inputs[type].front()->enabled() ? _inputs[type].front().get() : nullptr;
  }

  /// Refuses what the headers cannot hold, before the file is made.
  int _setVideoFormat(const AviVideoFormat& arriving, const Any& rateAsGiven) {
    const OvRatio rate = arriving.rate;
    const std::string rateText =
        rateAsGiven.isNumber() ? ovFormat("%.10g", rateAsGiven.toDouble()) : ovFormat("%d/%d", rate.num, rate.den);
    if (rate.num <= 0 || rate.den <= 0) {
      return _failOpen(OV_LOG_ERROR, "An AVI file cannot hold the frame rate " + rateText + ".");
    }
    const int64_t frameTime = aviMicrosecondsPerFrame(rate);
    if (frameTime == 0) {
      return _failOpen(OV_LOG_ERROR, "The frame rate " + rateText +
                                         " is too high for an AVI file, whose frame time would be 0 microseconds.");
    }
    if (frameTime > kRiffMaxValue) {
      ov_log()->warning("The frame rate %s is too low for the frame time of an AVI header, which says %u microseconds.",
                        rateText.c_str(), kRiffMaxValue);
    }

    _layout = AviReaderLayout(arriving.fourcc, arriving.width, arriving.height, arriving.frameBytes);
    const int64_t storedBytes = _layout.differs() ? _layout.storedBytes() : arriving.frameBytes;
    if (!_layout.possible() || storedBytes > std::numeric_limits<int>::max()) {
      return _failOpen(OV_LOG_ERROR, ovFormat("AVI files cannot hold %s frames of %dx%d.",
                                              ovFourCCText(arriving.fourcc).c_str(), arriving.width, arriving.height));
    }
    _frameBytes = arriving.frameBytes;
    _format.video = arriving;
    _format.video->frameBytes = int(storedBytes);
    _stored.resize(_layout.differs() ? size_t(storedBytes) : 0);
    return OV_OK;
  }

  int _failOpen(int level, const std::string& text) const {
    ov_dbg()->logs(level, text);
    return setError(OV_ERR_FAILED, "%s", text.c_str());
  }

  int _drainInputs() {
    const int status = _video ? _drainVideo() : OV_OK;
    if (status != OV_OK || !_audio) return status;
    return _interleaves() ? _interleave(false) : _drainAudio();
  }

  // With both streams the order of the chunks follows their times, not the threads that deliver them, so that a job
  // writes the same file every time.
  bool _interleaves() const { return _video && _audio && _format.audio->sampleRate > 0; }

  // A frame goes straight to the file, or waits for the audio that starts before it. It is copied only when it waits
  // past this call.
  int _offerFrame(std::span<const uint8_t> frame) {
    if (!_interleaves()) return _writeFrame(frame);
    _waiting.lend(frame);
    const ScopeExit forget([&] { _waiting.forgetLent(); });
    const int status = _interleave(false);
    _waiting.keepLent();
    return status;
  }

  // Writes, in the order of their start times and audio first at a tie, the chunks that are whole and that nothing
  // that has yet to come precedes. Ending, the audio that is there is all there is.
  int _interleave(bool ending) {
    const OVThreads::OvLock lock(_audio->criticalSection());
    bufstream* reader = _audio->output();
    const auto blockAlign = uint32_t(_format.audio->blockAlign());
    const uint32_t largest = std::max(reader->chunk_size(reader), blockAlign) / blockAlign;
    _heldAudio.take(*reader, blockAlign);
    for (;;) {
      const size_t held = _heldAudio.bytes() / blockAlign;
      const uint32_t wanted = std::min(_audioToNextFrame(), largest);
      const uint32_t frames = ending ? uint32_t(std::min<size_t>(wanted, held)) : wanted;
      const bool audioWhole = frames > 0 && held >= frames;
      const bool audioFirst = _audioStartsFirst();
      const bool audioGoes = audioWhole && (audioFirst || _heldAudio.full() || (ending && _waiting.empty()));
      const bool videoGoes = !_waiting.empty() && (!audioFirst || _waiting.full() || (ending && !audioWhole));
      if (audioGoes && (audioFirst || !videoGoes)) {
        const int status = _checked(_writer->writeAudio(_heldAudio.data(), frames));
        _heldAudio.drop(size_t{frames} * blockAlign);
        _audioWritten += frames;
        if (status != OV_OK) return status;
      } else if (videoGoes) {
        const int status = _writeFrame(_waiting.oldest());
        _waiting.dropOldest();
        if (status != OV_OK) return status;
      } else {
        return OV_OK;
      }
    }
  }

  // The sample frames from the audio written to the start of the next frame of the video's time line. The audio of a
  // frame's time starts at the first whole sample in it, as the transcoder counts them.
  uint32_t _audioToNextFrame() const {
    const OvRatio rate = _format.video->rate;
    const Int128 perFrame = Int128{rate.den} * _format.audio->sampleRate;
    const Int128 frame = ((Int128{_audioWritten} + 1) * rate.num + perFrame - 1) / perFrame;
    const Int128 boundary = frame * perFrame / rate.num;
    return uint32_t(std::min<Int128>(boundary - _audioWritten, std::numeric_limits<uint32_t>::max()));
  }

  // Whether the audio still to write starts no later than the next frame.
  bool _audioStartsFirst() const {
    const OvRatio rate = _format.video->rate;
    return Int128{_audioWritten} * rate.num <= Int128{_framesWritten} * rate.den * _format.audio->sampleRate;
  }

  int _drainVideo() {
    const OVThreads::OvLock lock(_video->criticalSection());
    bufstream* reader = _video->output();
    const size_t frameBytes = _frameBytes;
    while (const size_t available = reader->usable(reader)) {
      const size_t gathered = _gathered.size();
      const size_t count = std::min(available, frameBytes - gathered);
      _gathered.resize(gathered + count);
      reader->copybytes(reader, _gathered.data() + gathered, uint32_t(count));
      if (_gathered.size() < frameBytes) break;
      const int status = _offerFrame(_gathered);
      _gathered.clear();
      if (status != OV_OK) return status;
    }
    return OV_OK;
  }

  int _drainAudio() {
    const OVThreads::OvLock lock(_audio->criticalSection());
    bufstream* reader = _audio->output();
    const auto blockAlign = uint32_t(_format.audio->blockAlign());
    const uint32_t largest = std::max(reader->chunk_size(reader), blockAlign);
    while (const uint32_t frames = std::min(reader->usable(reader), largest) / blockAlign) {
      const uint8_t* samples = reader->request(reader, frames * blockAlign);
      if (!samples) return OV_ERR_FILE_WRITE;
      const int status = _checked(_writer->writeAudio(samples, frames));
      reader->confirm(reader, frames * blockAlign);
      if (status != OV_OK) return status;
    }
    return OV_OK;
  }

  int _writeFrame(std::span<const uint8_t> frame) {
    ++_framesWritten;
    if (_layout.differs()) {
      _layout.store(frame, _stored.data());
      frame = _stored;
    }
    return _checked(_writer->writeVideo(frame, isStoredBottomUp(_format.video->fourcc)));
  }

  // A file that the disk refused has no index, and its header tells no length: few readers take it. One that the job
  // made goes; one that was there before and that the job emptied stays, as it is not the job's to remove, and the
  // message says what it holds.
  void _endUnfinished(int refusal) {
    const std::string name = _filename.utf8();
    const bool removed = _claim.removeCreated(_filename);
    const std::string outcome = removed
                                    ? "The unfinished file " + name + " was removed."
                                    : name + " could not be finished: it has no index, and its header gives no length.";
    ov_log()->error("%s", outcome.c_str());
    setError(OV_ERR_FILE_WRITE, "Cannot write %s: %s. %s", name.c_str(), systemErrorText(refusal).c_str(),
             outcome.c_str());
  }

  // The message buffer hears why the disk refused the file, once.
  int _checked(ovAVIwriter::Result result) { return _checked(*_writer, result); }
  int _checked(const ovAVIwriter& writer, ovAVIwriter::Result result) {
    const int status = statusOf(result);
    const int error = writer.systemError();
    if (status != OV_OK && error != 0 && !_reported) {
      if (error == ESTALE) {
        reportChangedOutput(_filename.utf8());
      } else {
        ov_log()->error("Cannot write %s: %s", _filename.utf8().c_str(), systemErrorText(error).c_str());
      }
      _reported = true;
    }
    return status;
  }

  Any _filename;
  std::mutex _mutex;  // Encoders call from their own threads.
  // While the muxer is open:
  FileClaim _claim;  // Declared first, to end after the writer has closed the file.
  std::unique_ptr<ovAVIwriter> _writer;
  bool _reported = false;  // The disk's refusal, to the message buffer.
  AviFormat _format;
  OvBufStream* _video = nullptr;
  OvBufStream* _audio = nullptr;
  int _frameBytes = 0;             // Of a frame as it arrives.
  std::vector<uint8_t> _gathered;  // The start of a frame that arrives through the stream.
  AviReaderLayout _layout;
  std::vector<uint8_t> _stored;  // A frame as readers expect it, where that differs.
  WaitingFrames _waiting;
  WaitingAudio _heldAudio;
  int64_t _framesWritten = 0;
  int64_t _audioWritten = 0;  // In sample frames.
};

}  // namespace

OvCodec* createAviMuxer() { return new RawAviMux; }
