#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "core/base/export.h"
#include "core/codec/interface_id.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/ptr_list.h"

class OvCodec;
class OvPlugin;

/// A factory for one kind of codec. Codecs may be created and destroyed on several threads at once; attributes are
/// changed only while no job runs.
///
/// The attributes that the engine knows:
/// - "type" (Int32): an OV_INTERFACE_ or OV_MODULE_ constant.
/// - "displayName" (String).
/// - "disabled" (Int32): non-zero switches the module off.
/// - "internal" (Int32): meant for the engine's own use.
/// - "exts" (Strings): the lower-case extensions, without the dot, that a decoder reads; "*" stands for any.
/// - "priority" (Int32): decoders are tried in ascending order; 99 when absent.
/// - "skipAuto" (Int32): non-zero for a decoder that is opened only by name.
/// - "inFOURCC" (Int32 values): the pixel formats that a video encoder takes.
class OV_API OvModule {
 public:
  OvModule(const OvModule&) = delete;
  OvModule& operator=(const OvModule&) = delete;
  /// Warns about codecs that are still alive, and leaves them without a module.
  virtual ~OvModule();

  /// A new codec, bound to this module and not yet initialised, which the caller owns; null on failure.
  virtual OvCodec* create() = 0;
  virtual const char* desc() const;
  virtual const char* name() const;
  /// The attribute "displayName" when it is a String, else name().
  virtual const char* displayName() const;
  /// Invalid when the attribute is missing.
  virtual Any getAttr(const char* name) const;
  virtual void setAttr(const char* name, const Any& value);
  /// Replaces the contents of `attrs`.
  virtual void getAttrs(AnyDict& attrs) const;
  virtual void setAttrs(const AnyDict& attrs);

  /// Null until the module is added to a plug-in.
  const OvPlugin* plugin() const { return _plugin; }
  /// Lists a codec of this module as alive. OvCodec's constructor and _setAttrs call it.
  void codecCreated(OvCodec* codec) const;
  /// Takes a codec off the list. OvCodec's destructor calls it.
  void codecDeleted(OvCodec* codec) const;
  /// The codecs that are alive at this moment.
  TPtrList<OvCodec> codecList() const;

 protected:
  OvModule();
  /// Each text may be null.
  OvModule(int type, const char* name, const char* desc, const char* displayName);

  /// Binds a codec that was constructed without a module to this one, and returns it.
  OvCodec* _setAttrs(OvCodec* codec) const;

 private:
  friend class OvPlugin;
  friend class OvRegistry;

  AnyDict _attrs;
  std::optional<AnyDict> _defaults;  ///< The attributes as the registry first saw them.
  Any _name;
  Any _desc;
  const OvPlugin* _plugin = nullptr;
  mutable std::mutex _instancesMutex;
  mutable std::vector<OvCodec*> _instances;
};
