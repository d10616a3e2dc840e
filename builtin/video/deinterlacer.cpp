#include <algorithm>
#include <array>

#include "builtin/module_factories.h"
#include "builtin/video/frame_filter.h"
#include "core/transcode/filter_modes.h"

namespace {

// By OvDeinterlaceMethod.
constexpr std::array kModeNames = {"", "top", "bottom", "reverse", "bob"};

int modeOf(const Any& value) {
  if (value.isInt32()) return value.asInt32();
  const auto found = std::ranges::find_if(kModeNames, [&](const char* name) { return value == name; });
  return found == kModeNames.end() ? OV_DEINTERLACE_NONE : static_cast<int>(found - kModeNames.begin());
}

class OvDeinterlace final : public FrameFilter {
 public:
  OvDeinterlace() {
    const auto name = [this] { return kModeNames[_mode > 0 && _mode < std::ssize(kModeNames) ? _mode : 0]; };
    const auto choose = [this](const Any& value) {
      _mode = modeOf(value);
      return OV_OK;
    };
    _params.add("deinterlace", name, choose).stored(Any::Type::String);
    _params.readOnly("half_size", [this] { return _mode != OV_DEINTERLACE_REVERSE; });
  }

 private:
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
};

}  // namespace

OvCodec* createDeinterlacer() { return new OvDeinterlace; }
