// "testvenc" records its frames, and writes "V<count>;" for each: "V0;V1;" and so on.
// With "nrViews" it records that many views of each frame, one after the other.
// It renders smartly once it has "smartRender" and "decoderStruct". With "getQualityStats" it reports a PSNR of 30 dB
// plus the count, which is the time stamp too, and the quantisers 1, 2 and 3.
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

  void getParam(const char* name, Any& value) const override {
    if (name != std::string_view("smartRenderingOn")) return ScriptedEncoder::getParam(name, value);
    value = _params["smartRender"] && _params["decoderStruct"];
  }
  using OvCodec::getParam;

  int open() override {
    _count = 0;
    return ScriptedEncoder::open();
  }

  int writeFrame(OvFrame* frame) override {
    if (const int status = enter("writeFrame", frame ? Any(frame->frameNumber) : Any())) return status;
    int views = _params.getInt32("nrViews", 1);
    for (const OvFrame* view = frame; view && views-- > 0; view = view->nextView)
      testControl().recordFrame(*this, *view);
    if (frame) _lastFrame = *frame;
    if (_params["getQualityStats"]) _sendStatistics();
    OvAuxVideoUnit unit{};
    unit.pts = unit.dts = _count;
    return writeUnit(ovFormat("V%d;", _count++), VIDEO_AU_CODE, unit);
  }

  OvFrame* getOutFrame() override { return getParam("getOut") && _lastFrame.inited() ? &_lastFrame : nullptr; }

 private:
  bool isBaseParam(std::string_view name) const override { return name == "bitrate"; }

  void _sendStatistics() {
    OvAuxStatistics statistics{};
    statistics.framesEncoded = _count + 1;
    statistics.psnrY = 30.0 + _count;
    statistics.minQp = 1;
    statistics.averageQp = 2;
    statistics.maxQp = 3;
    _stream->input()->auxinfo(_stream->input(), 0, STATISTIC_INFO, &statistics, sizeof statistics);
  }

  int _count = 0;
  OvFrame _lastFrame;
};

const bool registered =
    registerTestCodec<TestVideoEncoder>("testvenc", AnyDict("inFOURCC", AnyVector(Any(OV_FCC_I420))));

}  // namespace
