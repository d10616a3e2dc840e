#pragma once

#include "builtin/filter_params.h"
#include "core/base/dbg_log.h"
#include "core/base/log_buffer.h"
#include "core/codec/codec.h"

/// What all built-in filters share: the states, the parameter calls, and store and restore, all driven by `_params`.
/// `Interface` is OvVideoFilter or OvAudioFilter. Filters derive from FrameFilter, ParamSetFilter, InPlaceFilter or
/// SampleFilter, which add the flow of frames or samples.
template <class Interface>
class BuiltinFilter : public Interface {
 public:
  using State = OvCodec::State;

  /// OV_ERR_FAILED when the filter is initialised already.
  int init() override { return this->getState() == State::Initialized ? OV_ERR_FAILED : initialise(); }

  int open() override {
    const int status = onOpen();
    if (status == OV_OK) this->setState(State::Open);
    return status;
  }

  int close() override {
    const int status = onClose();
    this->setState(State::Initialized);
    return status;
  }

  int setParam(const char* name, const Any& value) override {
    const FilterParam* param = _params.find(name);
    if (_logsParams && (!param || param->isLogged())) this->logSetParam(name, value);
    return param && param->isWritable() ? param->set(value) : setOtherParam(name, value);
  }

  void getParam(const char* name, Any& value) const override {
    const FilterParam* param = _params.find(name);
    if (param && param->isReadable()) {
      value = param->get();
    } else {
      Interface::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  /// Adds to what `state` holds.
  void store(AnyDict& state) const override {
    Interface::store(state);
    _params.store(state);
  }

  int restore(const AnyDict& state) override {
    if (Interface::restore(state) != OV_OK) return OV_ERR_FAILED;
    restoreParams(state);
    return OV_OK;
  }

 protected:
  /// Called by init; needed only for defaults that member initialisers cannot give, or that a second init renews.
  virtual void setDefaults() {}
  /// A failure is what open returns, and leaves the state as it is.
  virtual int onOpen() { return OV_OK; }
  /// The result is that of close, which ends in Initialized either way. The destructor does not call it.
  virtual int onClose() { return OV_OK; }
  /// Takes the names that `_params` cannot set.
  virtual int setOtherParam(const char* name, const Any& value) { return Interface::setParam(name, value); }
  /// Reports a member of the parameter set that a state lacks, or holds as another type.
  virtual void reportMismatch(const FilterParam& param) {
    ov_dbg()->write("Can not restore %s from state dict", param.name());
  }

  /// For an open that cannot use a parameter's value: says so in the message buffer, naming both.
  int refuseValue(const char* param, const Any& value) const {
    ov_log()->error("Filter %s can not use %s %s", this->name(), param, valueText(value).c_str());
    return OV_ERR_INVALID_VALUE;
  }

  /// For the filters that report a mismatch to the user.
  static void warnOfMismatch(const FilterParam& param) {
    ov_log()->warning("Can not restore %s from state dict", param.name());
  }

  /// init without its test of the state.
  int initialise() {
    setDefaults();
    this->setState(State::Initialized);
    return OV_OK;
  }

  /// Makes getParam answer "paramSet".
  void offerParamSet() {
    _params.readOnly("paramSet", [this] { return _params.paramSet(); });
  }

  void restoreParams(const AnyDict& values) {
    _params.restore(values, *this, [this](const FilterParam& param) { reportMismatch(param); });
  }

  /// False while the filter is switched off, as a video pipe does outside the filter's range of frames.
  bool isOn() const { return getParam("_on").isTrue(); }

  FilterParams _params;
  bool _logsParams = true;  ///< Whether setParam writes the "log_setparam" trace.
};
