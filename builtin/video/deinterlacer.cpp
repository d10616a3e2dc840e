#include <algorithm>
#include <array>
#include <optional>

#include "builtin/module_factories.h"
#include "builtin/video/frame_filter.h"
#include "core/transcode/filter_modes.h"

namespace {

// By OvDeinterlaceMethod.
constexpr std::array kModeNames = {"", "top", "bottom", "reverse", "bob"};

// None for a value that names no mode.
std::optional<int> modeOf(const Any& value) {
  if (value.isInt32()) {
    if (value.asInt32() >= 0 && value.asInt32() < std::ssize(kModeNames)) return value.asInt32();
    return std::nullopt;
  }
  const auto found = std::ranges::find_if(kModeNames, [&](const char* name) { return value == name; });
  if (found == kModeNames.end()) return std::nullopt;
  return static_cast<int>(found - kModeNames.begin());
}

class OvDeinterlace final : public FrameFilter {
 public:
  OvDeinterlace() {
    // `choose` keeps `_mode` a mode's index: a value that names none leaves it as it was.
    const auto name = [this] { return kModeNames[_mode]; };
    // A value that names no mode leaves the mode as it was, and the filter does not open until another is set.
    const auto choose = [this](const Any& value) {
      const std::optional<int> mode = modeOf(value);
      if (!mode) {
        _refused = value;
        return OV_ERR_INVALID_VALUE;
      }
      _refused.reset();
      _mode = *mode;
      return OV_OK;
    };
    _params.add("deinterlace", name, choose).stored(Any::Type::String);
    _params.readOnly("half_size", [this] { return _mode != OV_DEINTERLACE_REVERSE; });
  }

 private:
  void setDefaults() override { _refused.reset(); }

  int onOpen() override { return _refused ? refuseValue("deinterlace", *_refused) : OV_OK; }

  int produce(const OvFrame& input) override {
    switch (_mode) {
      case OV_DEINTERLACE_NONE:
        return output().copy(input);
      case OV_DEINTERLACE_TOP:
      case OV_DEINTERLACE_BOTTOM:
        return output().copyDeinterlaced(input, _mode == OV_DEINTERLACE_TOP);
      case OV_DEINTERLACE_BOB:
        return output().copyBob(input);
      default:
        return output().copySwitched(input);
    }
  }

  int _mode = OV_DEINTERLACE_NONE;
  std::optional<Any> _refused;
};

}  // namespace

OvCodec* createDeinterlacer() { return new OvDeinterlace; }
