#pragma once

#include <string>

#include "core/codec/module.h"

/// A module that makes its codecs with a function.
class TestModule final : public OvModule {
 public:
  using Factory = OvCodec* (*)();
  /// Runs before each codec is made, with the module's name, and may throw as a module's create might.
  using CreateHook = void (*)(const char* module);

  TestModule(const char* name, int type, Factory factory, const AnyDict& attrs, CreateHook beforeCreate = nullptr)
      : OvModule(type, name, name, name), _factory(factory), _beforeCreate(beforeCreate) {
    setAttrs(attrs);
  }

  OvCodec* create() override {
    if (_beforeCreate) _beforeCreate(name());
    return _setAttrs(_factory());
  }
  Factory factory() const { return _factory; }
  CreateHook beforeCreate() const { return _beforeCreate; }

 private:
  Factory _factory;
  CreateHook _beforeCreate;
};

/// Inside the plug-in: throws what `kind` names, with `message` where the exception has one: "int" an int, as code
/// built without the library's exceptions might, "std" a standard exception, "ov" one of the library's and "assertion"
/// a broken precondition. Any other kind throws nothing.
void throwAsTold(const std::string& kind, const char* message);

/// Inside the plug-in: adds a module to those that plugin_init hands out.
bool registerTestModule(const char* name, int type, TestModule::Factory factory, const AnyDict& attrs);

/// For the end of a module's source file: `const bool registered = registerTestCodec<Class>("name");`.
template <class Codec>
bool registerTestCodec(const char* name, const AnyDict& attrs = AnyDict()) {
  return registerTestModule(
      name, Codec::OV_INTERFACE_ID, []() -> OvCodec* { return new Codec; }, attrs);
}
