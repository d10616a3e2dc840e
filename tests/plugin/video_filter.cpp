// "testvfilter" records its frames and passes them on unchanged. With the parameter "inPlace" it is applied in place.
// With "gives" it breaks its contract: "nothing" says that a frame is ready but gives none, and {"FOURCC", "width",
// "height"} gives black frames of that format and size; with "inView" as well, only for the frames of that view of a
// multi-view picture.
//
// Events: "writeFrame" and "apply" (the frame's number).

#include "core/codec/video_filter.h"

#include "core/media/frame.h"
#include "tests/plugin/scripted_filter.h"
#include "tests/plugin/test_module.h"

namespace {

class TestVideoFilter final : public ScriptedFilter<OvVideoFilter> {
 public:
  int writeFrame(OvFrame* frame) override {
    if (const int status = _take("writeFrame", *frame)) return status;
    const Any view = getParam("inView");
    const Any gives = !view.isValid() || view.asInt32() == OvFrame_viewIndex(frame) ? getParam("gives") : Any();
    const AnyDict& shape = gives.asDict();
    if (shape.empty()) {
      _output = *frame;
    } else {
      _output.init(shape.getInt32("FOURCC"), shape.getInt32("width"), shape.getInt32("height"));
      _output.setBlack();
      _output.copyMeta(*frame);
    }
    _givesNothing = gives == "nothing";
    _ready = true;
    return OV_OK;
  }

  int apply(OvFrame& frame) override { return applySupported() ? _take("apply", frame) : OvVideoFilter::apply(frame); }
  bool applySupported() const override { return getParam("inPlace").isTrue(); }
  int framesReady() const override { return _ready; }
  OvFrame* getFramePtr() override { return _ready && !_givesNothing ? &_output : nullptr; }

  int pop() override {
    _ready = false;
    return OV_OK;
  }

 private:
  int _take(const char* operation, const OvFrame& frame) {
    const int status = enter(operation, frame.frameNumber);
    if (status == OV_OK) testControl().recordFrame(*this, frame);
    return status;
  }

  OvFrame _output;
  bool _ready = false;
  bool _givesNothing = false;
};

const bool registered = registerTestCodec<TestVideoFilter>("testvfilter");

}  // namespace
