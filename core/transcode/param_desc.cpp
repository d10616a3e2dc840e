// The members of OvProcessUtil that make and check parameter descriptors.

#include <algorithm>

#include "core/base/exception.h"
#include "core/transcode/process_util.h"

namespace {

// The longest name that checkParamDesc accepts.
constexpr int kMaxNameLength = 512;

bool isTextType(Any::Type type) { return type == Any::Type::String || type == Any::Type::WString; }

bool isSupported(Any::Type type) { return type == Any::Type::Int32 || type == Any::Type::Float || isTextType(type); }

// True for an empty vector, so a descriptor without allowed values passes this test.
bool allOfType(const AnyVector& values, Any::Type type) {
  return std::all_of(values.begin(), values.end(), [type](const Any& value) { return value.type() == type; });
}

// Holds the entries that both kinds of descriptor share. A null description becomes an empty
// string.
AnyDict plainDescriptor(const char* name, Any::Type type, OvGuiControl gui, const char* description) {
  return {{"name", name}, {"type", type}, {"guiControl", gui}, {"description", description ? description : ""}};
}

// Each of these returns what is wrong, or null.

const char* faultOfValues(const AnyDict& desc, Any::Type type) {
  if (desc["range"].isDict()) {
    // The two restrictions exclude each other, so this is tested before either one is looked at in
    // detail.
    if (desc["allowed"].isVector()) return "Can not have 'range' and 'allowed' at the same time";
    if (isTextType(type)) return "Can not have 'range' for strings";
    const Any& min = desc["range"].asDict()["min"];
    const Any& max = desc["range"].asDict()["max"];
    // The types are compared before the values, so `min > max` is evaluated only for two values of
    // the parameter's type. Equal bounds pass: 5 to 5 is accepted here, although createParamDesc
    // demands a min below the max.
    if (min.type() != type || max.type() != type || min > max) {
      return "invalid range dict, must have 'min' and 'max' entries with type equal to param type, and min <= max";
    }
  }
  if (!allOfType(desc.getVector("allowed"), type)) {
    return "invalid allowed vector, all elements must be of same type as param type";
  }
  return nullptr;
}

// Checks that the control suits the type and has the data it needs. A slider needs a range and a
// combo box a list of allowed values, while controls without a case here have no demands.
const char* faultOfControl(const AnyDict& desc, Any::Type type, int control) {
  switch (control) {
    case OV_GUI_FILESELECT_LOAD:
    case OV_GUI_FILESELECT_SAVE:
      return isTextType(type) ? nullptr : "OV_GUI_FILESELECT_LOAD(SAVE) can be used only for string or wstring types";
    case OV_GUI_CHECKBOX:
      return type == Any::Type::Int32 ? nullptr : "OV_GUI_CHECKBOX can be used only for Any::INT32 type";
    case OV_GUI_SLIDER:
      if (isTextType(type)) return "OV_GUI_SLIDER can not be used for string type";
      return desc["range"].isDict() ? nullptr : "OV_GUI_SLIDER must have defined range";
    case OV_GUI_COMBOBOX:
      return desc["allowed"].isVector() ? nullptr : "OV_GUI_COMBOBOX must have defined allowed values";
    default:
      return nullptr;
  }
}

const char* faultOf(const AnyDict& desc) {
  // Both entries must be known to be integers before they are read and cast below.
  if (!desc["type"].isInt32()) return "missing 'type'";
  if (!desc["guiControl"].isInt32()) return "missing 'guiControl'";
  const auto type = static_cast<Any::Type>(desc["type"].asInt32());
  const int control = desc["guiControl"].asInt32();
  if (!isSupported(type)) return "Currently only int32, float, string and wstring types supported";
  if (control < OV_GUI_EDIT || control > OV_GUI_COMBOBOX) {
    return "Invalid gui control type, must be one of OvGuiControl enum";
  }
  // Faults in the values are reported ahead of those of the control, and only the first fault
  // found is returned.
  const char* fault = faultOfValues(desc, type);
  return fault ? fault : faultOfControl(desc, type, control);
}

}  // namespace

AnyDict OvProcessUtil::createParamDesc(const char* name, Any::Type type, OvGuiControl gui, const char* description,
                                       const Any& min, const Any& max, const Any& step) {
  OV_ASSERT(name);
  OV_ASSERT(isSupported(type), "Currently only int32, float, string  and wstring types supported");
  AnyDict desc = plainDescriptor(name, type, gui, description);
  // The type of `min` decides whether there is a range. An Int32 0 given for a Float parameter
  // yields a descriptor without one, and `max` and `step` are then ignored.
  if (min.type() != type) return desc;
  OV_ASSERT(max.type() == type && min < max,
            "Both min and max values must be set, where min value is smaller than the max value");
  OV_ASSERT(!isTextType(type), "Range only possible for numeric types");
  // `range` refers to the dictionary inside `desc`, so the step set below ends up in the result.
  AnyDict& range = desc.set("range", AnyDict("min", min, "max", max)).asDict();
  // The step is optional; one of another type is left out without an error.
  if (step.type() == type) range.set("step", step);
  return desc;
}

AnyDict OvProcessUtil::createParamDesc(const char* name, Any::Type type, OvGuiControl gui, const char* description,
                                       const AnyVector& allowed) {
  OV_ASSERT(name);
  OV_ASSERT(isSupported(type), "Currently only int32, float, string, and wstring types supported");
  OV_ASSERT(allOfType(allowed, type), "Invalid type in allowedValues vector, not matching parameter type");
  AnyDict desc = plainDescriptor(name, type, gui, description);
  // An empty list adds no entry, and a combo box descriptor made that way does not pass
  // checkParamDesc.
  if (!allowed.empty()) desc.set("allowed", allowed);
  return desc;
}

bool OvProcessUtil::checkParamDesc(const AnyDict& desc, Any* error) {
  const Any& name = desc["name"];
  // The name has to be valid first, because the later messages quote it. A wide string or a name
  // of size 513 gets the same message as a missing one.
  if (!name.isString() || name.size() > kMaxNameLength) {
    if (error) *error = "missing 'name'";
    return false;
  }
  const char* fault = faultOf(desc);
  // `error` may be null, and it is left untouched when the descriptor is valid.
  if (fault && error) *error = Any::sprintf("\"%s\":%s", name.asString(), fault);
  return !fault;
}
