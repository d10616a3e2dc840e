/*
 * Turns one row of the module table into a module, setting most attributes only where the row asks
 * for them.
 */
#include "builtin/builtin_module.h"

namespace {

template <class T>
AnyVector toAnyVector(const std::vector<T>& values) {
  AnyVector vector;
  for (const T& value : values) vector.append(value);
  return vector;
}

}  // namespace

BuiltinModule::BuiltinModule(const BuiltinModuleInfo& info)
    : OvModule(info.type, info.name, info.desc, info.displayName), _create(info.create) {
  const BuiltinAttributes& attributes = info.attributes;
  if (attributes.internal) setAttr("internal", 1);
  if (info.type == OV_INTERFACE_DECODE_PIPE) setAttr("exts", toAnyVector(attributes.exts));
  if (attributes.skipAuto) setAttr("skipAuto", 1);
  // Tests whether a priority was given, not its value, so 0 is set too.
  if (attributes.priority) setAttr("priority", *attributes.priority);
  if (!attributes.inFourCCs.empty()) setAttr("inFOURCC", toAnyVector(attributes.inFourCCs));
  // Comes last, when the attributes are in place.
  if (info.setUp) info.setUp();
}
