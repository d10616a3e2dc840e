// "testgamma" reads the first frame of a raw BGR3 file of that "width" and "height", raises its levels (from 0 to 1)
// to the power "exponent", and has it ready at once in the format "FOURCC".

#include <cmath>
#include <fstream>
#include <memory>
#include <span>

#include "core/codec/base_decode_pipe.h"
#include "core/media/color_converter.h"
#include "tests/plugin/scripted.h"
#include "tests/plugin/test_module.h"

namespace {

class GammaDecoder final : public Scripted<BaseDecodePipe> {
 public:
  int open() override {
    if (const int status = enter("open")) return status;
    OvFrame raw;
    raw.init(OV_FCC_BGR3, getParam("width").asInt32(), getParam("height").asInt32());
    std::ifstream file(_filename.utf8(), std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(raw.plane()), raw.total_bytes())) return OV_ERR_FILE_READ;

    const double exponent = getParam("exponent").asDouble();
    for (uint8_t& level : std::span(raw.plane(), raw.total_bytes())) {
      level = static_cast<uint8_t>(std::lround(255 * std::pow(level / 255.0, exponent)));
    }
    OvColorConverter(getParam("FOURCC").asInt32()).convert(raw, _frame);
    _streams.push_back(std::make_unique<DPipeStream>(OV_STREAM_VIDEO));
    return OvDecodePipe::open();
  }

  int close() override { return BaseDecodePipe::close(); }
  OvFrame* getFramePtr(int) override { return &_frame; }

 private:
  bool isBaseParam(std::string_view name) const override { return name == "filename"; }

  OvFrame _frame;
};

const bool registered = registerTestCodec<GammaDecoder>("testgamma", AnyDict("exts", AnyVector(), "skipAuto", 1));

}  // namespace
