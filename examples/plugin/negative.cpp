// The smallest useful plug-in: one video filter, "negative", which inverts the brightness of 8-bit planar pictures.
//
// A plug-in has three layers. The codec does the work, and there is one for each use. The module makes codecs, and is
// what the registry knows by name. The plug-in holds the modules of one library.

#include "velmora.h"

namespace {

// The base keeps the parameters that place a filter in a chain ("_on", "_position" and so on), and stores and restores
// them. A filter with parameters of its own overrides setParam, getParam, store and restore, and calls the base for
// every name that it does not know: a transcode builds its filters anew from what `store` wrote.
class Negative final : public OvVideoFilter {
 public:
  int open() override {
    setState(State::Open);
    return OV_OK;
  }

  int close() override {
    _ready = false;
    _output.destroy();
    setState(State::Initialized);
    return OV_OK;
  }

  // A filter that can work in place says so. The pipe then calls `apply` on the frame of the filter before it, which
  // saves a copy.
  bool applySupported() const override { return true; }

  int apply(OvFrame& frame) override {
    // Never pass over what you cannot do: a failure here ends the job, with this text in the log.
    if (!frame.isPlanar() || OvFrame::bitDepth(frame.four_cc()) != 8) {
      return setError(OV_ERR_UNSUPPORTED, "Cannot invert %s", frame.str_four_cc());
    }
    // Rows may be padded, so each is found through the frame.
    for (int y = 0; y < frame.height(); ++y) {
      unsigned char* luma = frame.row(y);
      for (int x = 0; x < frame.width(); ++x) luma[x] = 255 - luma[x];
    }
    return OV_OK;
  }

  // The first filter of a chain is handed the decoder's frame, which is only lent, and so works on a copy. The pipe
  // switches it off outside its range of frames.
  int writeFrame(OvFrame* frame) override {
    int status = _output.copy(*frame);
    if (status == OV_OK && getParam("_on")) status = apply(_output);
    _ready = status == OV_OK;
    return status;
  }

  int framesReady() const override { return _ready ? 1 : 0; }
  OvFrame* getFramePtr() override { return _ready ? &_output : nullptr; }

  int pop() override {
    _ready = false;
    return OV_OK;
  }

 private:
  OvFrame _output;
  bool _ready = false;
};

class NegativeModule final : public OvModule {
 public:
  // The type says which interface the codecs have; the name is the one that hosts and saved states use.
  NegativeModule() : OvModule(OV_INTERFACE_VIDEO_FILTER, "negative", "Inverts the brightness", "Negative") {}

  // _setAttrs binds the codec to this module, which gives it its name.
  OvCodec* create() override { return _setAttrs(new Negative); }
};

class ExamplePlugin final : public OvPlugin {
 public:
  ExamplePlugin() : OvPlugin("example", "Example plug-in") { addModule(new NegativeModule); }
};

}  // namespace

// The one symbol that the library exports. The engine may call it more than once.
OvPlugin* plugin_init() {
  static ExamplePlugin plugin;
  return &plugin;
}
