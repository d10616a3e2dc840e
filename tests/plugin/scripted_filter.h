#pragma once

#include <string_view>

#include "tests/plugin/scripted.h"

/// A filter that leaves the names with a leading underscore to its base, and stores its other parameters as "settings".
template <class Interface>
class ScriptedFilter : public Scripted<Interface> {
 public:
  void store(AnyDict& state) const override {
    Interface::store(state);
    if (!this->_params.empty()) state.set("settings", this->_params);
  }

  int restore(const AnyDict& state) override {
    const int status = Interface::restore(state);
    if (status == OV_OK) this->_params.update(state.getDict("settings"));
    return status;
  }

 private:
  bool isBaseParam(std::string_view name) const override { return name.starts_with('_'); }
};
