/*
 * Converts a stream of frames from one rate to another in one of three ways, chosen on open:
 * dropping and repeating frames, weaving two frames into one interlaced frame, or a pulldown from
 * four frames to five. writeFrame hands each input to the method of the mode, which fills _outputs
 * and calls _deliver; the caller then takes the results with getFramePtr and pop. _outIndex
 * numbers the outputs throughout. User data and captions are moved so that those of dropped frames
 * survive and those of repeated frames are not sent twice.
 */
#include <array>
#include <optional>
#include <utility>

#include "builtin/builtin_filter.h"
#include "builtin/module_factories.h"
#include "core/base/exception.h"
#include "core/captions/cc_data.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"
#include "core/media/user_data.h"

namespace {

constexpr double kLowestFps = 0.1;  // Not included.
constexpr double kHighestFps = 120.0;
constexpr double kPulldownRatio = 1.25;
constexpr int kPulldownCycle = 4;

// A rate as it was set, and as the fraction that frames are counted with.
struct Rate {
  double fps = 25.0;
  OvFramerate exact = OvFramerate::f25p();

  bool isUsable() const {
    return fps > kLowestFps && fps <= kHighestFps && exact.rate().num > 0 && exact.rate().den > 0;
  }

  int set(const Any& value) {
    // The two forms are kept in step whichever one is given; a value of another type changes
    // neither.
    if (value.isFramerate()) {
      exact = value.asFramerate();
      fps = exact.rate().ratio();
    } else if (value.isNumber()) {
      fps = value.asDouble();
      exact.setRate(fps);
    } else {
      return OV_ERR_INVALID_PARAM;
    }
    return OV_OK;
  }
};

// The user data and captions of input frames, kept until an output frame can carry them.
class PendingData {
 public:
  void addUserData(const OvFrame& frame) {
    const OvUserData* data = frame.userData();
    for (int i = 0; data && i < data->nrDataPackets(OV_USER_DATA_FRAME); ++i) {
      int size = 0;
      int flags = 0;
      const unsigned char* packet = data->userDataPacket(&size, &flags, i, OV_USER_DATA_FRAME);
      // Empty packets are left out, and a frame without user data adds nothing.
      if (size > 0) _userData.addDataPacket(size, packet, flags, OV_USER_DATA_FRAME);
    }
  }

  void addCaptions(const OvFrame& frame) {
    OvCcData captions;
    // Captions that cannot be read are passed over and do not fail the frame.
    if (frame.subpic() && captions.restore(*frame.subpic()) == OV_OK) _captions.extend(captions);
  }

  /// Replaces the frame's subpicture by the captions, and its user data by the packets if there are any.
  void moveTo(OvFrame& frame) {
    if (_userData.nrDataPackets(OV_USER_DATA_FRAME) > 0) frame.setUserData(_userData);
    frame.clearSubpic();
    if (!_captions.empty()) {
      AnyDict subpic;
      _captions.store(subpic);
      frame.setSubpic(subpic);
    }
    // What has been handed over is forgotten, so the next output does not carry it again.
    clear();
  }

  void clear() {
    _userData.removeData(OV_USER_DATA_FRAME);
    _captions.clear();
  }

 private:
  OvUserData _userData;
  OvCcData _captions;
};

void clearCarriedData(OvFrame& frame) {
  frame.clearUserData();
  frame.clearSubpic();
}

void copyCarriedData(OvFrame& to, const OvFrame& from) {
  clearCarriedData(to);
  if (from.userData()) to.setUserData(*from.userData());
  if (from.subpic()) to.setSubpic(*from.subpic());
}

class OvFramerateConvert final : public BuiltinFilter<OvVideoFilter> {
 public:
  OvFramerateConvert();

  int init() override { return initialise(); }
  int setParam(const char* name, const Any& value) override;
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  void store(AnyDict& state) const override;

  int writeFrame(OvFrame* frame) override;
  int framesReady() const override { return _waiting; }
  OvFrame* getFramePtr() override;
  int pop() override;

 private:
  enum class Mode { DropAndRepeat, Weave, Pulldown };

  void setDefaults() override;
  int onOpen() override;
  int onClose() override;

  void _checkRates() const { OV_ASSERT(_in.isUsable() && _out.isUsable()); }
  long long _sourceOf(long long outputNumber) const;
  long long _firstOutputFrom(long long inputNumber) const;
  int _dropOrRepeat(const OvFrame& frame);
  int _weave(const OvFrame& frame);
  int _pullDown(const OvFrame& frame);
  void _deliver(int frames, int fieldOrder);

  Rate _in;
  Rate _out;
  int _interlace = OV_PROGRESSIVE;
  bool _pulldown = false;

  Mode _mode = Mode::DropAndRepeat;
  std::optional<long long> _outIndex;  // The number of the waiting or the next output; set by the first frame.
  int _phase = 0;                      // The place of the next input in a pair, or in the pulldown's cycle.
  OvFrame _held;                       // The previous input, when one of its fields is still to be shown.
  std::array<OvFrame, 2> _outputs;     // Only the pulldown uses the second.
  int _current = 0;
  int _waiting = 0;
  PendingData _pending;
};

OvFramerateConvert::OvFramerateConvert() {
  for (auto [name, rate] : {std::pair("inFramerate", &_in), std::pair("outFramerate", &_out)}) {
    _params.add(
        name, [rate = rate] { return rate->fps; }, [rate = rate](const Any& value) { return rate->set(value); });
  }
  _params.writeOnly("interlace", [this](const Any& value) {
    _interlace = value.asInt32();
    return OV_OK;
  });
  _params.writeOnly("pulldown", [this](const Any& value) {
    _pulldown = value.asInt32() != 0;
    return OV_OK;
  });
  _params.readOnly("_safeToApplyAfter", [this] { return _in.fps >= _out.fps || _mode == Mode::Pulldown; });
  _params.readOnly("_isFramerateConverter", [] { return 1; });
}

void OvFramerateConvert::setDefaults() {
  _in = _out = Rate();
  _interlace = OV_PROGRESSIVE;
  _pulldown = false;
  _mode = Mode::DropAndRepeat;
}

int OvFramerateConvert::setParam(const char* name, const Any& value) {
  assertInited();
  return BuiltinFilter::setParam(name, value);
}

void OvFramerateConvert::getParam(const char* name, Any& value) const {
  assertInited();
  value.invalidate();
  BuiltinFilter::getParam(name, value);
}

void OvFramerateConvert::store(AnyDict& state) const {
  OvVideoFilter::store(state);
  state.update({{"inFPS", _in.fps},
                {"outFPS", _out.fps},
                {"interlaceHalfFps", _mode == Mode::Weave},
                {"pulldown3_2", _mode == Mode::Pulldown}});
}

int OvFramerateConvert::onOpen() {
  assertState(State::Initialized);
  _checkRates();
  const char* action = "converting";
  _mode = Mode::DropAndRepeat;
  // Weaving needs an input at twice the output rate, such as 50 to 25 fps, and the pulldown a
  // ratio of 1.25, such as 24 to 30. Weaving is tested first and wins if both are asked for; a
  // request whose rates do not match falls back to dropping and repeating.
  if (_interlace != OV_PROGRESSIVE && ovSameRate(_in.fps, 2 * _out.fps)) {
    action = "Interlacing";
    _mode = Mode::Weave;
  } else if (_pulldown && ovSameRate(_out.fps / _in.fps, kPulldownRatio)) {
    action = "pulldown";
    _mode = Mode::Pulldown;
  }
  ov_dbg()->write("[frconvert] %s from %f fps to %f fps", action, _in.fps, _out.fps);
  _outIndex.reset();
  _phase = _waiting = 0;
  _pending.clear();
  return OV_OK;
}

int OvFramerateConvert::onClose() {
  _held.destroy();
  for (OvFrame& frame : _outputs) frame.destroy();
  _waiting = 0;
  // A pulldown has to be asked for again before the next open, whereas the rates and the
  // interlacing stay set.
  if (_mode == Mode::Pulldown) {
    _mode = Mode::DropAndRepeat;
    _pulldown = false;
  }
  return OV_OK;
}

// The input frame that is current when that output frame begins.
long long OvFramerateConvert::_sourceOf(long long outputNumber) const {
  // From 25 to 50 fps, outputs 2 and 3 both have input 1 as their source; from 50 to 25 fps,
  // output 3 has input 6.
  return MediaTime(outputNumber, _out.exact, OV_TIMESCALE).position(_in.exact);
}

// The first output frame that shows this input frame or a later one.
long long OvFramerateConvert::_firstOutputFrom(long long inputNumber) const {
  // The position may be that of an output which began before the input frame. From 50 to 25 fps,
  // input 3 falls within output 1, whose source is input 2, so the loop moves on to output 2.
  long long number = MediaTime(inputNumber, _in.exact, OV_TIMESCALE).position(_out.exact);
  while (_sourceOf(number) < inputNumber) ++number;
  return number;
}

int OvFramerateConvert::writeFrame(OvFrame* frame) {
  // Outside the pulldown the caller must have popped all outputs before it writes again.
  OV_ASSERT(frame && (_waiting == 0 || _mode == Mode::Pulldown));
  _checkRates();
  if (!ovSameRate(frame->framerate.rate(), _in.exact.rate())) {
    ov_dbg()->write("invalid framerate in input frame %s, should be %s", frame->framerate.desc(true, true).asString(),
                    _in.exact.desc(true, true).asString());
    OV_FAIL();
  }
  // Numbering starts at the output that belongs to the first input, so a stream need not begin at
  // frame 0.
  if (!_outIndex) _outIndex = _firstOutputFrom(frame->frameNumber);
  // The pulldown overwrites frames that were not taken; their numbers are used up.
  *_outIndex += std::exchange(_waiting, 0);
  if (_mode == Mode::Weave) return _weave(*frame);
  return _mode == Mode::Pulldown ? _pullDown(*frame) : _dropOrRepeat(*frame);
}

int OvFramerateConvert::_dropOrRepeat(const OvFrame& frame) {
  const bool drops = _in.fps > _out.fps;
  // When frames are not dropped, the copy below brings the user data along by itself.
  if (drops) _pending.addUserData(frame);
  _pending.addCaptions(frame);

  const long long needed = _sourceOf(*_outIndex);
  // The frame is dropped, but what it carried waits in _pending for the next output. From 50 to 25
  // fps this happens to frame 1, as output 1 needs frame 2.
  if (needed > frame.frameNumber) return OV_OK;
  // The source of the next output has already gone by, which means that the input skipped a
  // number.
  if (needed < frame.frameNumber) {
    ov_dbg()->error("Framerate convert: need frame nr=%lld, frame_nr=%d\n", needed, frame.frameNumber);
    OV_FAIL();
  }
  if (const int status = _outputs[0].copy(frame)) return status;
  // The frame's own packets are already in _pending, together with those of the frames dropped
  // before it.
  if (drops) _outputs[0].clearUserData();
  _pending.moveTo(_outputs[0]);
  // Counts the outputs that share this source: from 24 to 60 fps, frame 0 is shown three times and
  // frame 1 twice. The picture is stored once, and pop renumbers it for each showing.
  int shown = 1;
  while (_sourceOf(*_outIndex + shown) == needed) ++shown;
  _deliver(shown, frame.framerate.interlaced());
  return OV_OK;
}

int OvFramerateConvert::_weave(const OvFrame& frame) {
  _pending.addUserData(frame);
  _pending.addCaptions(frame);
  // The first frame of a pair makes this 1 and is merely held; the second makes it 0 again and
  // completes the output.
  _phase = !_phase;
  if (_phase) return _held.copy(frame);

  const bool topFirst = _interlace == OV_TOP_FIELD_FIRST;
  // The top field comes from the first argument. The earlier frame supplies whichever field is
  // shown first, so that motion runs in the right direction.
  if (const int status = _outputs[0].combineFields(topFirst ? _held : frame, topFirst ? frame : _held)) return status;
  _pending.moveTo(_outputs[0]);
  _deliver(1, _interlace);
  return OV_OK;
}

// The frames A, B, C and D become AA, AB, BC, CC and DD, naming the top field first.
int OvFramerateConvert::_pullDown(const OvFrame& frame) {
  struct Step {
    bool weaves;  // The bottom field goes under the top field of the previous frame.
    bool shows;   // The frame is shown whole.
    bool holds;   // Its top field is needed again.
  };
  // A is shown and held. B is woven under A and held in its turn. C is woven under B and also
  // shown whole, giving two outputs, and D is shown alone, which makes five from four.
  constexpr Step kSteps[kPulldownCycle] = {
      {false, true, true}, {true, false, true}, {true, true, false}, {false, true, false}};
  const Step step = kSteps[std::exchange(_phase, (_phase + 1) % kPulldownCycle)];

  int frames = 0;
  if (step.weaves) {
    if (const int status = _outputs[frames].combineFields(_held, frame)) return status;
    // The woven frame takes the data of the newer input, as that of the older one went out
    // earlier.
    copyCarriedData(_outputs[frames++], frame);
  }
  if (step.shows) {
    if (const int status = _outputs[frames].copy(frame)) return status;
    // C's data has just gone out with the woven frame, so its whole copy must not repeat it.
    if (step.weaves) clearCarriedData(_outputs[frames]);
    ++frames;
  }
  if (step.holds) {
    // Has to follow the weaving, which still needs the previous frame in _held.
    if (const int status = _held.copy(frame)) return status;
  }
  _deliver(frames, OV_TOP_FIELD_FIRST);
  return OV_OK;
}

void OvFramerateConvert::_deliver(int frames, int fieldOrder) {
  for (OvFrame& output : _outputs) {
    output.framerate = _out.exact;
    output.framerate.setInterlaced(fieldOrder);
  }
  // Just the first output is numbered here; pop numbers each later one when its turn comes.
  _outputs[0].frameNumber = static_cast<int>(*_outIndex);
  _current = 0;
  _waiting = frames;
}

OvFrame* OvFramerateConvert::getFramePtr() {
  OV_ASSERT(_waiting > 0 || _mode == Mode::Pulldown);
  return _waiting > 0 ? &_outputs[_current] : nullptr;
}

int OvFramerateConvert::pop() {
  if (_waiting == 0) return OV_OK;
  // Counts each output taken, so once none waits this is the number of the next one.
  ++*_outIndex;
  if (--_waiting == 0) return OV_OK;
  // The pulldown has a second picture to move on to. Otherwise the same frame is shown again under
  // a new number, stripped of its user data and captions, which went out with the first showing.
  if (_mode == Mode::Pulldown) {
    ++_current;
  } else {
    clearCarriedData(_outputs[_current]);
  }
  _outputs[_current].frameNumber = static_cast<int>(*_outIndex);
  return OV_OK;
}

}  // namespace

OvCodec* createFramerateConverter() { return new OvFramerateConvert; }
