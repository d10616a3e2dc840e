/*
 * Multiplies the samples by one gain, worked out for each block from the target percentage and the
 * stream's peak in decibels. The peak comes in through "_streamReport" and must be there before
 * the first block, or filterSamples fails. The percentage is checked on open and again with each
 * block, so a change in between is covered too.
 */
#include <cmath>
#include <optional>

#include "builtin/audio/sample_filter.h"
#include "builtin/module_factories.h"
#include "core/base/detail/arithmetic.h"

namespace {

constexpr int kDefaultPercent = 95;
constexpr int kFullPercent = 100;
constexpr double kLowestPeakDb = -120.0;

// Scales a stream so that its loudest peak, which it has from the stream's report, reaches a percentage of full scale.
class Normalizer final : public SampleFilter {
 public:
  Normalizer() : SampleFilter({.checks = Checks::Refusing}) {
    _params.bind("peakAfter", _percent).slider("Normalize sound level to [%]:", 1, kFullPercent);
    _params.readOnly("_needsReport", [] { return 1; });
    _params.writeOnly("_streamReport", [this](const Any& report) {
      _peakDb = report.asDict()["peakLeveldB"].asDouble();
      return OV_OK;
    });
    offerParamSet();
  }

 private:
  void reportMismatch(const FilterParam&) override {}

  int onOpen() override { return _percentIsUsable() ? OV_OK : refuseValue("peakAfter", _percent); }

  bool _percentIsUsable() const {
    const int percent = _percent.asInt32();
    return isFiniteNumber(_percent) && percent >= 1 && percent <= kFullPercent;
  }

  int filterSamples(const OvPcm& input) override {
    const int percent = _percent.asInt32();
    // The negated range also turns away a NaN peak, which fails both comparisons.
    if (!_peakDb || !(*_peakDb > kLowestPeakDb && *_peakDb <= 0) || !_percentIsUsable()) return OV_ERR_FAILED;
    // At 95 percent and a peak of -20 dB the peak amplitude is 0.1, so the factor is 0.95 / 0.1 =
    // 9.5.
    const auto factor = static_cast<float>(percent * 0.01 / std::pow(10.0, *_peakDb / 20));
    return mapSamples(input, input.channels, [&](const int32_t* in, int32_t* out) {
      for (int i = 0; i < input.count * input.channels; ++i) {
        out[i] = truncateTo<int32_t>(static_cast<float>(in[i]) * factor);
      }
    });
  }

  Any _percent = kDefaultPercent;
  std::optional<double> _peakDb;
};

}  // namespace

OvCodec* createNormalizer() { return new Normalizer; }
