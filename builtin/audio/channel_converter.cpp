/*
 * Builds each output channel as the average of chosen input channels, or as silence. Setting
 * "connMatrix" parses it at once into one source list for each output channel, and filterSamples
 * runs mixChannel over those lists for each block. Opening refuses a malformed matrix, while
 * source indices are checked against the input's channel count only when samples arrive.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "builtin/audio/sample_filter.h"
#include "builtin/module_factories.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"

namespace {

constexpr int kMaxChannels = 16;  // Of the output, and of the sources of one output channel.
constexpr int kSilent = -1;

// The input channels whose average is one output channel.
using Sources = std::vector<int>;

// The sources of every output channel; empty for a matrix that no input can satisfy.
std::vector<Sources> readMatrix(const AnyVector& matrix) {
  if (matrix.size() > kMaxChannels) return {};
  std::vector<Sources> outputs;
  for (const Any& entry : matrix) {
    // A bare number counts as a list of one, so [0, [0, 1], -1] gives {0}, {0, 1} and {}: a copy,
    // an average and silence.
    const AnyVector indices = entry.isVector() ? entry.asVector() : AnyVector(entry);
    if (indices.size() > kMaxChannels) return {};
    Sources& sources = outputs.emplace_back();
    for (const Any& index : indices) {
      if (index.asInt32() < kSilent) return {};
      if (index.asInt32() != kSilent) sources.push_back(index.asInt32());
    }
  }
  return outputs;
}

// Why no input can satisfy a matrix that is not empty; nothing when one may.
std::optional<std::string> matrixRefusal(const AnyVector& matrix) {
  if (matrix.size() > kMaxChannels) {
    return ovFormat("Can not make %d channels, the channel converter makes 1 to %d", matrix.size(), kMaxChannels);
  }
  // readMatrix also returns nothing for an empty matrix, so that case has to be let through first.
  if (matrix.empty() || !readMatrix(matrix).empty()) return std::nullopt;
  return ovFormat("Invalid channel matrix, an output channel mixes 1 to %d input channels or is silent", kMaxChannels);
}

void mixChannel(const Sources& sources, const int32_t* in, int inChannels, int32_t* out, int outChannels, int count) {
  const auto fill = [&](auto mix) {
    // Samples are interleaved, so both sides step by their own channel count.
    for (ptrdiff_t i = 0; i < count; ++i) out[i * outChannels] = static_cast<int32_t>(mix(in + i * inChannels));
  };
  if (sources.empty()) {
    fill([](const int32_t*) { return 0; });
  } else if (sources.size() == 1) {
    fill([a = sources[0]](const int32_t* x) { return x[a]; });
  } else if (sources.size() == 2) {
    // Two channels round down; more round toward zero.
    fill([a = sources[0], b = sources[1]](const int32_t* x) { return (int64_t{x[a]} + x[b]) >> 1; });
  } else {
    fill([&sources](const int32_t* x) {
      int64_t sum = 0;
      for (const int channel : sources) sum += x[channel];
      // The signed size matters: an unsigned divisor would turn a negative sum into a huge
      // positive one.
      return sum / std::ssize(sources);
    });
  }
}

class ChConvert final : public SampleFilter {
 public:
  ChConvert() : SampleFilter({.checks = Checks::Strict}) {
    const auto setMatrix = [this](const Any& value) {
      // A bad matrix is accepted here and leaves _outputs empty; onOpen reports it, or
      // filterSamples fails if the filter is already open.
      _matrix = value.asVector();
      _outputs = readMatrix(_matrix);
      return OV_OK;
    };
    _params
        .add(
            "connMatrix", [this] { return _matrix; }, setMatrix)
        .storedOnly();
    _params.readOnly("info", [this] { return AnyDict("connMatrix", _matrix); });
  }

 private:
  int setOtherParam(const char* name, const Any&) override { return _raiseInvalidParam(name); }

  // An empty matrix may still be set once open.
  int onOpen() override {
    const std::optional<std::string> refusal = matrixRefusal(_matrix);
    if (!refusal) return OV_OK;
    ov_log()->error("%s", refusal->c_str());
    return OV_ERR_INVALID_VALUE;
  }

  int filterSamples(const OvPcm& input) override {
    // A silent channel has no maximum to take, so emptiness is tested first.
    const auto exceedsInput = [&](const Sources& s) { return !s.empty() && std::ranges::max(s) >= input.channels; };
    if (_outputs.empty() || std::ranges::any_of(_outputs, exceedsInput)) return OV_ERR_INVALID_ARG;
    const int channels = static_cast<int>(_outputs.size());
    return mapSamples(input, channels, [&](const int32_t* in, int32_t* out) {
      // out++ moves to the next channel's first sample; with 2 outputs, the second call fills
      // positions 1, 3, 5.
      for (const Sources& sources : _outputs) mixChannel(sources, in, input.channels, out++, channels, input.count);
    });
  }

  AnyVector _matrix;
  std::vector<Sources> _outputs;
};

}  // namespace

OvCodec* createChannelConverter() { return new ChConvert; }
