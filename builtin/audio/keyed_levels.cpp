// The filters whose levels follow key points in time: "audiolevel" for each channel, "panning" from each to each.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "builtin/audio/sample_filter.h"
#include "builtin/module_factories.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/log_buffer.h"

namespace {

constexpr int kKeyedChannels = 8;
constexpr int kFullPercent = 100;

// A level in percent that runs straight from one point to the next, from 100 at the time 0.
class KeyPoints {
 public:
  /// Takes those dictionaries of `list` that `wanted` accepts.
  template <class Predicate>
  void assign(const AnyVector& list, Predicate wanted) {
    _points.clear();
    for (const Any& element : list) {
      const AnyDict& point = element.asDict();
      const double time = point["time"].asDouble();
      if (element.isDict() && !std::isnan(time) && wanted(point)) _points.push_back({time, point["volume"].asInt32()});
    }
    std::ranges::stable_sort(_points, {}, &Point::time);
    _next = 0;
  }

  /// Each dictionary is `common` with "time" and "volume".
  void appendTo(AnyVector& list, AnyDict common = {}) const {
    for (const Point& point : _points) {
      common.update({{"time", point.time}, {"volume", point.percent}});
      list.append(common);
    }
  }

  bool empty() const { return _points.empty(); }

  /// There must be points. The search goes on from the last time that was asked for.
  double percentAt(double time) {
    if (_next > 0 && _points[_next - 1].time > time) _next = 0;
    while (_next < _points.size() && _points[_next].time <= time) ++_next;
    if (_next == _points.size()) return _points.back().percent;
    const Point before = _next == 0 ? Point{0.0, kFullPercent} : _points[_next - 1];
    const Point after = _points[_next];
    return (double(after.percent) - before.percent) * (time - before.time) / (after.time - before.time) +
           before.percent;
  }

 private:
  struct Point {
    double time;  // In seconds since open.
    int percent;
  };

  std::vector<Point> _points;
  size_t _next = 0;  // The first point after that time.
};

// What the two share: a list parameter for each input channel, and the clock.
class KeyedFilter : public SampleFilter {
 protected:
  explicit KeyedFilter(const char* listPrefix) : SampleFilter({.checks = Checks::Lenient, .copiesMeta = false}) {
    _logsParams = false;
    for (int channel = 0; channel < kKeyedChannels; ++channel) {
      const auto set = [this, channel](const Any& list) {
        setList(channel, list.asVector());
        return OV_OK;
      };
      _params
          .add(
              listPrefix + std::to_string(channel), [this, channel] { return getList(channel); }, set)
          .describe({Any::Type::Vector, OV_GUI_EDIT, "volume list"});
    }
  }

  virtual AnyVector getList(int channel) const = 0;
  virtual void setList(int channel, const AnyVector& list) = 0;

  /// Calls `mix(seconds, in, out)` for each sample; `out` has `channels` values to fill.
  template <class Mix>
  int mixSamples(const OvPcm& input, int channels, Mix mix) {
    if (input.sampleRate < 1) return OV_ERR_FAILED;
    return mapSamples(input, channels, [&](const int32_t* in, int32_t* out) {
      for (int i = 0; i < input.count; ++i, in += input.channels, out += channels) {
        mix(static_cast<double>(_position++) / input.sampleRate, in, out);
      }
    });
  }

 private:
  int onOpen() override {
    ov_log()->info("Opening audio volume module");
    _position = 0;
    return OV_OK;
  }

  void reportMismatch(const FilterParam& param) override { warnOfMismatch(param); }

  int64_t _position = 0;
};

// A channel without points stays as it is.
class CustomAudioVolume final : public KeyedFilter {
 public:
  CustomAudioVolume() : KeyedFilter("volume_list_") {}
  ~CustomAudioVolume() override {
    if (getState() == State::Open) close();
  }

 private:
  void setDefaults() override { _levels = {}; }

  int onClose() override {
    ov_log()->info("Closing audio volume module");
    return OV_OK;
  }

  AnyVector getList(int channel) const override {
    AnyVector list;
    _levels[channel].appendTo(list);
    return list;
  }

  void setList(int channel, const AnyVector& list) override {
    _levels[channel].assign(list, [](const AnyDict&) { return true; });
  }

  int filterSamples(const OvPcm& input) override {
    return mixSamples(input, input.channels, [&](double time, const int32_t* in, int32_t* out) {
      for (int k = 0; k < input.channels; ++k) {
        const bool keyed = k < kKeyedChannels && !_levels[k].empty();
        out[k] = keyed ? truncateTo<int32_t>(_levels[k].percentAt(time) / kFullPercent * in[k]) : in[k];
      }
    });
  }

  std::array<KeyPoints, kKeyedChannels> _levels;
};

// Each output is the average of the inputs that are heard in it, and silent without any.
class CAudioPanning final : public KeyedFilter {
 public:
  CAudioPanning() : KeyedFilter("panning_list_") {}

 private:
  static constexpr double kLeastHeardPercent = 1e-8;

  void setDefaults() override { _keyedOutputs = 1; }

  AnyVector getList(int channel) const override {
    AnyVector list;
    for (int output = 0; output < _keyedOutputs; ++output)
      _levels[output][channel].appendTo(list, {{"out_ch", output}});
    list.extend(_strays[channel]);
    return list;
  }

  // Points for channels that the filter cannot make are kept as they came, so that a transcode can refuse them.
  void setList(int channel, const AnyVector& list) override {
    _strays[channel].clear();
    for (const Any& element : list) {
      const int output = element.asDict()["out_ch"].asInt32();
      if (element.isDict() && (output < 0 || output >= kKeyedChannels)) _strays[channel].append(element);
    }
    for (int output = 0; output < kKeyedChannels; ++output) {
      KeyPoints& points = _levels[output][channel];
      points.assign(list, [&](const AnyDict& point) { return point["out_ch"].asInt32() == output; });
      if (!points.empty()) _keyedOutputs = std::max(_keyedOutputs, output + 1);
    }
  }

  int filterSamples(const OvPcm& input) override {
    const int outputs = _output.inited ? _output.channels : std::max(input.channels, _keyedOutputs);
    const int inputs = std::min(input.channels, kKeyedChannels);
    return mixSamples(input, outputs, [&](double time, const int32_t* in, int32_t* out) {
      for (int k = 0; k < outputs; ++k) out[k] = k < kKeyedChannels ? _mix(k, time, in, inputs) : 0;
    });
  }

  int32_t _mix(int output, double time, const int32_t* in, int inputs) {
    int64_t sum = 0;
    int heard = 0;
    for (int k = 0; k < inputs; ++k) {
      KeyPoints& points = _levels[output][k];
      const double percent = points.empty() ? 0.0 : points.percentAt(time);
      if (!(percent > kLeastHeardPercent)) continue;
      sum += truncateTo<int32_t>(in[k] * percent / kFullPercent);
      ++heard;
    }
    return heard == 0 ? 0 : static_cast<int32_t>(sum / heard);
  }

  std::array<std::array<KeyPoints, kKeyedChannels>, kKeyedChannels> _levels;  // By output, then input.
  std::array<AnyVector, kKeyedChannels> _strays;                              // By input.
  int _keyedOutputs = 1;                                                      // It never shrinks.
};

}  // namespace

OvCodec* createAudioLevel() { return new CustomAudioVolume; }

OvCodec* createPanning() { return new CAudioPanning; }
