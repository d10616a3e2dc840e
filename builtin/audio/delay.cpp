#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "builtin/audio/sample_filter.h"
#include "builtin/module_factories.h"
#include "core/base/detail/arithmetic.h"

namespace {

// A buffer counts its bytes in an int, so a line of 4-byte samples at 8000 Hz holds no more than this.
constexpr int kLongestMilliseconds = INT_MAX / 4 / 8000 * 1000;

// Gives out as many samples as it gets: silence at first, then its input. The delay is fixed by the first write.
class OvADelay final : public SampleFilter {
 public:
  OvADelay() : SampleFilter({.checks = Checks::Lenient, .anySampleSize = true}) {
    _params.bind("delay", _milliseconds).stored(Any::Type::Int32);
  }

 private:
  void setDefaults() override { _milliseconds = 0; }

  // "_delaySamples": how far the line holds its input back, once it has its first samples.
  void getParam(const char* name, Any& value) const override {
    if (name == std::string_view("_delaySamples")) {
      value = int64_t{_line.inited ? _line.count : 0};
    } else {
      SampleFilter::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int onOpen() override {
    if (_milliseconds > kLongestMilliseconds) return refuseValue("delay", _milliseconds);
    ov_dbg()->info("Opening audio delay, delay is %dms", _milliseconds);
    return OV_OK;
  }

  int onClose() override {
    _line.destroy();
    return OV_OK;
  }

  int filterSamples(const OvPcm& input) override {
    if (const int status = !_output.inited && _milliseconds > 0 ? _makeLine(input) : OV_OK) return status;
    if (const int status = reserveOutput(input)) return status;
    if (_milliseconds < 1 || _line.count == 0) return _output.write(input.count, input.buffer);

    for (int done = 0; done < input.count;) {
      const int count = std::min(input.count - done, _line.count - _oldest);
      _output.write(count, _line.ptr(_oldest));
      std::memcpy(_line.ptr(_oldest), input.ptr(done), _line.samples2bytes(count));
      _oldest = (_oldest + count) % _line.count;
      done += count;
    }
    return OV_OK;
  }

  int _makeLine(const OvPcm& format) {
    const int length = saturateTo<int>(mulDiv(_milliseconds, format.sampleRate, 1000));
    ov_dbg()->info("Audio delay is %d samples at%dHz", length, format.sampleRate);
    _oldest = 0;
    if (length < 1) return OV_OK;
    const int status = _line.init(length, format.channels, format.bytesPerSample, format.sampleRate);
    if (status != OV_OK) {
      ov_log()->error("Audio delay of %dms is too long for %d channels at %dHz", _milliseconds, format.channels,
                      format.sampleRate);
      return status;
    }
    return _line.addSilence(length);
  }

  int _milliseconds = 0;
  OvPcm _line;  // A ring, always full.
  int _oldest = 0;
};

}  // namespace

OvCodec* createDelay() { return new OvADelay; }
