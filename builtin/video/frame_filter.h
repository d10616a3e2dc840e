#pragma once

#include <array>

#include "builtin/builtin_filter.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"

/// The base of the video filters that deliver frames of their own. A filter declares its parameters in `_params` and
/// implements `produce`. Those marked `stored` are kept in the dictionary "state" of its stored form.
class FrameFilter : public BuiltinFilter<OvVideoFilter> {
 public:
  /// Empties `value` first.
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  int open() override;
  /// Releases the output frames.
  int close() override;
  /// Replaces `state` by the name, the filter's settings and the chain parameters.
  void store(AnyDict& state) const override;
  int restore(const AnyDict& state) override;

  /// Overwrites output that still waits. After a failure none does.
  int writeFrame(OvFrame* frame) override;
  int framesReady() const override { return _end - _next; }
  /// Null when no frame waits.
  OvFrame* getFramePtr() override { return _next < _end ? &_outputs[_next] : nullptr; }
  int pop() override;

 protected:
  struct Traits {
    int framesPerInput = 1;           ///< 1 or 2.
    bool storesChainParams = true;    ///< "_on" and its like.
    bool reportsMissingState = true;  ///< Whether restore logs a stored form without "state".
  };

  FrameFilter() = default;
  explicit FrameFilter(const Traits& traits) : _traits(traits) {}

  /// Fills `output(0)`, and `output(1)` too for two frames per input. They keep their pixels from the last call.
  virtual int produce(const OvFrame& input) = 0;
  /// The filter's own part of its stored form; override both for another layout than "state".
  virtual void storeSettings(AnyDict& state) const;
  virtual void restoreSettings(const AnyDict& state);

  OvFrame& output(int index = 0) { return _outputs[index]; }
  const OvFrame& output(int index = 0) const { return _outputs[index]; }

 private:
  Traits _traits;
  std::array<OvFrame, 2> _outputs;
  int _next = 0;
  int _end = 0;
};
