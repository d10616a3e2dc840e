// "aumixdec": one audio stream, mixed from the channels of several files.

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "builtin/input/inner_decoders.h"
#include "builtin/input/mix_input.h"
#include "builtin/module_factories.h"
#include "core/base/dbg_log.h"
#include "core/base/log_buffer.h"
#include "core/codec/base_decode_pipe.h"
#include "core/codec/factory.h"
#include "core/packages/audio_mix.h"
#include "core/packages/audio_mix_setup.h"

namespace {

constexpr int64_t kNoSample = -1;

CodecPtr<OvDecodePipe> openInputFile(const Any& file, const char* module) {
  if (!module) return CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(file));
  ov_dbg()->info("Using decoder '%s' to open %s", module, file.utf8().c_str());
  return CodecPtr<OvDecodePipe>(OvDecFactory::decodePipeUsing(file, AnyVector(Any(module))));
}

int highestRate(const std::vector<OvDecodePipe*>& decoders) {
  int highest = 0;
  for (const OvDecodePipe* decoder : decoders) {
    for (int stream = 0; stream < decoder->nrAudioStreams(); ++stream) {
      highest = std::max(highest, decoder->getAudioParam(stream, "samplerate").asInt32());
    }
  }
  return highest;
}

/// The mixed stream. The position of its buffer is that of the last sample in it.
class Interleave final : public DPipeAudioStream {
 public:
  // The steps build on each other: the rate may come from the opened files, the mixer needs the
  // channel counts of the opened inputs, and _describe() needs the buffer that _setUpMixer()
  // makes.
  int openMix(const AnyDict& state, int targetRate) {
    if (const int status = _setup.restore(state)) return setError(status, "[mixadec]Invalid mix setup");
    if (_setup.nrInFiles() == 0) return setError(OV_ERR_STATE, "[mixadec]No source to mix");
    if (const int status = _openFiles()) return _fail(status, "[mixadec]Failed to open input file(s)");
    // A target rate of 0 means the highest rate in the files, counting streams that the mix does
    // not use: files at 44100 and 48000 are mixed at 48000.
    const int rate = targetRate != 0 ? targetRate : highestRate(_fileDecoders);
    if (const int status = _openInputs(rate)) return _fail(status, "[mixadec]Failed to select input streams(s)");
    if (const int status = _setUpMixer(state.getVector("outChannels"), rate)) {
      return _fail(status, "[mixadec]Failed to setup mixing");
    }
    _describe(rate);
    return open();
  }

  int seek(int64_t sample) {
    if (sample < 0) return OV_ERR_INVALID_ARG;
    if (sample >= _length) return OV_ERR_END_OF_STREAM;
    bool anyArrived = false;
    // The |= does not short-circuit, so each input is moved even after one has arrived. An input
    // too short for the position may refuse it; one that arrives is enough to go on.
    for (MixInput& input : _inputs) anyArrived |= input.seek(sample) == OV_OK;
    if (!anyArrived) return OV_ERR_END_OF_STREAM;
    _pcm->count = 0;
    _next = sample;
    // Nothing is mixed yet, so the position is that of the sample before: after seek(1000) it is
    // 999, and a read of 480 samples then makes it 1479.
    _pcm->meta = _next - 1;
    return OV_OK;
  }

  int read(int count) {
    _pcm->count = 0;
    if (_next >= _length) return OV_ERR_END_OF_STREAM;
    if (count < 1) return 0;
    // The request is cut to what is left while still in 64 bits, as the rest of a long mix may not
    // fit an int. At position 900 of 1000, a request for 480 becomes 100.
    int result = _readInputs(static_cast<int>(std::min<int64_t>(count, _length - _next)));
    // Reading may just have shown that a file ends early, so the count is cut again, to the new
    // end. It cannot turn negative, because that end is never set before _next; zero means that
    // the mix is over.
    if (result > 0) result = static_cast<int>(std::min<int64_t>(result, _endOfWholeFiles() - _next));
    if (result == 0) return OV_ERR_END_OF_STREAM;
    if (result < 0) {
      _pcm->meta = kNoSample;
      return result;
    }
    _mixer.mixChannels(result, *_pcm, _buffers);
    _next += result;
    _pcm->meta = _next - 1;
    return result;
  }

  const InnerDecoders& decoders() const { return _decoders; }
  InnerDecoders& decoders() { return _decoders; }

 private:
  int _fail(int status, const char* text) {
    ov_dbg()->logs(OV_LOG_ERROR, text);
    return setError(status, "%s", text);
  }

  int _openFiles() {
    for (int i = 0; i < _setup.nrInFiles(); ++i) {
      CodecPtr<OvDecodePipe> decoder = openInputFile(_setup.inFileName(i), _setup.decoder(i));
      if (!decoder || decoder->nrAudioStreams() < 1) {
        ov_log()->error("[mixadec] Failed to open input file %s", _setup.inFileName(i).utf8().c_str());
        return OV_ERR_FILE_READ;
      }
      _fileDecoders.push_back(_decoders.keep(std::move(decoder)));
    }
    return OV_OK;
  }

  int _openInputs(int rate) {
    for (int i = 0; i < _setup.nrInFiles(); ++i) {
      const Any& file = _setup.inFileName(i);
      for (const Any& number : _setup.getFileActiveStreams(file)) {
        const int stream = number.asInt32();
        if (stream < 0 || stream >= _fileDecoders[i]->nrAudioStreams()) {
          ov_log()->error("Invalid stream number %d for file %s", stream, file.utf8().c_str());
          return OV_ERR_FAILED;
        }
        // Adding to the end of a deque leaves its elements where they are, so the buffer pointers
        // kept in _buffers stay valid. Inputs and buffers are added in pairs and share one index.
        MixInput& input = _inputs.emplace_back(file, _fileDecoders[i], stream);
        if (const int status = input.open(rate, _setup.filters(i, stream), _setup.startPoint(i, stream))) return status;
        _buffers.append(&input.buffer());
      }
    }
    return OV_OK;
  }

  int _setUpMixer(const AnyVector& outChannels, int rate) {
    AnyVector channels;
    // The channel counts go in the order of _buffers, so that index i means the same stream in
    // init(), setWeight() and mixChannels().
    for (const OvPcm* buffer : _buffers) channels.append(buffer->channels);
    if (const int status = _mixer.init(outChannels.size(), channels)) return status;
    for (int out = 0; out < outChannels.size(); ++out) {
      for (const Any& source : outChannels[out].asDict().getVector("source")) {
        if (const int status = _connect(out, source.asDict())) return status;
      }
    }
    _pcm = std::make_unique<OvPcm>();
    const int status = _pcm->init(rate, outChannels.size(), MixInput::kSampleBytes, rate);
    _pcm->meta = kNoSample;
    return status;
  }

  // A channel that the stream does not have, or a gain that the mixer cannot apply, would be silence in the mix.
  int _connect(int out, const AnyDict& source) {
    const int channel = source["channel"].asInt32();
    for (int i = 0; i < _buffers.size(); ++i) {
      if (!_inputs[i].isStream(source["src"], source["stream"].asInt32())) continue;
      const std::string file = source["src"].utf8();
      // The mixer knows only the number of channels of the widest stream.
      if (channel < 0 || channel >= _buffers[i]->channels) {
        // Beside a stream of 6 channels, channel 4 of a stereo stream would be within the mixer's
        // own limit, so it is caught here, where the range is 0 to 1.
        ov_dbg()->error("[OvAudioMix] failed to setWeight(%d, %d, %d), in channel nr must be in range [0..%d]", out, i,
                        channel, _buffers[i]->channels - 1);
        ov_log()->error(
            "Audio mix: channel %d of %s for output channel %d is refused, as its stream has channels 0 to %d", channel,
            file.c_str(), out, _buffers[i]->channels - 1);
        return OV_ERR_INVALID_ARG;
      }
      const double gain = source["weight"].asDouble();
      if (const int status = _mixer.setWeight(out, i, channel, gain)) {
        ov_log()->error(
            "Audio mix: the gain %g of channel %d of %s for output channel %d is refused, as a gain must be "
            "a number below 32768 in size",
            gain, channel, file.c_str(), out);
        return status;
      }
    }
    return OV_OK;
  }

  void _describe(int rate) {
    Any codec = _inputs.front().codec();
    for (const MixInput& input : _inputs) {
      _length = std::max(_length, input.length());
      if (input.codec() != codec) codec = "PCM";
    }
    params() = {{"samples", _length},
                {"bitsPerSample", 8 * MixInput::kSampleBytes},
                {"bytesPerSample", MixInput::kSampleBytes},
                {"samplerate", rate},
                {"channels", _pcm->channels},
                {"duration", static_cast<double>(_length) / rate},
                {"codec", codec},
                {"filesize", _decoders.fileSize()}};
  }

  // A file that ends before what it declares ends the mix there, rather than leave silence in place of its sound. Its
  // end is known once it has been read.
  int64_t _endOfWholeFiles() {
    for (const MixInput& input : _inputs) {
      const std::optional<int64_t> end = input.endedAt();
      // A file that is merely shorter, with a decoder that has not failed, leaves the length
      // alone. The new end is never before what has been mixed: with _next at 600, a file that
      // ended at 550 sets the length to 600.
      if (end && *end < _length && _decoders.hasFailed(input.decoder())) _length = std::max(*end, _next);
    }
    return _length;
  }

  // The number of samples to mix, the end or a failure. An input that has failed is silent for as long as another
  // has sound of its own; the silence after the end of one does not hide the failure.
  int _readInputs(int count) {
    int delivered = 0;
    int64_t sound = 0;
    bool anyFailed = false;
    for (MixInput& input : _inputs) {
      const int own = input.read(count);
      delivered = std::max(delivered, own);
      // What an input delivers past its own length is silence, so only the part before it counts
      // as sound. An input of 1000 samples, read for 480 from 900, has 100; past its end the
      // difference is negative and changes nothing.
      sound = std::max(sound, std::min<int64_t>(own, input.length() - _next));
      anyFailed |= input.failed();
    }
    if (anyFailed) return sound > 0 ? static_cast<int>(sound) : OV_ERR_FAILED;
    return delivered > 0 ? delivered : OV_ERR_END_OF_STREAM;
  }

  OvAudioMixDecSetup _setup;
  OvAudioMix _mixer;
  // Owns the decoders that _fileDecoders and _inputs point to. It is declared before _inputs, so
  // it is destroyed after them.
  InnerDecoders _decoders;
  std::vector<OvDecodePipe*> _fileDecoders;  // In the order of the setup's files.
  std::deque<MixInput> _inputs;
  TPtrList<OvPcm> _buffers;  // Those of the inputs.
  // In samples at the rate of the mix. It starts as the length of the longest input and can only
  // shrink after that.
  int64_t _length = 0;
  int64_t _next = 0;
};

// Takes the mix either from a description file or from a ready state, and brings both into
// _metaState, from which open() builds the single stream. Parameters set while a mix is open
// change it only at the next open().
class AudioMixDec final : public TakesOnInnerFailures<BaseDecodePipe> {
 public:
  int setParam(const char* name, const Any& value) override {
    logSetParam(name, value);
    const std::string_view key = name;
    if (key == "filename") {
      if (!value.isText()) return setError(OV_ERR_INVALID_ARG, "Invalid value type for 'filename'");
      _filename = value;
      _metaState.clear();
    } else if (key == "targetSamplerate") {
      _targetRate = value.asInt32();
    } else if (key == "metaState") {
      _metaState = value.asDict();
      // An empty state only clears the old one and keeps the file name, so that open() still has a
      // source.
      if (!_metaState.empty()) _filename.invalidate();
    } else {
      return BaseDecodePipe::setParam(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (key == "metaState") {
      // Once a description file has been opened, this is its setup, which can be set as metaState
      // to build the same mix without reading that file again.
      value = _metaState;
    } else if (key == "filesize") {
      value = _mix() ? _mix()->params()["filesize"] : Any();
    } else if (key == "_inputFiles") {
      value = _mix() ? _mix()->decoders().files() : AnyVector();
    } else {
      BaseDecodePipe::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int open() override {
    close();
    if (!_filename && _metaState.empty()) return setError(OV_ERR_STATE, "open: open parameters not defined");
    const OpeningDescription opening(_filename);
    if (const int status = opening.isRefused() ? OV_ERR_FAILED : _loadDescription()) {
      return setError(status, "[audiomixdec]Failed to open %s", _filename.utf8().c_str());
    }
    auto mix = std::make_unique<Interleave>();
    if (const int status = mix->openMix(_metaState, _targetRate)) return setError(status, "%s", mix->errorDesc());
    // The mix joins the streams only when it is ready; until then a failure destroys it together
    // with its decoders.
    _streams.push_back(std::move(mix));
    return OvDecodePipe::open();
  }

  // The samples go out as they are, but the importer tells the first failure of a source as its own, so that a
  // caller who asks after the end knows that the mix was not read whole.
  int readSamples(int count, int stream) override {
    if (!_canUse(stream, "readSamples")) return errorCode();
    return takeOnFailure(_mix()->decoders(), _mix()->read(count));
  }

  int seekToSample(int64_t sample, int stream) override {
    return _canUse(stream, "seekToSample") ? _mix()->seek(sample) : errorCode();
  }

  OvPcm* getAudioPtr(int stream) override { return _canUse(stream, "getAudioPtr") ? _mix()->pcm() : nullptr; }

 private:
  // Null while there is no open mix, which getParam() checks and the reading methods rule out
  // through _canUse(). The cast holds because open() adds only an Interleave.
  Interleave* _mix() const { return static_cast<Interleave*>(findStream(OV_STREAM_AUDIO, 0)); }

  bool _canUse(int stream, const char* method) const {
    return checkState(State::Open, method) == OV_OK && checkStream(OV_STREAM_AUDIO, stream, method) == OV_OK;
  }

  int _loadDescription() {
    // Without a file name the state is used as it was set. A load that fails leaves the state
    // untouched.
    if (!_filename) return OV_OK;
    OvAudioMixDecSetup setup;
    const int status = setup.load(_filename);
    if (status == OV_OK) setup.store(_metaState);
    return status;
  }

  AnyDict _metaState;
  int _targetRate = 0;
};

}  // namespace

OvCodec* createAudioMixImporter() { return new AudioMixDec; }
