// "rawaenc" and "dummyaenc": PCM as it comes.

#include <algorithm>
#include <span>
#include <string_view>

#include "builtin/module_factories.h"
#include "builtin/output/raw_encoder.h"
#include "builtin/output/stream_writing.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/base/util.h"
#include "core/codec/detail/channel_count.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/module_names.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/plugin_names.h"
#include "core/media/pcm.h"
#include "core/preset/profile.h"
#include "core/stream/auxinfo.h"
#include "core/value/bitrate.h"

namespace {

// Passes PCM to an output stream unchanged, in two ways. The raw encoder keeps its own rate,
// channels and sample size, decides in open() from the muxer's name whether a header or unit
// records are needed, and then writes in whole sample blocks, letting the stream's owner process
// after each. The dummy encoder has no settings: it forwards parameters to the muxer that owns its
// stream, holding them back until one is attached. Both need a stream before open() and take their
// bytes from the same bounds-checked view of the PCM buffer.
constexpr char kNotInited[] = "not inited";
constexpr int kMaxChannels = 8;
constexpr int kChannelNames = 16;
constexpr int kCinemaRate = 48000;
constexpr int kCinemaBits = 24;
constexpr int kWrittenBits[] = {8, 16, 20, 24};
constexpr int kCinemaProfiles[] = {OV_LEGACY_PROFILE_J2K,  OV_LEGACY_PROFILE_DCI_2K, OV_LEGACY_PROFILE_DCI_4K,
                                   OV_PROFILE_DCI_2K,      OV_PROFILE_DCI_4K,        OV_PROFILE_DCI_LOSSY,
                                   OV_PROFILE_DCI_LOSSLESS};

// The parameter "settings".
struct AudioSettings {
  int32_t channels = 2;
  int32_t sampleRate = 44100;
  int32_t bitsPerSample = 16;

  // Bits are rounded up to whole bytes, so 20-bit samples count as 3 bytes. The defaults give (16
  // + 7) / 8 = 2 bytes, times 44100, 2 channels and 8 bits: 1411200. The 128-bit product keeps
  // large settings from overflowing before the result is clamped.
  int64_t bitrate() const { return saturateTo<int64_t>((Int128{bitsPerSample} + 7) / 8 * sampleRate * channels * 8); }
};
// The struct travels as raw bytes through "settings", and its size is what setParam and restore
// compare a block with. Another field or padding would make them turn down the 12-byte blocks of
// existing states.
static_assert(sizeof(AudioSettings) == 12);

// Returns a view into the PCM buffer, not a copy, so it is valid only as long as that buffer. An
// explicit count may exceed pcm->count but not the capacity; zero gives an empty view.
std::span<const uint8_t> firstSamples(const OvPcm* pcm, int count) {
  OV_ASSERT(pcm);
  if (count == OvAudioEncoder::OV_ALL_SAMPLES) count = pcm->count;
  OV_ASSERT(count >= 0 && count <= pcm->capacity, "Invalid sample");
  return {pcm->buffer, size_t(pcm->samples2bytes(count))};
}

// `describe` gives the entry for a number of channels.
template <class Describe>
AnyVector channelCounts(Describe describe) {
  AnyVector entries;
  for (int channels = 1; channels <= kMaxChannels; ++channels) entries.append(describe(channels));
  return entries;
}

class RawAudioEnc final : public RawEncoder<OvAudioEncoder> {
 public:
  // The names are restored in this order. The profile is not among them, so a restored state
  // brings back the values a cinema profile had set, but not the profile itself.
  RawAudioEnc() : RawEncoder({"samplerate", "channels", "bitsPerSample"}, {sizeof(AudioSettings)}) {}
  ~RawAudioEnc() override {
    // An encoder destroyed while open still sends its end record here, so the attached stream,
    // which is not owned, has to outlive it or be detached first.
    guardedCall("RawAudioEnc", [&] { close(); });
  }

  int setParam(const char* name, const Any& value) override {
    assertState(State::Initialized, "Not inited");
    logSetParam(name, value);
    const std::string_view key = name;
    if (key == "aBitrate") return OV_ERR_FAILED;
    // "bitsPerSample" is missing from this list because _refuseBits() turns down values that are
    // no number itself.
    if (const int status = refuseUnlessNumber(key, value, {"profile", "samplerate", "channels"})) {
      return status;
    }
    if (key == "profile") {
      _profile = value.toInt32();
      // A cinema profile overwrites rate and sample size at once and keeps the channels. Order
      // matters: a "samplerate" set afterwards replaces the 48000 again.
      if (_isCinema()) _settings = {_settings.channels, kCinemaRate, kCinemaBits};
    } else if (key == "settings") {
      OV_ASSERT(value.isGeneric() && value.size() == sizeof _settings, "parameter error");
      const auto& settings = *static_cast<const AudioSettings*>(value.asGeneric());
      // Both checks come before the assignment, so a refused block leaves the current settings
      // whole.
      if (const int status = _refuseChannels(settings.channels)) return status;
      if (const int status = _refuseBits(settings.bitsPerSample)) return status;
      _settings = settings;
    } else if (key == "samplerate") {
      _settings.sampleRate = value.toInt32();
    } else if (key == "channels") {
      if (const int status = _refuseChannels(value)) return status;
      _settings.channels = value.toInt32();
    } else if (key == "bitsPerSample") {
      if (const int status = _refuseBits(value)) return status;
      _settings.bitsPerSample = value.toInt32();
    } else if (!isOneOf(key, {"type", "decoderStruct", "mpegLayer", "bitrate"})) {
      return OvAudioEncoder::setParam(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    assertInited();
    // `value` is argument and result at once: "channelName" reads the channel index from it before
    // it is overwritten. An invalid answer means that the key is unknown here and the base class
    // is asked.
    value = _answer(name, value);
    if (!value.isValid()) OvAudioEncoder::getParam(name, value);
  }
  using OvCodec::getParam;

  int open() override {
    assertState(State::Initialized, kNotInited);
    if (const int status = checkAttached(); status != OV_OK) return status;
    // A stream without an owner gives an empty name, which leads to neither header nor records.
    // Both choices hold until the next open(), so the header is written once per open.
    const std::string_view muxer = _stream->owner() ? _stream->owner()->name() : "";
    _headerDue = muxer == OV_PLUGIN_MXF_MUXER;
    _describesUnits = muxer == kRawMuxerName || muxer == kMemoryMuxerName;
    _stream->setParam("rawaenc.audioSettings", AnyDict("samplerate", _settings.sampleRate, "channels",
                                                       _settings.channels, "bits_per_sample", _settings.bitsPerSample));
    setState(State::Open);
    return OV_OK;
  }

  int close() override {
    // The state has to be read before abort() resets it. Thus the end record is sent once for each
    // open, a second close() sends nothing, and a direct abort() leaves the record out.
    const bool wasOpen = getState() == State::Open;
    abort();
    if (wasOpen && _describesUnits && _stream && _stream->inited()) sendRecord(STREAM_END_CODE, nullptr, 0);
    return OV_OK;
  }

  int abort() override {
    if (getState() == State::Open) setState(State::Initialized);
    return OV_OK;
  }

  // The stream drains after every piece, so a block may be larger than the stream.
  int writePcm(const OvPcm* pcm, int count) override {
    OV_ASSERT(_stream && _stream->input());
    std::span<const uint8_t> left = firstSamples(pcm, count);
    if (_headerDue && !_writeLpcmHeader()) return OV_ERR_FAILED;

    // At least 1, since it is a divisor below.
    const size_t blockAlign = std::max(pcm->samples2bytes(1), 1);
    // The stream's chunk size is rounded down to whole sample blocks, so that no sample is cut in
    // two: with 4-byte blocks a chunk of 1022 bytes gives 255 * 4 = 1020. A chunk smaller than one
    // block still gives one block.
    const size_t largest =
        std::max<size_t>(_stream->input()->chunk_size(_stream->input()) / blockAlign, 1) * blockAlign;
    int status = OV_OK;
    // The body runs once even for an empty input, so the owner gets its turn to process then as
    // well.
    do {
      const size_t size = std::min(left.size(), largest);
      status = _writeUnit(left.first(size));
      left = left.subspan(size);
    } while (!left.empty() && status >= OV_OK);
    return status;
  }

 private:
  bool _isCinema() const { return std::ranges::count(kCinemaProfiles, _profile) > 0; }

  int _refuseChannels(const Any& channels) const {
    const auto refusal = channelCountRefusal(channels);
    return refusal ? setError(OV_ERR_INVALID_VALUE, "%s", refusal->c_str()) : OV_OK;
  }

  // The audio pipe hands 32-bit words with values of the 24-bit range, which no reader would take at their level.
  int _refuseBits(const Any& bits) const {
    if (bits.isNumber() && std::ranges::count(kWrittenBits, bits.toInt32()) > 0) return OV_OK;
    const std::string text = bits.isNumber() ? ovFormat("%g", bits.toDouble()) : bits.utf8();
    return setError(OV_ERR_INVALID_VALUE, "Invalid bits per sample (%s), the raw audio encoder writes 8, 16, 20 or 24",
                    text.c_str());
  }

  Any _answer(std::string_view key, const Any& argument) const {
    const int bitrate = saturateTo<int>(_settings.bitrate());
    // Units of 1024 bits: the default 1411200 gives 1378.
    const int kilobits = saturateTo<int>(_settings.bitrate() / 1024);
    if (isOneOf(key, {"smartRender", "smartRenderingOn", "type", "mpegLayer"})) return 0;
    if (key == "settings") return Any(&_settings, sizeof _settings);
    if (key == "bitsPerSample") return _settings.bitsPerSample;
    if (key == "samplerate") return _settings.sampleRate;
    if (key == "channels") return _settings.channels;
    if (key == "profile") return _profile;
    if (key == "extension") return "wav";
    if (key == "aBitrate") return kilobits;
    if (key == "bitrate") return OvBitrate(OV_BITRATE_CBR, bitrate);
    if (key == "estimateSecKb") return double(kilobits);
    if (key == "bitsPerSampleRange") return AnyVector(16, 24);
    if (key == "samplerateRange") {
      return _isCinema() ? AnyVector(Any(kCinemaRate)) : AnyVector(8000, 11025, 16000, 22050, 32000, 44100, 48000);
    }
    if (key == "aBitrateRange") return AnyVector(Any(kilobits));
    if (key == "bitrateRange") return AnyVector(Any(AnyDict("type", OV_BITRATE_CBR, "range", AnyVector(Any(bitrate)))));
    if (key == "channelsRange") return channelCounts([](int channels) { return Any(channels); });
    if (key == "channelsRangeDesc") return channelCounts([](int n) { return OvUtil::channelDesc(n, false); });
    if (key == "channelName") {
      // Indexes from 0 wrap after 16 names: 0 and 16 both give "channel 1".
      return argument.isInt32() ? Any::sprintf("channel %d", argument.asInt32() % kChannelNames + 1) : "which channel?";
    }
    return {};
  }

  bool _write(std::span<const uint8_t> bytes) {
    uint32_t refused = 0;
    // copyToStream returns what did not fit, so an empty rest means that everything was written.
    if (copyToStream(*_stream, bytes, &refused).empty()) return true;
    ov_log()->error("Error in raw audio encoder, can not allocte buffer, size=%u", refused);
    return false;
  }

  bool _writeLpcmHeader() {
    constexpr unsigned k96Kilohertz = 0x01;
    constexpr unsigned k20Bits = 0x40;
    constexpr unsigned k24Bits = 0x60;
    // The channel count less one sits above the two lowest bits; with at most 8 channels it
    // reaches 28 and stays clear of the sample size bits. Six channels at 96000 Hz and 24 bits
    // give 20 | 0x01 | 0x60 = 0x75.
    unsigned format = (unsigned(_settings.channels) - 1) * 4;
    if (_settings.sampleRate == 96000) format |= k96Kilohertz;
    if (_settings.bitsPerSample == 20) format |= k20Bits;
    if (_settings.bitsPerSample == 24) format |= k24Bits;
    const uint8_t header[] = {'L', 'P', 'C', 'M', uint8_t(format), 0};
    // Cleared before the write, so a header that fails is not tried again by the next writePcm().
    _headerDue = false;
    return _write(header);
  }

  int _writeUnit(std::span<const uint8_t> bytes) {
    if (!_write(bytes)) return OV_ERR_FAILED;
    // An OvAuxAudioUnit whose padding is defined, since hosts get a copy of it.
    uint64_t unit[] = {bytes.size(), 0};
    // The record follows the bytes it describes and precedes the owner's processing. It carries
    // the size of this piece alone, so a large PCM buffer yields several records.
    if (_describesUnits) sendRecord(AUDIO_AU_CODE, unit, sizeof unit);
    return processOwner(*_stream);
  }

  AudioSettings _settings;
  int _profile = 0;
  bool _headerDue = false;
  bool _describesUnits = false;
};

// For muxers that encode PCM themselves: they get the samples and the parameters.
class DummyAudioEnc final : public OvAudioEncoder {
 public:
  int setParam(const char* name, const Any& value) override {
    if (isOneOf(name, {"settings", "profile", "type", "pal"})) return OV_OK;
    // The owner needs no null check: attachOutStream() refuses a stream that has no muxer as
    // owner.
    if (_stream) return _stream->owner()->setParam(name, value);
    _pending.set(name, value);
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (key == "extension") {
      value = "nnn";
    } else if (key == "displayName") {
      value = displayName();
    } else if (key == "settings") {
      value = AnyDict();
    } else if (_stream) {
      _stream->owner()->getParam(name, value);
    } else if (_pending.contains(key)) {
      // Before a muxer is attached, a parameter reads back as it was set; one that was never set
      // leaves `value` untouched.
      value = _pending[key];
    }
  }
  using OvCodec::getParam;

  int attachOutStream(OvBufStream* stream) override {
    // The old stream is let go before the new one is checked, so a failed attach leaves the
    // encoder without a stream.
    detachOutStream();
    OvCodec* muxer = stream ? stream->owner() : nullptr;
    if (!muxer || !muxer->getInterface(OV_INTERFACE_MUXER)) {
      ov_dbg()->error("Can  not attach dummy audio, output not a muxer");
      return OV_ERR_FAILED;
    }
    _stream = stream;
    // Replays what was set before the attach. The results are not looked at, so a parameter the
    // muxer refuses does not stop the attach, and since the list is then emptied, a later muxer
    // does not get these values.
    for (const auto& [name, value] : _pending) trySetParam(*muxer, name.c_str(), value);
    _pending.clear();
    return OvAudioEncoder::attachOutStream(stream);
  }

  int detachOutStream() override {
    assertInited(kNotInited);
    // The link is cleared only if it still points here, so that another encoder attached to the
    // stream in the meantime keeps its place.
    if (_stream && _stream->atachee() == this) _stream->setAtachee(nullptr);
    _stream = nullptr;
    return OV_OK;
  }

  int open() override {
    assertState(State::Initialized, kNotInited);
    if (!_stream) return setError(OV_ERR_FAILED, "Output stream not attached");
    setState(State::Open);
    return OV_OK;
  }

  int close() override {
    if (getState() == State::Open) setState(State::Initialized);
    return OV_OK;
  }

  int writePcm(const OvPcm* pcm, int count) override {
    OV_ASSERT(_stream);
    const std::span<const uint8_t> all = firstSamples(pcm, count);
    std::span<const uint8_t> left = copyToStream(*_stream, all);
    while (true) {
      // The owner processes after each copy to make room for the rest. If 10000 bytes meet 4096
      // bytes of room each time, 5904 and then 1808 are left, and the third copy takes the
      // remainder.
      if (const int status = processOwner(*_stream); status < OV_OK) return status;
      if (left.empty()) return OV_OK;
      const size_t before = left.size();
      left = copyToStream(*_stream, left);
      // No progress although the owner has just processed: another round could repeat forever, so
      // the write fails. Bytes already copied stay in the stream.
      if (left.size() == before) break;
    }
    ov_dbg()->error("Audio write pcm failed, bytes to write %zu, but %zu written\n!", all.size(),
                    all.size() - left.size());
    return OV_ERR_FAILED;
  }

 private:
  OvBufStream* _stream = nullptr;  // Its owner is a muxer.
  AnyDict _pending;                // Set before there was a muxer.
};

}  // namespace

OvCodec* createRawAudioEncoder() { return new RawAudioEnc; }

OvCodec* createDummyAudioEncoder() { return new DummyAudioEnc; }
