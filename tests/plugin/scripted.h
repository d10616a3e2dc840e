#pragma once

#include <string>
#include <string_view>

#include "core/codec/codec.h"
#include "tests/plugin/control.h"

/// The base of the plug-in's codecs: it reports "init", "set.<name>", "open", "close" and "destroy" to the TestControl.
/// It takes every parameter, keeps it in `_params` and reads it back; "settings" stands for all of them.
template <class Interface>
class Scripted : public Interface {
 public:
  // A test cannot make a destructor throw: its rule for "destroy" would end the process.
  ~Scripted() override { testControl().enter(*this, "destroy", Any()); }

  int init() override {
    if (const int status = enter("init")) return status;
    return Interface::init();
  }

  int setParam(const char* name, const Any& value) override {
    const int status = testControl().enter(*this, std::string("set.") + name, value);
    if (status != OV_OK) return status == OV_ERR_INVALID_PARAM ? this->_raiseInvalidParam(name) : status;
    if (isBaseParam(name)) return Interface::setParam(name, value);
    if (name == kSettings) {
      _params.update(value.asDict());
    } else {
      _params.set(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    if (testControl().findAnswer(*this, name, value)) return;
    if (name == kSettings) {
      value = _params;
    } else if (_params.contains(name)) {
      value = _params[name];
    } else {
      Interface::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int open() override { return enterState("open", OvCodec::State::Open); }
  int close() override { return enterState("close", OvCodec::State::Initialized); }

 protected:
  /// The first step of an operation, which returns at once with any result but OV_OK.
  int enter(const char* operation, const Any& argument = Any()) const {
    const int status = testControl().enter(*this, operation, argument);
    return status < 0 ? this->setError(status, "%s was told to fail", operation) : status;
  }

  int enterState(const char* operation, OvCodec::State state) {
    const int status = enter(operation);
    if (status == OV_OK) this->setState(state);
    return status;
  }

  /// Whether the parameter is left to the interface's own setParam.
  virtual bool isBaseParam(std::string_view) const { return false; }

  AnyDict _params;

 private:
  static constexpr std::string_view kSettings = "settings";
};
