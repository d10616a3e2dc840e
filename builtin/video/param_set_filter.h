#pragma once

#include "builtin/builtin_filter.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"

/// The base of the video filters that hand on a work frame of the input's size and timing, and that describe their
/// parameters to hosts. A filter declares those in `_params`, calls `offerParamSet` and implements `writeFrame`, which
/// fills `_work`. The work frame waits as long as it has a frame number.
class ParamSetFilter : public BuiltinFilter<OvVideoFilter> {
 public:
  /// Does nothing unless the filter is initialised and closed.
  int open() override;
  /// Releases the work frame.
  int close() override;

  int framesReady() const override { return _work.frameNumber != OvFrame::OV_NO_FRAME_NUMBER; }
  /// Null when no frame waits.
  OvFrame* getFramePtr() override { return _work.inited() && framesReady() ? &_work : nullptr; }
  int pop() override;

 protected:
  OvFrame _work;
};

/// A ParamSetFilter that implements only `apply`, and so can share the frame of the filter before it.
class InPlaceFilter : public ParamSetFilter {
 public:
  /// Applies the filter to a copy, unless it is switched off.
  int writeFrame(OvFrame* frame) override;
  int apply(OvFrame& frame) override = 0;
  bool applySupported() const override { return true; }
};
