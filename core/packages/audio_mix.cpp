/*
 * Mixes the channels of several PCM streams into one output, each output channel being a weighted
 * sum of input channels. One flat table holds the weights in fixed point, and `_usedChannels`
 * tells how far into each stream they reach. An `init` method or `restore` must size the table
 * before weights are set; `mixChannels` then applies it block by block. `store` and `restore`
 * carry the raw fixed-point numbers, so a round trip doesn't round them again.
 */
#include "core/packages/audio_mix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/c_locale.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/media/detail/samples.h"
#include "core/media/pcm.h"

namespace {

constexpr char kStateName[] = "OvAudioMix";
// Weights have 16 fraction bits: 1.0 is held as 65536 and 0.5 as 32768.
constexpr int kFractionBits = 16;
constexpr double kUnity = 1 << kFractionBits;
// The product of such a weight and any sample fits 64 bits.
constexpr double kWeightLimit = 32768.0;
// Bounds the weight table at 128 MiB, with 8 bytes for each weight.
constexpr int64_t kMaxWeights = 1 << 24;
constexpr int kSampleBytes = 4;
// Samples are stored in four bytes, but a mixed sum is limited to the range of three.
constexpr int kRangeBytes = 3;
constexpr int kBlockSamples = 256;

bool isIndex(int index, int count) { return index >= 0 && index < count; }

// Channels are interleaved: sample 10 of channel 1 in a stereo buffer starts at byte (10 * 2 + 1)
// * 4 = 84. The cast comes first, so that the product is not computed in int.
size_t offsetOf(const OvPcm& pcm, int sample, int channel) {
  return (static_cast<size_t>(sample) * pcm.channels + channel) * kSampleBytes;
}

/// Adds the weighted channels of `in`, from the sample `first` on, to `sums`.
void addStream(std::span<int64_t> sums, const OvPcm& in, int first, std::span<const int64_t> weights) {
  for (int channel = 0; channel < std::ssize(weights); ++channel) {
    const int64_t weight = weights[channel];
    if (weight == 0) continue;
    for (int i = 0; i < std::ssize(sums); ++i) {
      // Each product is shifted back before it is added, and the shift rounds down: at weight 0.5
      // a sample of 3 adds 1, and one of -3 adds -2.
      sums[i] += loadSample<kSampleBytes>(in.buffer + offsetOf(in, first + i, channel)) * weight >> kFractionBits;
    }
  }
}

}  // namespace

int OvAudioMix::_allocate(int nrOut, int nrStreams, int maxChannels) {
  *this = OvAudioMix();
  if (nrOut < 1 || nrStreams < 0 || maxChannels < 0) return OV_ERR_FAILED;
  // Three int counts can overflow 64 bits when multiplied, hence `Int128`. A `maxChannels` of 0
  // counts as 1 here, because `_usedChannels` still grows with the streams.
  if (Int128{nrOut} * nrStreams * std::max(maxChannels, 1) > kMaxWeights) return OV_ERR_FAILED;
  try {
    _weights.resize(static_cast<size_t>(nrOut) * nrStreams * maxChannels);
    _usedChannels.resize(nrStreams);
  } catch (const std::bad_alloc&) {
    return OV_ERR_FAILED;
  }
  // Set only after both tables are allocated; on failure the channel counts stay as the reset left
  // them.
  _nrOut = nrOut;
  _maxChannels = maxChannels;
  return OV_OK;
}

int OvAudioMix::init(int nrOut, const AnyVector& channels) {
  OV_ASSERT(nrOut != 0);
  // Starting from 0 makes a negative count act like a stream without channels.
  int maxChannels = 0;
  for (const Any& count : channels) maxChannels = std::max(maxChannels, count.asInt32());
  return _allocate(nrOut, channels.size(), maxChannels);
}

int OvAudioMix::initLinear(const AnyVector& channels) {
  int64_t total = 0;
  for (const Any& count : channels) total += std::max(count.asInt32(), 0);
  // Saturation keeps a huge total from wrapping to a small one; the table limit then rejects it.
  if (const int status = init(saturateTo<int>(total), channels)) return status;
  for (int stream = 0, out = 0; stream < channels.size(); ++stream) {
    // Streams of 2 and 1 channels give three outputs: 0 and 1 take the first stream's channels,
    // and 2 takes the second stream's only one.
    for (int channel = 0; channel < channels[stream].asInt32(); ++channel) setWeight(out++, stream, channel, 1.0);
  }
  return OV_OK;
}

size_t OvAudioMix::_index(int out, int stream, int channel) const {
  // Ordered by output, then stream, then channel. With 2 streams and `_maxChannels` 2, output 1,
  // stream 0, channel 1 is entry (1 * 2 + 0) * 2 + 1 = 5.
  return (static_cast<size_t>(out) * nrInStreams() + stream) * _maxChannels + channel;
}

std::span<const int64_t> OvAudioMix::_inChCoeffs(int out, int stream) const {
  return std::span(_weights).subspan(_index(out, stream, 0), _usedChannels[stream]);
}

int OvAudioMix::setWeight(int out, int stream, int channel, double weight) {
  // Tested before the cast, which is undefined for a double that int64_t can't hold. NaN fails the
  // comparison too, and INT64_MAX makes `_setWeight` report the weight as out of range.
  const bool fits = std::abs(weight) < kWeightLimit;
  return _setWeight(out, stream, channel, fits ? static_cast<int64_t>(weight * kUnity + 0.5) : INT64_MAX);
}

int OvAudioMix::_setWeight(int out, int stream, int channel, int64_t value) {
  const struct {
    const char* name;
    int index;
    int count;
  } indices[] = {
      {"out channel", out, _nrOut}, {"in stream", stream, nrInStreams()}, {"in channel", channel, _maxChannels}};
  for (const auto& [name, index, count] : indices) {
    if (isIndex(index, count)) continue;
    ov_dbg()->error("[OvAudioMix] failed to setWeight(%d, %d, %d), %s nr must be in range [0..%d]", out, stream,
                    channel, name, count - 1);
    return OV_ERR_INVALID_ARG;
  }
  // Compared as double because the absolute value of INT64_MIN doesn't fit an int64_t, and
  // `restore` passes on whatever number the state holds.
  if (std::abs(static_cast<double>(value)) > kWeightLimit * kUnity) {
    ov_dbg()->error("[OvAudioMix] failed to setWeight(%d, %d, %d), weight out of range", out, stream, channel);
    return OV_ERR_INVALID_ARG;
  }
  _weights[_index(out, stream, channel)] = value;
  // Only ever grows, even for a weight of 0. `mixChannels` requires at least this many channels in
  // the stream's input.
  _usedChannels[stream] = std::max(_usedChannels[stream], channel + 1);
  return OV_OK;
}

double OvAudioMix::weight(int out, int stream, int channel) const {
  OV_ASSERT(isIndex(out, _nrOut) && isIndex(stream, nrInStreams()) && isIndex(channel, _maxChannels));
  return static_cast<double>(_weights[_index(out, stream, channel)]);
}

int OvAudioMix::maxNrInChannels(int stream) const {
  OV_ASSERT(isIndex(stream, nrInStreams()));
  return _usedChannels[stream];
}

int OvAudioMix::mixChannels(int n, OvPcm& out, const TPtrList<OvPcm>& in) {
  if (out.capacity < n) out.grow(n - out.capacity);
  OV_ASSERT(n >= 0 && out.channels == _nrOut && out.bytesPerSample == kSampleBytes);
  // Fewer inputs than streams are accepted; the streams left out add nothing.
  OV_ASSERT(in.size() <= nrInStreams());
  for (int stream = 0; stream < in.size(); ++stream) {
    const OvPcm* pcm = in[stream];
    OV_ASSERT(pcm && pcm->count >= n && pcm->channels >= _usedChannels[stream] && pcm->bytesPerSample == kSampleBytes);
  }

  std::array<int64_t, kBlockSamples> block;
  for (int first = 0; first < n; first += kBlockSamples) {
    // The last block may be shorter: 600 samples run as 256, 256 and 88.
    const std::span<int64_t> sums(block.data(), std::min(kBlockSamples, n - first));
    for (int channel = 0; channel < _nrOut; ++channel) {
      std::ranges::fill(sums, 0);
      for (int stream = 0; stream < in.size(); ++stream)
        addStream(sums, *in[stream], first, _inChCoeffs(channel, stream));
      for (int i = 0; i < std::ssize(sums); ++i) {
        // Clamped once all streams are summed, so loud inputs that cancel each other out keep
        // their exact sum.
        storeSample<kSampleBytes>(out.buffer + offsetOf(out, first + i, channel), clampSample(sums[i], kRangeBytes));
      }
    }
  }
  out.count = n;
  return OV_OK;
}

void OvAudioMix::store(AnyDict& state) const {
  AnyDict weights;
  for (int stream = 0; stream < nrInStreams(); ++stream) {
    for (int out = 0; out < _nrOut; ++out) {
      for (int channel = 0; const int64_t value : _inChCoeffs(out, stream)) {
        // The key holds output, stream and channel, so "1_0_2" weights channel 2 of stream 0 in
        // output 1. Zeros are left out.
        if (value != 0) weights.set(ovFormat("%d_%d_%d", out, stream, channel), value);
        ++channel;
      }
    }
  }
  state = {{"name", kStateName},
           {"nrOutChannels", _nrOut},
           {"nrInStreams", nrInStreams()},
           {"maxNrInChannels", _maxChannels},
           {"weights", std::move(weights)}};
}

int OvAudioMix::restore(const AnyDict& state) {
  *this = OvAudioMix();
  if (state["name"] != kStateName || !state["weights"].isDict()) return OV_ERR_FAILED;
  // A missing count reads as -1, which `_allocate` refuses.
  const auto count = [&](const char* key) { return state.getInt32(key, -1); };
  if (const int status = _allocate(count("nrOutChannels"), count("nrInStreams"), count("maxNrInChannels"))) {
    return status;
  }
  for (const auto& [key, value] : state.getDict("weights")) {
    const AnyVector pieces = Any(key).split("_");
    const auto piece = [&](int i) { return parseInt(pieces[i].asString("")); };
    // Keys without exactly three pieces are skipped. An entry that `_setWeight` refuses is logged
    // and dropped, and the others still load.
    if (pieces.size() == 3) _setWeight(piece(0), piece(1), piece(2), value.asInt64());
  }
  return OV_OK;
}
