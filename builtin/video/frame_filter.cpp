/*
 * Keeps the output queue and the stored form for filters that implement produce. The frames from
 * _next up to _end wait to be taken: writeFrame refills that range, pop shortens it, and open and
 * close empty it.
 */
#include "builtin/video/frame_filter.h"

#include "core/base/exception.h"

void FrameFilter::getParam(const char* name, Any& value) const {
  value.invalidate();
  BuiltinFilter::getParam(name, value);
}

int FrameFilter::open() {
  _next = _end = 0;
  return BuiltinFilter::open();
}

int FrameFilter::close() {
  _next = _end = 0;
  for (OvFrame& frame : _outputs) frame.destroy();
  return BuiltinFilter::close();
}

void FrameFilter::store(AnyDict& state) const {
  state.clear();
  state.set("name", name());
  storeSettings(state);
  if (_traits.storesChainParams) OvVideoFilter::store(state);
}

int FrameFilter::restore(const AnyDict& state) {
  // A state stored under another filter's name is refused before anything changes.
  if (state["name"] != name()) return OV_ERR_FAILED;
  restoreSettings(state);
  return _traits.storesChainParams ? OvVideoFilter::restore(state) : OV_OK;
}

int FrameFilter::writeFrame(OvFrame* frame) {
  OV_ASSERT(frame);
  // Emptied before produce runs, so a failure leaves no half-filled output on offer.
  _next = _end = 0;
  const int status = produce(*frame);
  if (status == OV_OK) _end = _traits.framesPerInput;
  return status;
}

int FrameFilter::pop() {
  // With nothing waiting, a pop is harmless and still succeeds.
  if (_next < _end) ++_next;
  return OV_OK;
}

void FrameFilter::storeSettings(AnyDict& state) const { _params.store(state.ensureDict("state")); }

void FrameFilter::restoreSettings(const AnyDict& state) {
  if (state["state"].isDict()) {
    restoreParams(state["state"].asDict());
  } else if (_traits.reportsMissingState) {
    ov_dbg()->write("[%s] restore - invalid dict", name());
  }
}
