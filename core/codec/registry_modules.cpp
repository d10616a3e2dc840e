// The registry's modules: lookup, the choice of decoders, and overridden attributes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/dbg_log.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/plugin.h"
#include "core/codec/registry.h"

namespace {

constexpr char kAnyExtension[] = "*";
constexpr int kDefaultPriority = 99;
constexpr int kAnyExtensionPenalty = 101;

bool hasFlag(const OvModule& module, const char* name) { return module.getAttr(name).asInt32(0) != 0; }

bool isEnabledDecoder(const OvModule& module) {
  return module.getAttr("type") == OV_INTERFACE_DECODE_PIPE && !hasFlag(module, "disabled");
}

AnyDict currentAttrs(const OvModule& module) {
  AnyDict attrs;
  module.getAttrs(attrs);
  return attrs;
}

}  // namespace

std::vector<OvModule*> OvRegistry::_allModules() const {
  std::vector<OvModule*> all;
  for (const OvPlugin* plugin : _plugins) {
    for (int i = 0; i < plugin->nrModules(); ++i) all.push_back(plugin->module(i));
  }
  return all;
}

OvModule* OvRegistry::module(const char* name) const {
  if (!name) return nullptr;
  std::string_view wanted = name;
  if (wanted == "colorconv" || wanted == "scaler2") wanted = "scaler";
  const std::vector<OvModule*> all = _allModules();
  const auto found = std::ranges::find(all, wanted, &OvModule::name);
  return found != all.end() ? *found : nullptr;
}

OvModule* OvRegistry::module(int index) const {
  const std::vector<OvModule*> all = _allModules();
  return index >= 0 && index < std::ssize(all) ? all[index] : nullptr;
}

int OvRegistry::nrModules(int) const { return static_cast<int>(_allModules().size()); }

AnyVector OvRegistry::modules(const AnyVector& types) const {
  AnyVector list;
  for (const OvModule* module : _allModules()) {
    if (!types.empty() && !types.contains(module->getAttr("type"))) continue;
    list.append(AnyDict("name", module->name(), "desc", module->desc(), "module", Any::pointer(module)));
  }
  return list;
}

AnyVector OvRegistry::modules(int type) const { return modules(type == 0 ? AnyVector() : AnyVector(Any(type))); }

OvCodec* OvRegistry::newCodec(const char* name) const {
  OvModule* factory = module(name);
  if (!factory) return nullptr;
  // A module's code may throw, and the caller is promised null for every failure.
  CodecPtr<> codec;
  const int status = guardedCall(name, [&] {
    codec = CodecPtr<>(factory->create());
    return codec ? codec->init() : OV_ERR_FAILED;
  });
  return status == OV_OK ? codec.release() : nullptr;
}

bool OvRegistry::isModuleEnabled(const char* name) const {
  const OvModule* found = module(name);
  return found && !hasFlag(*found, "disabled");
}

AnyVector OvRegistry::decoders(const char* ext) const {
  struct Candidate {
    int64_t priority;
    const char* name;
  };
  std::vector<Candidate> candidates;
  if (!ext) ext = "";
  for (const OvModule* module : _allModules()) {
    if (!isEnabledDecoder(*module) || hasFlag(*module, "skipAuto")) continue;
    const Any exts = module->getAttr("exts");
    const bool listed = exts.asVector().contains(ext);
    if (!listed && !exts.asVector().contains(kAnyExtension)) continue;
    const int64_t priority = module->getAttr("priority").asInt32(kDefaultPriority);
    candidates.push_back({listed ? priority : priority + kAnyExtensionPenalty, module->name()});
  }
  std::ranges::stable_sort(candidates, {}, &Candidate::priority);

  AnyVector names;
  for (const Candidate& candidate : candidates) names.append(candidate.name);
  return names;
}

AnyVector* OvRegistry::inputExts(bool dot, bool star) const {
  const std::string prefix = std::string(star ? "*" : "") + (dot ? "." : "");
  auto patterns = std::make_unique<AnyVector>();
  for (const OvModule* module : _allModules()) {
    if (!isEnabledDecoder(*module)) continue;
    const Any exts = module->getAttr("exts");
    for (const Any& ext : exts.asVector()) {
      if (!ext.isText() || ext.utf8() == kAnyExtension) continue;
      const Any pattern = prefix + ext.utf8();
      if (!patterns->contains(pattern)) patterns->append(pattern);
    }
  }
  return patterns.release();
}

void OvRegistry::_onLoadPlugin(OvPlugin* plugin) {
  for (int i = 0; i < plugin->nrModules(); ++i) {
    // A module that outlives a stop of the library comes back with the host's overrides on it.
    OvModule* module = plugin->module(i);
    if (!module->_defaults) module->_defaults = currentAttrs(*module);
  }
}

const AnyDict* OvRegistry::moduleDefaults(const char* name) const {
  const OvModule* found = module(name);
  return found && found->_defaults ? &*found->_defaults : nullptr;
}

bool OvRegistry::isOverriden(const OvModule* module) const {
  if (!module || this->module(module->name()) != module) return false;
  return module->_defaults && *module->_defaults != currentAttrs(*module);
}

void OvRegistry::getModuleOverrides(AnyDict& overrides) const {
  overrides.clear();
  for (const OvModule* module : _allModules()) {
    if (!isOverriden(module)) continue;
    const AnyDict& defaults = *module->_defaults;
    for (const auto& [key, value] : currentAttrs(*module)) {
      if (!defaults.contains(key) || defaults[key] != value) overrides.ensureDict(module->name()).set(key, value);
    }
  }
}

void OvRegistry::setModuleOverrides(const AnyDict& overrides) {
  for (const auto& [name, attrs] : overrides) {
    OvModule* target = module(name.c_str());
    if (!target) {
      ov_dbg()->debug("Found overrides for module %s, but it is not loaded, skipping.", name.c_str());
    } else if (!attrs.isDict()) {
      ov_dbg()->error("Found overrides for module %s, error in format, skipping.", name.c_str());
    } else {
      for (const auto& [key, value] : attrs.asDict()) target->setAttr(key.c_str(), value);
    }
  }
}
