/*
 * Tests the two filter base classes and the parameter table they share by means of two tiny
 * filters. One changes a frame in place, the other makes two frames from each input. The table
 * binds names to members, and the tests follow values through setting, storing and restoring,
 * including values of the wrong type or range.
 */
#include "builtin/video/frame_filter.h"
#include "builtin/video/param_set_filter.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"

namespace {

// Paints the first byte of a frame.
class Marker final : public InPlaceFilter {
 public:
  Marker() {
    _params.bind("level", _level).slider("Level", 0, 255).onChange([this] { ++changes; });
    // The mode is an Any, so it takes values of other types too, as the restore of the number 1
    // shows.
    _params.bind("mode", _mode).describe({Any::Type::String, OV_GUI_COMBOBOX, "Mode", {}, {}, {}, AnyVector("a", "b")});
    _params.bind("x", _x).stored(Any::Type::Int32, -1);
    _params.bind("gain", _gain).stored(Any::Type::Float);
    offerParamSet();
    // Runs after the bindings; a further init() from outside fails.
    init();
  }

  int apply(OvFrame& frame) override {
    *frame.plane() = _level;
    return OV_OK;
  }

  int changes = 0;

 private:
  uint8_t _level = 7;
  Any _mode = "a";
  int _x = 0;
  double _gain = 1.0;
};

// Delivers each frame as it is and then upside down.
class Doubler final : public FrameFilter {
 public:
  Doubler() : FrameFilter({.framesPerInput = 2}) {
    _params.bind("refuse", _refuse).stored(Any::Type::Int32);
    init();
  }

 private:
  int produce(const OvFrame& input) override {
    // The first output is filled even when the call then fails, so the base class must not deliver
    // it.
    output(0) = input;
    return _refuse ? OV_ERR_UNSUPPORTED : output(1).copy(input, true);
  }

  bool _refuse = false;
};

class FilterBases : public EngineTest {
 protected:
  FilterBases() { frame.frameNumber = 0; }

  static Any settingsOf(const OvCodec& filter) { return filter.getParam("info"); }

  const LogCapture log;
  OvFrame frame = noiseFrame(OV_FCC_GRAY, 4, 2);
};

TEST_F(FilterBases, OneTableDescribesSetsAndStoresParameters) {
  Marker filter;
  const Any set = filter.getParam("paramSet");
  // Level and mode have a description for the user; x and gain are merely stored.
  ASSERT_EQ(set.size(), 2);
  EXPECT_EQ(*set.asVector().descendant("0.range.max"), Any(255));
  EXPECT_EQ(*set.asVector().descendant("1.allowed.1"), "b");
  // 300 does not fit the byte behind level and becomes 300 - 256 = 44, as the copy shows below.
  EXPECT_EQ(filter.setParamDict({{"level", 300}, {"mode", "b"}, {"x", 4}, {"gain", 2.0}, {"_position", 3}}), OV_OK);
  EXPECT_EQ(filter.changes, 1);
  EXPECT_TRUE(log.contains("setParam: level"));
  EXPECT_THROW(filter.setParam("paramSet", 1), OvParamException);
  EXPECT_EQ(filter.init(), OV_ERR_FAILED);

  AnyDict state;
  filter.store(state);
  Marker copy;
  EXPECT_EQ(copy.restore(state), OV_OK);
  EXPECT_EQ(settingsOf(copy), Any(AnyDict("name", "unnamed", "level", 44, "mode", "b", "x", 4, "gain", 2.0)));
  // The position travels with the state, although the settings compared above do not list it.
  EXPECT_EQ(copy.getParam("_position"), Any(3));
  EXPECT_FALSE(log.contains("Can not restore"));

  EXPECT_EQ(copy.restore({{"name", "other"}, {"x", 9}}), OV_ERR_FAILED);
  EXPECT_EQ(copy.restore({{"name", "unnamed"}, {"mode", 1}, {"x", "9"}, {"gain", 5}}), OV_OK);
  // The missing level becomes 0, not its initial 7. Text for x gives its fallback of -1, and an
  // integer for gain leaves 2.0 as it was.
  EXPECT_EQ(settingsOf(copy), Any(AnyDict("name", "unnamed", "level", 0, "mode", 1, "x", -1, "gain", 2.0)));
  EXPECT_EQ(log.count("Can not restore"), 2);
}

TEST_F(FilterBases, AnInPlaceFilterWorksOnACopyAndOnlyWhileOn) {
  Marker filter;
  filter.open();
  EXPECT_EQ(filter.getFramePtr(), nullptr);
  EXPECT_EQ(*filterFrame(filter, frame).at(0).plane(), 7);
  filter.setParam("_on", 0);
  filter.writeFrame(&frame);
  // Opening again keeps the frame that is waiting; close() drops it.
  filter.open();
  ASSERT_EQ(filter.framesReady(), 1);
  EXPECT_TRUE(samePixels(*filter.getFramePtr(), frame));
  filter.close();
  EXPECT_EQ(filter.framesReady(), 0);
}

TEST_F(FilterBases, AFrameFilterQueuesItsFramesAndNestsItsSettings) {
  Doubler filter;
  filter.open();
  const std::vector<OvFrame> out = filterFrame(filter, frame);
  ASSERT_EQ(out.size(), 2u);
  // The picture has two rows, so upside down its first row is the second.
  EXPECT_EQ(rowOf(out[0], 0), rowOf(out[1], 1));
  EXPECT_EQ(filter.getFramePtr(), nullptr);

  EXPECT_EQ(filter.restore({{"name", "unnamed"}, {"state", AnyDict("refuse", 5)}}), OV_OK);
  // Without a nested state the restore still succeeds and applies _on, but refuse keeps its value.
  EXPECT_EQ(filter.restore({{"name", "unnamed"}, {"_on", 0}}), OV_OK);
  EXPECT_TRUE(log.contains("[unnamed] restore - invalid dict"));
  EXPECT_EQ(filter.getParam("_on"), Any(0));
  EXPECT_EQ(settingsOf(filter), Any(AnyDict("name", "unnamed", "state", AnyDict("refuse", 1))));
  // Switching this filter off does not bypass it: produce() still runs and its error comes back.
  EXPECT_EQ(filter.writeFrame(&frame), OV_ERR_UNSUPPORTED);
  EXPECT_EQ(filter.framesReady(), 0);
}

}  // namespace
