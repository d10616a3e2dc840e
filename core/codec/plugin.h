#pragma once

#include <memory>
#include <vector>

#include "core/base/export.h"
#include "core/codec/module.h"

/// An ordered list that owns its modules.
class OV_API OvModuleList {
 public:
  OvModuleList();
  OvModuleList(const OvModuleList&) = delete;
  OvModuleList& operator=(const OvModuleList&) = delete;
  virtual ~OvModuleList();

  /// Takes the module over.
  void append(OvModule* module);
  int nr() const;
  /// Null when the index is out of range.
  OvModule* at(int index) const;

 private:
  std::vector<std::unique_ptr<OvModule>> _modules;
};

/// A group of modules: those of one plug-in library, or the engine's own.
/// A library sets the attributes "version" and "versionDate"; the engine sets "filename" and "_dllHandle".
class OV_API OvPlugin {
 public:
  OvPlugin(const char* name, const char* desc);
  virtual ~OvPlugin();

  /// The texts given at construction, owned by the plug-in.
  const char* name() const;
  const char* desc() const;
  int nrModules() const { return _modules.nr(); }
  /// Null when the index is out of range.
  OvModule* module(int index) const { return _modules.at(index); }
  /// Takes the module over.
  void addModule(OvModule* module);
  void setAttr(const char* name, const Any& value);
  /// Invalid when the attribute is missing.
  const Any& getAttr(const char* name) const;

 private:
  AnyDict _attrs;
  OvModuleList _modules;
  Any _desc;
  Any _name;
};

/// The entry point that a plug-in library defines. It returns an object that lives until the library is unloaded, or
/// null when the library cannot serve. It may be called again on a library that is still in memory.
extern "C" OV_API OvPlugin* plugin_init();
