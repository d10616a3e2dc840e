/*
 * Holds the parameters and supplies default behaviour for streams whose subclasses make the actual
 * record. Starting, resizing and resetting all end in the virtual `init(params)`, which first
 * destroys a running stream and then stores the parameters.
 */
#include "core/stream/buf_stream.h"

#include "core/base/status.h"

OvBufStream::~OvBufStream() = default;

int OvBufStream::init() { return init(_params); }

int OvBufStream::init(const AnyDict& params) {
  if (_inited) destroy(0);
  _writeFailed = false;
  // `params` may be `_params` itself, as in `init()` and `reset()`, so a `destroy` override must
  // leave `_params` intact.
  _params = params;
  return OV_OK;
}

void OvBufStream::destroy(int) {}

void OvBufStream::flush() {}

int OvBufStream::resize(int size, int chunk) {
  // Works on a copy, so the other parameters carry over to the new `init`.
  AnyDict params = _params;
  params.set("size", size);
  params.set("chunk", chunk);
  return init(params);
}

const Any& OvBufStream::getParam(const char* name) const { return _params.get(name); }

int OvBufStream::setParam(const char* name, const Any& value) {
  _params.set(name, value);
  return OV_OK;
}

int OvBufStream::setParamDict(const AnyDict& dict) {
  // Goes through the virtual `setParam`, so an override sees each entry.
  for (const auto& [name, value] : dict) setParam(name.c_str(), value);
  return OV_OK;
}

int OvBufStream::registerObserver(OvAuxInfoObserver*) { return OV_ERR_UNSUPPORTED; }

int OvBufStream::unregisterObserver(OvAuxInfoObserver*) { return OV_ERR_UNSUPPORTED; }

int OvBufStream::unregisterAllObservers() { return OV_ERR_UNSUPPORTED; }

TPtrList<OvAuxInfoObserver>* OvBufStream::observers() { return nullptr; }

int OvBufStream::reset() {
  if (!_inited) return OV_OK;
  destroy(0);
  return init(_params);
}

int OvBufStream::size() const { return _params.get("size").toInt32(); }

int OvBufStream::_paramOrDefault(const char* name, int defaultValue) {
  if (!_params.get(name).isValid()) _params.set(name, defaultValue);
  return _params.get(name).toInt32();
}
