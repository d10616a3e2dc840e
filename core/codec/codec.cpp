#include "core/codec/codec.h"

#include <string>
#include <string_view>

#include "core/base/dbg_log.h"
#include "core/base/detail/varargs.h"
#include "core/base/exception.h"
#include "core/base/format.h"
#include "core/base/util.h"
#include "core/codec/detail/kept_codecs.h"
#include "core/codec/detail/message_text.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/module.h"
#include "core/codec/registry.h"

namespace {

constexpr int kSetParamLabelWidth = 40;

[[noreturn]] void failAt(const std::source_location& where, const char* message) {
  ovAssertFailAt(where.file_name(), static_cast<int>(where.line()), message);
}

}  // namespace

OvCodec::OvCodec(const OvModule* module) : _module(module) {
  if (_module) _module->codecCreated(this);
}

OvCodec::~OvCodec() {
  try {
    if (_module) _module->codecDeleted(this);
  } catch (const OvAssertFailure&) {
    // The assertion is in the debug log already, and may not leave a destructor.
  }
}

void OvCodec::destroy(OvCodec* codec) {
  // A job that a stop gave up on may still be inside it.
  if (!KeptCodecs::putOff(codec)) delete codec;
}

int OvCodec::init() {
  if (_state != State::Constructed) return setError(OV_ERR_FAILED, "Already initialized");
  _state = State::Initialized;
  return OV_OK;
}

int OvCodec::process() { return OV_OK; }

const char* OvCodec::name() const { return _module ? _module->name() : "unnamed"; }

const char* OvCodec::displayName() const { return _module ? _module->displayName() : name(); }

Any OvCodec::getAttr(const char* name) const { return _module ? _module->getAttr(name) : Any(); }

int OvCodec::setParam(const char* name, const Any&) { return _raiseInvalidParam(name); }

void OvCodec::getParam(const char* name, Any& value) const {
  if (name == std::string_view("displayName")) {
    value = displayName();
    ov_dbg()->warning("OvCodec::displayName should be used instead of getParam 'displayName'");
  } else if (value.isValid()) {
    ov_dbg()->warning("%s: module possibly not implementing getParam('%s') correctly?", this->name(), name);
  }
}

Any OvCodec::getParam(const char* name) const {
  Any value;
  getParam(name, value);
  return value;
}

int OvCodec::setParamDict(const AnyDict& params) {
  int result = OV_OK;
  for (const AnyDict::Item& param : params) {
    result |= catchParamException([&] { return setParam(param.key.c_str(), param.value); }, OV_OK);
  }
  return result;
}

int OvCodec::_raiseInvalidParam(const char* name) const { return _raiseInvalidParam(name, nullptr); }

int OvCodec::_raiseInvalidParam(const char* name, const char* reason) const {
  std::string message = ovFormat("%s::setParam - invalid parameter \"%s\"", this->name(), name);
  if (reason) message += std::string(": ") + reason;
  ov_dbg()->debug("Exception: %s", message.c_str());
  const OvRegistry* registry = ov_registry();
  if (registry && !registry->throwParamException()) {
    return reason ? setError(OV_ERR_INVALID_PARAM, "%s", message.c_str()) : OV_ERR_INVALID_PARAM;
  }
  throw OvParamException(message.c_str());
}

void OvCodec::logSetParam(const char* name, const Any& value) const {
  const OvRegistry* registry = ov_registry();
  if (registry && registry->getDbgOption("log_setparam")) OvUtil::debugOutSetParam(this, name, value);
}

void OvUtil::debugOutSetParam(const OvCodec* codec, const char* name, const Any& value) {
  debugOutAny(ovFormat("%s.setParam: %s", codec->name(), name).c_str(), value, kSetParamLabelWidth);
}

void OvCodec::store(AnyDict& state) const {
  state.clear();
  state.set("name", name());
  if (Any settings = getParam("settings"); settings.isValid()) state.set("settings", std::move(settings));
}

int OvCodec::restore(const AnyDict& state) {
  if (state["name"] != name()) return setError(OV_ERR_FAILED, "restore - invalid name");
  if (state.contains("settings")) trySetParam(*this, "settings", state["settings"]);
  return OV_OK;
}

const char* OvCodec::errorDesc() const { return _errorText.asString(""); }

int OvCodec::setError(int code) const {
  _errorCode = code;
  if (code == OV_OK) {
    _errorText.invalidate();
  } else {
    ov_dbg()->error("[%s] Error (%d)", displayName(), code);
  }
  return code;
}

int OvCodec::setError(int code, const char* format, ...) const {
  OV_WITH_VARARGS(format, _errorText = messageText(format, args));
  _errorCode = code;
  if (code != OV_OK) ov_dbg()->error("[%s] %s (%d)", displayName(), errorDesc(), code);
  return code;
}

int OvCodec::_setErr(int code, const char* format, ...) const {
  std::string text;
  OV_WITH_VARARGS(format, text = messageText(format, args));
  return setError(code, "%s", text.c_str());
}

void OvCodec::assertInited(const char* message, Location where) const {
  if (_state == State::Constructed) failAt(where, message);
}

void OvCodec::assertOpen(const char* message, Location where) const { assertState(State::Open, message, where); }

void OvCodec::assertState(State state, const char* message, Location where) const {
  if (_state != state) failAt(where, message);
}

void OvCodec::requireInited(const char* operation, Location where) const {
  if (_state != State::Open) requireState(State::Initialized, operation, where);
}

void OvCodec::requireState(State state, const char* operation, Location where) const {
  if (_state == state) return;
  setError(OV_ERR_STATE, "%s: illegal state", operation);
  failAt(where, errorDesc());
}
