#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "builtin/audio/sample_filter.h"
#include "builtin/module_factories.h"
#include "core/base/detail/arithmetic.h"

namespace {

enum class Kind { Limiter, Compressor, Expander, NoiseGate };

struct ProcessorInfo {
  Kind kind;
  const char* prefix;  // Of its parameters.
  const char* label;
  double defaultDb;
  bool hasRatio;
};

// In the order in which they run.
constexpr std::array<ProcessorInfo, 4> kProcessors = {{
    {Kind::Limiter, "limiter", "Limiter", -5.0, false},
    {Kind::Compressor, "compressor", "Compressor", -10.0, true},
    {Kind::Expander, "expander", "Expander", -20.0, true},
    {Kind::NoiseGate, "noisegate", "Noise Gate", -35.0, false},
}};

// Levels and times count with single precision.
double narrowed(const Any& value) { return static_cast<float>(value.asDouble()); }

// The share of a step that an envelope follows in one sample, to rise from 10 % to 90 % in `seconds`.
double smoothing(double seconds, int samplerate) {
  return seconds > 0 ? 1 - std::exp(1.0 / samplerate * -2.2 / seconds) : 1.0;
}

// Raises the sample to the power that takes its envelope to threshold * (envelope / threshold) ^ slope.
int32_t bend(int32_t sample, double envelope, double threshold, double slope) {
  if (sample == 0 || envelope <= 1 || threshold == 0) return 0;
  const double power = 20 * std::log10(threshold) * (1 - slope) / (20 * std::log10(envelope)) + slope;
  return truncateTo<int32_t>(std::copysign(std::pow(10.0, std::log10(std::abs(double(sample))) * power), sample));
}

// One of the four, with its parameters as they were set. It follows the level of each channel on its own.
class Processor {
 public:
  void process(Kind kind, std::span<int32_t> samples, int channels, int samplerate);

  Any active;
  Any level;  // In dB below full scale.
  Any ratio;
  Any attack;   // In microseconds.
  Any release;  // In milliseconds.

 private:
  struct Channel {
    double envelope = 0;
    int closedFor = 0;  // The gate's, in samples.
    int openFor = 0;
  };

  static double _gateGain(Channel& channel, bool closed, int fadeLength);

  std::vector<Channel> _channels;
};

void Processor::process(Kind kind, std::span<int32_t> samples, int channels, int samplerate) {
  if (std::ssize(_channels) < channels) _channels.resize(channels);
  const double threshold = std::trunc(std::pow(10.0, narrowed(level) / 20) * 32767) * 256;
  const double slope = ratio.asDouble() > 0 ? ratio.asDouble() : 1.0;
  const double rise = smoothing(narrowed(attack) / 1000 / 1000, samplerate);
  const double fall = smoothing(narrowed(release) / 1000, samplerate);
  const int fadeLength = std::max(samplerate / 10, 1);

  for (size_t i = 0; i < samples.size(); ++i) {
    int32_t& sample = samples[i];
    Channel& channel = _channels[i % channels];
    double& envelope = channel.envelope;
    // Without a release the envelope falls away entirely before each sample, and rises from nothing to it.
    const double left = fall == 1.0 ? 0.0 : envelope;
    envelope = (1 - fall) * envelope + rise * std::max(std::abs(double(sample)) - left, 0.0);
    switch (kind) {
      case Kind::Limiter:
        if (envelope > threshold) sample = truncateTo<int32_t>(sample * (threshold / envelope));
        break;
      case Kind::Compressor:
        if (envelope > threshold) sample = bend(sample, envelope, threshold, 1 / slope);
        break;
      case Kind::Expander:
        if (envelope < threshold) sample = bend(sample, envelope, threshold, slope);
        break;
      case Kind::NoiseGate:
        sample = truncateTo<int32_t>(sample * _gateGain(channel, envelope < threshold, fadeLength));
        break;
    }
  }
}

// Each fade starts from its own end, wherever the other had got to.
double Processor::_gateGain(Channel& channel, bool closed, int fadeLength) {
  channel.closedFor = closed ? std::min(channel.closedFor + 1, fadeLength) : 0;
  channel.openFor = closed ? 0 : std::min(channel.openFor + 1, fadeLength);
  return closed ? 1 - double(channel.closedFor) / fadeLength : double(channel.openFor) / fadeLength;
}

class Dynamics final : public SampleFilter {
 public:
  Dynamics();

  /// Sets every parameter, whatever `state` holds for it.
  int restore(const AnyDict& state) override;

 private:
  void setDefaults() override;
  int onOpen() override;
  int filterSamples(const OvPcm& input) override;

  FilterParam& _add(const ProcessorInfo& info, const char* suffix, Any& member, const Any& initial);

  std::array<Processor, kProcessors.size()> _processors;
  std::vector<std::pair<std::string, Any>> _defaults;
};

Dynamics::Dynamics() : SampleFilter({.checks = Checks::Refusing}) {
  for (size_t i = 0; i < kProcessors.size(); ++i) {
    const ProcessorInfo& info = kProcessors[i];
    Processor& processor = _processors[i];
    const std::string label = info.label;
    _add(info, "Active", processor.active, 0).checkbox("Use " + label);
    _add(info, "Level", processor.level, info.defaultDb).slider(label + " Level [dB]", -100, -1);
    if (info.hasRatio) _add(info, "Ratio", processor.ratio, 3.0).slider(label + " Ratio", 1, 10);
    _add(info, "Attack", processor.attack, 1.0).storedOnly();
    _add(info, "Release", processor.release, 1000.0).storedOnly();
  }
  _params.readOnly("_needsReport", [] { return 1; });
  _params.writeOnly("_streamReport", [](const Any&) { return OV_OK; });
  offerParamSet();
}

FilterParam& Dynamics::_add(const ProcessorInfo& info, const char* suffix, Any& member, const Any& initial) {
  return _params.bind(_defaults.emplace_back(std::string(info.prefix) + suffix, initial).first, member);
}

void Dynamics::setDefaults() {
  for (const auto& [name, initial] : _defaults) setParam(name.c_str(), initial);
}

int Dynamics::restore(const AnyDict& state) {
  if (OvAudioFilter::restore(state) != OV_OK) return OV_ERR_FAILED;
  for (const auto& [name, initial] : _defaults) setParam(name.c_str(), state[name]);
  return OV_OK;
}

// A processor that is on needs finite numbers, a positive ratio and times of 0 or more. A value that was never set,
// as a state without it leaves it, still reads as 0.
int Dynamics::onOpen() {
  for (size_t i = 0; i < kProcessors.size(); ++i) {
    const Processor& processor = _processors[i];
    if (!processor.active) continue;
    const std::string prefix = kProcessors[i].prefix;
    const struct {
      const char* suffix;
      const Any& value;
      double least;
    } checks[] = {{"Level", processor.level, -HUGE_VAL},
                  {"Ratio", processor.ratio, DBL_MIN},
                  {"Attack", processor.attack, 0.0},
                  {"Release", processor.release, 0.0}};
    for (const auto& [suffix, value, least] : checks) {
      if (value.isValid() && !(value.isNumber() && std::isfinite(narrowed(value)) && value.asDouble() >= least)) {
        return refuseValue((prefix + suffix).c_str(), value);
      }
    }
  }
  return OV_OK;
}

int Dynamics::filterSamples(const OvPcm& input) {
  if (input.sampleRate < 1) return OV_ERR_FAILED;
  return mapSamples(input, input.channels, [&](const int32_t* in, int32_t* out) {
    const std::span samples(out, static_cast<size_t>(input.count) * input.channels);
    std::copy_n(in, samples.size(), out);
    for (size_t i = 0; i < kProcessors.size(); ++i) {
      if (_processors[i].active) _processors[i].process(kProcessors[i].kind, samples, input.channels, input.sampleRate);
    }
  });
}

}  // namespace

OvCodec* createDynamics() { return new Dynamics; }
