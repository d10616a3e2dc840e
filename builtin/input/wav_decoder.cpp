// "wavdec": integer PCM from WAV files.

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "builtin/input/wav_header.h"
#include "builtin/module_factories.h"
#include "core/base/log_buffer.h"
#include "core/codec/base_decode_pipe.h"
#include "core/media/pcm.h"

namespace {

constexpr int kFirstCapacity = 4096;

// In the order of the bits of a channel mask.
constexpr const char* kSpeakers[] = {
    "front left",           "front right",           "front center", "low frequency", "back left", "back right",
    "front left of center", "front right of center", "back center",  "side left",     "side right"};
// Eleven names give the mask 0x7FF. A higher bit would index past the end of kSpeakers.
constexpr uint32_t kKnownSpeakers = (1u << std::size(kSpeakers)) - 1;
constexpr uint32_t kMonoSpeakers = 0x4;
constexpr uint32_t kStereoSpeakers = 0x3;

// The argument of "channelName" is a stream number and a channel index in one.
constexpr int kStreamFactor = 256;
// Address 258 means stream 1, channel 2. The remainder by 64 can be taken from the whole address
// because 64 divides kStreamFactor.
constexpr int kChannelIndices = 64;

// An unfinished copy or a file cut short.
std::string missingText(const Any& file, const WavHeader& header) {
  // sampleFrames is capped at what is declared, so a whole file gives 0. With 480000 declared and
  // 432000 held at 48000 Hz, the text reports 1.00 of 10.00 s.
  const int64_t missing = header.declaredFrames - header.sampleFrames;
  if (missing <= 0) return {};
  const double rate = header.format.sampleRate;
  return ovFormat("%s ends early: %" PRId64 " of its %" PRId64 " sample frames are missing (%.2f of %.2f s)",
                  file.utf8().c_str(), missing, header.declaredFrames, double(missing) / rate,
                  double(header.declaredFrames) / rate);
}

class WavStream final : public DPipeAudioStream {
 public:
  WavStream(const WavHeader& header, InputFile file) : _header(header), _file(std::move(file)) {
    const WaveFormat& format = header.format;
    _pcm = std::make_unique<OvPcm>();
    OV_ASSERT(_pcm->init(kFirstCapacity, format.channels, format.bytesPerSample(), format.sampleRate) == OV_OK);
    // "samples" and "duration" count what the file holds, not what its header declares.
    params() = {{"codec", "WAV"},
                {"channels", format.channels},
                {"samplerate", format.sampleRate},
                {"samples", header.sampleFrames},
                {"bitsPerSample", format.bitsPerSample},
                {"bytesPerSample", format.bytesPerSample()},
                {"duration", MediaTime(header.sampleFrames, format.sampleRate, OV_TIMESCALE).seconds()},
                {"channelMask", _channelMask()}};
    // A recording may still be under way.
    if (header.emptySizeRead) params().set("headerUnfinished", 1);
  }

  // Only notes the position and empties the buffer. A position past the end is accepted here, and
  // the next read() reports the end of the stream.
  void seek(int64_t sample) {
    _pcm->count = 0;
    _position = sample;
  }

  // The number of sample frames read, which is 0 after an error, or OV_ERR_END_OF_STREAM.
  int read(int count) {
    const int64_t blockAlign = _header.format.blockAlign();
    // Takes the least of what is asked for, what is left, and what fits into INT_MAX bytes, so a
    // read may give less than `count`. Past the end the middle term is negative, which the test
    // below catches.
    const auto wanted = std::min<int64_t>({count, _header.sampleFrames - _position, INT_MAX / blockAlign});
    _pcm->count = 0;
    if (wanted <= 0) return OV_ERR_END_OF_STREAM;
    // grow() is given the number of sample frames to add, not the new capacity.
    if (wanted > _pcm->capacity) _pcm->grow(int(wanted) - _pcm->capacity);
    if (!_file.seek(_header.dataStart + _position * blockAlign)) return 0;

    // The division drops an incomplete sample frame: 1022 bytes at 4 bytes per frame count as 255.
    // The position then advances by whole frames only.
    _pcm->count = int(_file.readSome(_pcm->ptr(), wanted * blockAlign) / blockAlign);
    // Records where the buffer's first sample frame lies, so it must be set before _position moves
    // on.
    _pcm->meta = _position;
    _position += _pcm->count;
    _lostSome = _pcm->count < wanted;
    return _pcm->count;
  }

  /// Whether the last read gave fewer samples than the file held when it was opened: it has shrunk since.
  bool lostSome() const { return _lostSome; }

  /// Whether the file holds fewer samples than it declares, and all that it holds has been read.
  bool endedEarly() const { return _header.sampleFrames < _header.declaredFrames && _position >= _header.sampleFrames; }

  Any channelName(int channel) const {
    uint32_t speakers = _channelMask();
    // Without a usable mask, one channel is taken as front center and two as front left and right.
    // With more channels the names stay unknown.
    if (speakers == 0 && _header.format.channels == 1) speakers = kMonoSpeakers;
    if (speakers == 0 && _header.format.channels == 2) speakers = kStereoSpeakers;
    // Each step clears the lowest set bit, as channels follow the order of the mask's bits. For
    // mask 0x33 and channel 2 it goes 0x33, 0x32, 0x30, whose lowest bit 4 is "back left". A
    // channel beyond the mask ends at 0 and gets an invalid value.
    for (int skipped = 0; skipped < channel; ++skipped) speakers &= speakers - 1;
    return speakers != 0 ? Any(kSpeakers[std::countr_zero(speakers)]) : Any();
  }

 private:
  uint32_t _channelMask() const {
    // A mask that does not name exactly one known speaker per channel counts as none, since its
    // bits could not be matched to channels: 0x3 with six channels gives 0.
    const uint32_t mask = _header.channelMask & kKnownSpeakers;
    return std::popcount(mask) == _header.format.channels ? mask : 0;
  }

  const WavHeader _header;
  InputFile _file;
  int64_t _position = 0;
  bool _lostSome = false;
};

class WavDec final : public BaseDecodePipe {
 public:
  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (key == "filesize") {
      value = _fileSize;
    } else if (key == "channelName") {
      // `value` carries the question in and the answer out: the caller puts the combined stream
      // and channel number into it.
      value = value.isInt32() ? _channelName(value.asInt32()) : "which stream/channel?";
    } else {
      BaseDecodePipe::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int open() override {
    // A stream is appended below, so one from an earlier open() must not remain in front of it.
    close();
    InputFile file;
    // Pipes are refused because the header parser jumps between positions and relies on the file's
    // size.
    if (!file.open(_filename, InputFile::Pipes::Refuse)) {
      if (isPipe(_filename)) return setError(OV_ERR_FILE_READ, "Failed to open file for reading: it is a pipe");
      return setError(OV_ERR_FILE_READ, "Failed to open file for reading");
    }
    WavHeader header;
    const WavResult result = parseWavHeader(file, header);
    if (result == WavResult::Malformed) return setError(OV_ERR_SYNTAX, "Failed to parse WAV file");
    if (result == WavResult::Unsupported) {
      return setError(OV_ERR_SYNTAX, "WAV format not supported: %s", header.unsupported.c_str());
    }
    if (header.emptySizeRead) {
      ov_log()->warning("%s: its header gives the data a size of 0; the %" PRId64
                        " bytes that follow are read as its samples",
                        _filename.utf8().c_str(), file.size() - header.dataStart);
    }
    // Kept beyond the warning, because readSamples() reports the same text as an error once the
    // last sample present has been read.
    _missing = missingText(_filename, header);
    if (!_missing.empty()) ov_log()->warning("%s", _missing.c_str());

    // The stream takes over the open file here, so everything that needs `file` has to come
    // before.
    _streams.push_back(std::make_unique<WavStream>(header, std::move(file)));
    _fileSize = header.declaredSize;
    return OvDecodePipe::open();
  }

  int readSamples(int count, int stream) override {
    // Passed on, a request for 0 samples would come back as the end of the stream.
    if (count == 0) return 0;
    WavStream* audio = _audio(stream);
    OV_ASSERT(audio, "WavDec: invalid stream");
    const int result = audio->read(count);
    // The samples that are there go out as they are, but the decoder tells that the file was not whole.
    if (audio->endedEarly()) setError(OV_ERR_FILE_READ, "%s", _missing.c_str());
    if (result > 0 && audio->lostSome()) setError(OV_ERR_FILE_READ, "read samples failed");
    // A 0 from read() means failure and becomes an error code. OV_ERR_END_OF_STREAM is not 0 and
    // passes through unchanged.
    return result != 0 ? result : setError(OV_ERR_FILE_READ, "read samples failed");
  }

  int seekToSample(int64_t sample, int stream) override {
    WavStream* audio = _audio(stream);
    if (!audio || sample < 0) return OV_ERR_FAILED;
    audio->seek(sample);
    return OV_OK;
  }

  OvPcm* getAudioPtr(int stream) override { return _audio(stream) ? _audio(stream)->pcm() : nullptr; }

 private:
  // The cast holds because open() adds only WavStream objects. The result may be null, which
  // callers have to check.
  WavStream* _audio(int stream) const { return static_cast<WavStream*>(findStream(OV_STREAM_AUDIO, stream)); }

  Any _channelName(int address) const {
    // A negative address is caught first, as division and remainder would otherwise give a
    // misleading stream or a negative channel.
    const WavStream* audio = address >= 0 ? _audio(address / kStreamFactor) : nullptr;
    return audio ? audio->channelName(address % kChannelIndices) : Any();
  }

  int64_t _fileSize = 0;
  std::string _missing;  // What the file lacks of its declared samples; empty when it holds them all.
};

}  // namespace

OvCodec* createWavDecoder() { return new WavDec; }
