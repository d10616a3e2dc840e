#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/codec/module.h"

/// Makes a codec that is not yet bound to a module.
using CodecFactory = OvCodec*();

/// The attributes of a built-in module beyond its type and display name; see OvModule.
struct BuiltinAttributes {
  bool internal = false;
  std::vector<const char*> exts = {};  ///< Every decoder has this attribute, even when it is empty.
  bool skipAuto = false;
  std::optional<int> priority = {};
  std::vector<uint32_t> inFourCCs = {};
};

/// One row of the module table.
struct BuiltinModuleInfo {
  const char* name;
  int type;
  const char* desc;
  const char* displayName;
  CodecFactory* create;
  BuiltinAttributes attributes = {};
  void (*setUp)() = nullptr;  ///< Runs once, when the module is constructed.
};

/// The module that a row describes.
class BuiltinModule final : public OvModule {
 public:
  explicit BuiltinModule(const BuiltinModuleInfo& info);

  OvCodec* create() override { return _setAttrs(_create()); }

 private:
  CodecFactory* _create;
};
