/*
 * Scales each channel of the samples by a gain made from the master's and the channel's decibels.
 * A parameter change only clears the gain table; the next filterSamples fills it again through
 * `_gainOf`, so the power function does not run for each sample. Opening refuses decibels that are
 * infinite or NaN and logs the rest.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "builtin/audio/sample_filter.h"
#include "builtin/module_factories.h"
#include "core/base/detail/arithmetic.h"

namespace {

constexpr int kOwnChannels = 8;  // Those beyond follow the master alone.
constexpr int kGainBits = 5;     // A gain counts in 32nds.
constexpr double kMinSliderDb = -24.0;
constexpr double kMaxDb = 6.0;

struct Fader {
  double decibels = 0.0;
  bool mute = false;
};

class OvAVol final : public SampleFilter {
 public:
  OvAVol();

  /// The filter stays open.
  int close() override {
    _output.destroy();
    return OV_OK;
  }

 private:
  int onOpen() override;
  int filterSamples(const OvPcm& input) override;

  int _gainOf(const Fader& channel) const;

  Fader _master;
  std::array<Fader, kOwnChannels> _channels;
  std::vector<int> _gains;  // By channel; empty after a change.
};

OvAVol::OvAVol() : SampleFilter({.checks = Checks::Lenient}) {
  const auto forget = [this] { _gains.clear(); };
  _params.bind("volume", _master.decibels).stored(Any::Type::Float).onChange(forget);
  _params.bind("mute", _master.mute).stored(Any::Type::Int32).onChange(forget);
  for (int n = 1; Fader & channel : _channels) {
    // Names count from 1, so "channel1_volume" is `_channels[0]`. The range is only told to hosts:
    // the setter takes values beyond it, and `_gainOf` caps the top.
    _params.bind(ovFormat("channel%d_volume", n), channel.decibels)
        .slider(ovFormat("Channel %d volume[dB]", n), kMinSliderDb, kMaxDb)
        .onChange(forget);
    _params.bind(ovFormat("channel%d_mute", n), channel.mute).checkbox(ovFormat("Channel %d mute", n)).onChange(forget);
    ++n;
  }
  _params.readOnly("_needsReport", [] { return 0; });
  _params.writeOnly("_streamReport", [](const Any&) { return OV_OK; });
  offerParamSet();
}

int OvAVol::onOpen() {
  if (!std::isfinite(_master.decibels)) return refuseValue("volume", _master.decibels);
  for (int n = 1; const Fader& channel : _channels) {
    if (!std::isfinite(channel.decibels)) return refuseValue(ovFormat("channel%d_volume", n).c_str(), channel.decibels);
    ++n;
  }
  ov_dbg()->info("Opening audio volume module");
  ov_dbg()->info("Master gain: %s",
                 _master.mute ? "MUTE" : ovFormat("%ddB", truncateTo<int>(_master.decibels)).c_str());
  for (int n = 1; const Fader& channel : _channels) {
    ov_dbg()->info("Channel %d gain: %s", n++, channel.mute ? "MUTE" : ovFormat("%fdB", channel.decibels).c_str());
  }
  return OV_OK;
}

int OvAVol::_gainOf(const Fader& channel) const {
  if (_master.mute || channel.mute) return 0;
  // Adding decibels multiplies gains, and the cap holds for the sum: +6 with a master of -6 gives
  // 0 dB and a gain of 32, while +6 with +6 stays at 6 dB and gives 63. Sums below about -30.1 dB
  // truncate to 0, which is silence.
  return truncateTo<int>(std::pow(10.0, std::min(channel.decibels + _master.decibels, kMaxDb) / 20) * (1 << kGainBits));
}

int OvAVol::filterSamples(const OvPcm& input) {
  // Starts at the table's present size, so a wider input adds only the channels still lacking.
  for (int k = static_cast<int>(_gains.size()); k < input.channels; ++k) {
    _gains.push_back(_gainOf(k < kOwnChannels ? _channels[k] : Fader()));
  }
  return mapSamples(input, input.channels, [&](const int32_t* in, int32_t* out) {
    for (int i = 0; i < input.count; ++i) {
      // Results may leave the 24-bit range: 8000000 at a gain of 63 becomes 15750000.
      for (int k = 0; k < input.channels; ++k) *out++ = saturateTo<int32_t>(int64_t{*in++} * _gains[k] >> kGainBits);
    }
  });
}

}  // namespace

OvCodec* createVolume() { return new OvAVol; }
