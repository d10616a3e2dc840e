#include <algorithm>

#include "builtin/audio/resampler.h"
#include "builtin/audio/sample_filter.h"
#include "builtin/module_factories.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/log_buffer.h"

namespace {

constexpr int kDefaultRate = 44100;
constexpr int kHighestUsualRate = 192000;
constexpr int kDefaultBlock = 1000;
constexpr int kAllInput = 0;  // The block size that asks for all that the input allows.
// Of the higher rate to the lower, in each direction. Both let every pair of the usual rates through.
constexpr int kMostUp = 1024;
constexpr int kMostDown = 24;

struct Rates {
  int in = kDefaultRate;
  int out = kDefaultRate;

  bool areValid() const { return in >= 1 && out >= 1; }
  bool goesUp() const { return out > in; }
  // Upwards every output lies within half a phase of its place at any ratio; the bound only keeps out ratios far
  // beyond those of the usual rates. Downwards the window stays as short as it is, so it keeps ever less of the
  // level: a quarter of it at the bound.
  int mostRatio() const { return goesUp() ? kMostUp : kMostDown; }
  bool areServed() const { return std::max(in, out) <= int64_t{std::min(in, out)} * mostRatio(); }

  // The input planned for a block of that many outputs, from the rates alone; the first block's windows fit in it.
  int64_t inputFor(int block) const {
    // A step longer than half the taps is added, as the block's last window reaches that much further once the first
    // output lies a step into the block.
    const int64_t step = (int64_t{in} + out - 1) / out;
    return srsmpl_input_needed(out, in, block) + srsmpl_taps() + (step > srsmpl_taps() / 2 ? step : 0);
  }
};

/// Logs why the filter cannot serve valid rates, and tells whether it did; rates below 1 are refused elsewhere.
bool refusesRatio(const Rates& rates) {
  if (!rates.areValid() || rates.areServed()) return false;
  ov_log()->error("Samplerate converter cannot convert %d Hz to %d Hz: the rate may go %s %d times at most", rates.in,
                  rates.out, rates.goesUp() ? "up" : "down", rates.mostRatio());
  return true;
}

class OvSamplerate2 final : public SampleFilter {
 public:
  OvSamplerate2();

 private:
  int onOpen() override;
  int onClose() override;
  int filterSamples(const OvPcm& input) override;

  int _samplesNeeded() const;
  int64_t _blockInput() const;
  int _makeBlocks(int& used);
  int _makeAll(int& used);
  int _reserve(int64_t samples) { return reserveOutput(samples, _pending.channels, kWorkingSampleBytes, _running.out); }

  Rates _rates;
  int _block = kDefaultBlock;

  Rates _running;  // The rates as they were at the first write after open.
  ResamplerPtr _resampler;
  OvPcm _pending;  // The input that the resampler still needs; laid out by that first write.
};

OvSamplerate2::OvSamplerate2() : SampleFilter({.checks = Checks::Strict, .anySampleSize = true, .copiesMeta = false}) {
  _params.bind("inSamplerate", _rates.in);
  _params.bind("outSamplerate", _rates.out);
  const auto setBlock = [this](const Any& value) {
    if (value.asInt32() < 0) return OV_ERR_INVALID_VALUE;
    _block = value.asInt32();
    return OV_OK;
  };
  // The pipe sets it before every write.
  _params
      .add(
          "splsToGet", [this] { return _block; }, setBlock)
      .unlogged();
  _params.readOnly("splsNeed", [this] { return _samplesNeeded(); });
}

int OvSamplerate2::onOpen() {
  ov_log()->info("Opening samplerate converter, %d->%d", _rates.in, _rates.out);
  return refusesRatio(_rates) ? OV_ERR_INVALID_VALUE : OV_OK;
}

int OvSamplerate2::onClose() {
  _resampler.reset();
  _pending.destroy();
  _block = kDefaultBlock;
  return OV_OK;
}

int OvSamplerate2::_samplesNeeded() const {
  assertState(State::Open);
  const Rates& rates = _pending.inited ? _running : _rates;
  if (rates.in == rates.out) return _block;
  if (_block == kAllInput || !rates.areValid()) return 0;
  const int64_t need = _resampler ? _blockInput() : rates.inputFor(_block);
  return saturateTo<int>(std::max<int64_t>(need - _pending.count, 0));
}

// The input that the next block is given. Every block's first output but the first block's lies a step into its
// input, so that downwards the sizing from the rates falls short of the last window; that window then decides.
int64_t OvSamplerate2::_blockInput() const {
  return std::max(_running.inputFor(_block), srsmpl_window_end(_resampler.get(), _block));
}

int OvSamplerate2::filterSamples(const OvPcm& input) {
  if (!_pending.inited) _running = _rates;
  const bool resamples = _running.in != _running.out;
  if (resamples && (!_running.areValid() || refusesRatio(_running) || input.bytesPerSample != kWorkingSampleBytes)) {
    return OV_ERR_FAILED;
  }

  if (!_pending.inited) {
    if (input.sampleRate < 1 || input.sampleRate > kHighestUsualRate) ov_dbg()->write("invalid input samplerate");
    if (resamples) _resampler.reset(srsmpl_init(input.channels, _running.out, input.channels, _running.in));
    if ((resamples && !_resampler) || _pending.init(1, input.channels, input.bytesPerSample, _running.in) != OV_OK) {
      ov_dbg()->write("[srconvert::writepcm]failed to allocate samplerate converter");
      return OV_ERR_FAILED;
    }
  }
  // Also refuses an input whose format has changed.
  const int passed = resamples ? 0 : input.count;
  if (const int status = reserveOutput(passed, input.channels, input.bytesPerSample, _running.out)) return status;
  if (!resamples) return _output.write(input.count, input.buffer);

  if (const int status = _pending.write(input.count, input.buffer)) return status;
  int used = 0;
  const int status = _block == kAllInput ? _makeAll(used) : _makeBlocks(used);
  _pending.erase(used);
  return status;
}

int OvSamplerate2::_makeBlocks(int& used) {
  int64_t need = _blockInput();
  if (need > _pending.count) return OV_OK;
  // Grows the output once, for all the blocks of this call.
  if (const int status = _reserve(int64_t{_pending.count} * _running.out / _running.in)) return status;
  for (; need <= _pending.count - used; need = _blockInput()) {
    if (const int status = _reserve(_block)) return status;
    const int32_t* input = workingSamples(_pending) + ptrdiff_t{used} * _pending.channels;
    srsmpl_process(_resampler.get(), outputEnd(), _block, input, static_cast<int>(need));
    _output.count += _block;
    const int consumed = srsmpl_consumed(_resampler.get());
    if (consumed == 0) {
      ov_dbg()->error("[srconvert] error - no samples consumed, to get=%d, in fifo=%d", _block, _pending.count - used);
      break;
    }
    used += consumed;
  }
  return OV_OK;
}

int OvSamplerate2::_makeAll(int& used) {
  const int64_t most = int64_t{_pending.count} * _running.out / _running.in + 1;
  if (const int status = _reserve(most)) return status;
  _output.count += srsmpl_process_all(_resampler.get(), outputEnd(), static_cast<int>(most), workingSamples(_pending),
                                      _pending.count);
  used = srsmpl_consumed(_resampler.get());
  return OV_OK;
}

}  // namespace

OvCodec* createSamplerateConverter() { return new OvSamplerate2; }
