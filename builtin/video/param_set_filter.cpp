/*
 * Manages a work frame whose frame number doubles as the sign that it waits: open and pop clear
 * the number, and close destroys the frame.
 */
#include "builtin/video/param_set_filter.h"

#include "core/base/exception.h"

int ParamSetFilter::open() {
  if (getState() != State::Initialized) return OV_OK;
  _work.frameNumber = OvFrame::OV_NO_FRAME_NUMBER;
  return BuiltinFilter::open();
}

int ParamSetFilter::close() {
  _work.destroy();
  return BuiltinFilter::close();
}

int ParamSetFilter::pop() {
  _work.frameNumber = OvFrame::OV_NO_FRAME_NUMBER;
  return OV_OK;
}

int InPlaceFilter::writeFrame(OvFrame* frame) {
  OV_ASSERT(frame);
  if (const int status = _work.copy(*frame)) return status;
  // When switched off, the copy is still handed on, unchanged.
  return isOn() ? apply(_work) : OV_OK;
}
