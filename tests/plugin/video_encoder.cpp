// "testvenc" records its frames, and writes "V<count>;" for each: "V0;V1;" and so on.
//
// Events: "writeFrame" (the frame's number; invalid for a null frame).

#include <string>

#include "core/base/fourcc.h"
#include "core/codec/encoder.h"
#include "core/stream/auxinfo.h"
#include "core/stream/auxinfo_records.h"
#include "tests/plugin/scripted_encoder.h"
#include "tests/plugin/test_module.h"

namespace {

class TestVideoEncoder final : public ScriptedEncoder<OvVideoEncoder> {
 public:
  TestVideoEncoder() {
    _params = AnyDict("width", 64, "height", 48, "framerate", OvFramerate(25.0), "frameAspect", 4.0 / 3.0);
  }

  int open() override {
    _count = 0;
    return ScriptedEncoder::open();
  }

  int writeFrame(OvFrame* frame) override {
    if (const int status = enter("writeFrame", frame ? Any(frame->frameNumber) : Any())) return status;
    if (frame) {
      testControl().recordFrame(*this, *frame);
      _lastFrame = *frame;
    }
    return writeUnit(ovFormat("V%d;", _count++), VIDEO_AU_CODE, OvAuxVideoUnit{});
  }

  OvFrame* getOutFrame() override { return getParam("getOut") && _lastFrame.inited() ? &_lastFrame : nullptr; }

 private:
  bool isBaseParam(std::string_view name) const override { return name == "bitrate"; }

  int _count = 0;
  OvFrame _lastFrame;
};

const bool registered =
    registerTestCodec<TestVideoEncoder>("testvenc", AnyDict("inFOURCC", AnyVector(Any(OV_FCC_I420))));

}  // namespace
