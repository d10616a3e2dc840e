#include "core/codec/module.h"

#include <algorithm>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/codec/codec.h"

namespace {

constexpr char kUnnamed[] = "<unnamed>";
constexpr char kNullCodec[] = "OvModule.codecCreated: null object passed";
constexpr char kForeignCodec[] = "OvModule.codecCreated: invalid object.";

}  // namespace

OvModule::OvModule() : _name(kUnnamed), _desc("") {}

OvModule::OvModule(int type, const char* name, const char* desc, const char* displayName)
    : _name(name ? name : kUnnamed), _desc(desc ? desc : "") {
  _attrs.set("type", type);
  if (displayName) _attrs.set("displayName", displayName);
}

OvModule::~OvModule() {
  if (_instances.empty()) return;
  ov_dbg()->warning("%s: *** %zu instances still alive", _attrs.getString("displayName", "<unknown>"),
                    _instances.size());
  for (OvCodec* codec : _instances) codec->_module = nullptr;
}

const char* OvModule::desc() const { return _desc.asString(); }

const char* OvModule::name() const { return _name.asString(); }

const char* OvModule::displayName() const { return _attrs.getString("displayName", name()); }

Any OvModule::getAttr(const char* name) const { return _attrs[name]; }

void OvModule::setAttr(const char* name, const Any& value) { _attrs.set(name, value); }

void OvModule::getAttrs(AnyDict& attrs) const { attrs = _attrs; }

void OvModule::setAttrs(const AnyDict& attrs) {
  for (const auto& [name, value] : attrs) setAttr(name.c_str(), value);
}

OvCodec* OvModule::_setAttrs(OvCodec* codec) const {
  OV_ASSERT(codec, kNullCodec);
  OV_ASSERT(!codec->_module, "OvModule._setAttrs: instance already has _module.");
  codec->_module = this;
  codecCreated(codec);
  return codec;
}

void OvModule::codecCreated(OvCodec* codec) const {
  OV_ASSERT(codec, kNullCodec);
  OV_ASSERT(codec->module() == this, kForeignCodec);
  std::unique_lock lock(_instancesMutex);
  const bool listed = std::ranges::find(_instances, codec) != _instances.end();
  if (!listed) _instances.push_back(codec);
  // An assertion reaches the host's log receiver, which must not run under this lock.
  lock.unlock();
  OV_ASSERT(!listed, "OvModule._setAttrs: object already in list!");
}

void OvModule::codecDeleted(OvCodec* codec) const {
  OV_ASSERT(codec && codec->module() == this, kForeignCodec);
  std::unique_lock lock(_instancesMutex);
  const bool listed = std::erase(_instances, codec) > 0;
  lock.unlock();
  OV_ASSERT(listed, "OvModule.releaseCodec: object not found.");
}

TPtrList<OvCodec> OvModule::codecList() const {
  const std::scoped_lock lock(_instancesMutex);
  TPtrList<OvCodec> codecs;
  for (OvCodec* codec : _instances) codecs.append(codec);
  return codecs;
}
