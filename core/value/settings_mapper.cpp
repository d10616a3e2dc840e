/*
 * Copies values between the raw memory of a struct and Any values, guided by a table that gives
 * each field's name, type, offset, size and count. The mapper indexes that table by name and keeps
 * pointers into it, so the table must outlive the mapper. Reads go through getField; writes go
 * through setFieldByName, which takes either the array or the single path. Both use one table of
 * load and store functions per number type. ovquorvelConfigIOExt applies the same helpers to a
 * flat list of alternating keys and values.
 */
#include "core/value/settings_mapper.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/base/dbg_log.h"
#include "core/base/status.h"

namespace {

/// How a number of one field type is read and written, at any alignment.
struct NumberForm {
  int type;
  size_t size;
  Any (*load)(const void* field);
  void (*store)(void* field, const Any& number);
};

template <class Number>
Any loadNumber(const void* field) {
  Number number;
  // Copied bytewise, since an offset from the table need not be aligned for the type.
  std::memcpy(&number, field, sizeof number);
  return number;
}

template <class Number>
void storeNumber(void* field, const Any& value) {
  // Integers are narrowed without a range check: 300 stored in an int8_t field becomes 44.
  const Number number =
      std::is_floating_point_v<Number> ? static_cast<Number>(value.toDouble()) : static_cast<Number>(value.toInt64());
  std::memcpy(field, &number, sizeof number);
}

template <class Number>
constexpr NumberForm numberForm(int type) {
  return {type, sizeof(Number), loadNumber<Number>, storeNumber<Number>};
}

// The boolean row loads a byte as a number, because a byte other than 0 or 1 is no valid bool, and
// its store turns any nonzero integer into 1.
constexpr NumberForm kNumberForms[] = {
    numberForm<int8_t>(OV_FIELD_INT8),
    numberForm<int16_t>(OV_FIELD_INT16),
    numberForm<int32_t>(OV_FIELD_INT32),
    numberForm<int64_t>(OV_FIELD_INT64),
    numberForm<double>(OV_FIELD_DOUBLE),
    numberForm<float>(OV_FIELD_FLOAT),
    {OV_FIELD_BOOL, 1, loadNumber<uint8_t>, storeNumber<bool>},
};

/// The type words of ovquorvelConfigIOExt.
constexpr struct {
  std::string_view word;
  int type;
} kTypeWords[] = {{"byte", OV_FIELD_INT8},
                  {"short", OV_FIELD_INT16},
                  {"int", OV_FIELD_INT32},
                  {"dbl", OV_FIELD_DOUBLE},
                  {"string", OV_FIELD_TEXT}};

// Null for text and for unknown types, which is how callers recognise a type that they can not
// handle as a number.
const NumberForm* findNumberForm(int type) {
  const NumberForm* found = std::ranges::find(kNumberForms, type, &NumberForm::type);
  return found == std::end(kNumberForms) ? nullptr : found;
}

// A count of 0 or 1 both mean a single value.
bool isArray(const ParamSpec& spec) { return spec.count >= 2; }

bool isSingleText(const ParamSpec& spec) { return spec.type == OV_FIELD_TEXT && !isArray(spec); }

/// Sets a field that is no array; false, with the field as it was, when the value does not suit it.
bool storeSingle(char* field, int type, int size, const Any& value) {
  if (type != OV_FIELD_TEXT) {
    // The form is used without a null check: callers must have ruled out unsupported types.
    if (value.isNumber()) findNumberForm(type)->store(field, value);
    return value.isNumber();
  }
  if (!value.isText() || size < 1) return false;
  // copy returns how many bytes it wrote, at most size - 1, so the terminator always lands inside
  // the field: "abcdef" in a field of 4 is stored as "abc".
  field[value.utf8().copy(field, size - 1)] = '\0';
  return true;
}

int refuse(const ParamSpec& spec, const char* what) {
  ov_dbg()->error("[SettingsMapper] read %s (%s)", what, spec.name);
  return OV_ERR_FAILED;
}

int setSingle(char* field, const ParamSpec& spec, const Any& value) {
  if (spec.type != OV_FIELD_TEXT && !findNumberForm(spec.type)) return refuse(spec, "field of unsupported type");
  return storeSingle(field, spec.type, spec.size, value) ? OV_OK : refuse(spec, "field which can not hold the value");
}

void warnOfLength(const ParamSpec& spec, int length) {
  if (length > spec.count) {
    ov_dbg()->warning(
        "[SettingsMapper]  Vector longer than parameter %s specification. It will be truncated to first %d of %d",
        spec.name, spec.count, length);
  } else if (length < spec.count) {
    ov_dbg()->warning(
        "[SettingsMapper]  Vector shorter than parameter %s specification. Only first %d of %d elements will be used",
        spec.name, length, spec.count);
  }
}

int setArray(char* field, const ParamSpec& spec, const Any& value) {
  if (!value.isVector()) return refuse(spec, "vector field which is not a vector");
  const AnyVector& elements = value.asVector();
  warnOfLength(spec, elements.size());
  const NumberForm* form = findNumberForm(spec.type);
  if (!form) return refuse(spec, "vector field of unsupported type");

  // With fewer elements than the field has, the rest of the field keeps its old contents.
  const int count = std::min(elements.size(), spec.count);
  // All elements to be used are checked before the first is written, so a refused vector leaves
  // the field as it was.
  if (!std::all_of(elements.begin(), elements.begin() + count, [](const Any& item) { return item.isNumber(); })) {
    return refuse(spec, "vector field which can not hold the value");
  }
  // Elements lie packed at the size of their type; the size in the spec plays no part for arrays.
  for (int i = 0; i < count; ++i) form->store(field + i * form->size, elements[i]);
  return OV_OK;
}

/// The position of the value of `key`, which may be the end of the list; -1 when there is no such key.
int valuePosition(const AnyVector& store, const char* key) {
  // Steps over the values, so a value equal to the key is not taken for it: in "a", "b", "b", 1
  // the key "b" gives position 3.
  for (int i = 0; i < store.size(); i += 2) {
    if (store[i] == key) return i + 1;
  }
  return -1;
}

void saveValue(AnyVector& store, const char* key, Any value) {
  // After a last key without a value, new keys would land on odd positions, where they are not found.
  if (store.size() % 2 != 0) store.append(Any());
  // The padding above ensures that this position exists even when the key was the last item.
  if (const int position = valuePosition(store, key); position >= 0) {
    store.set(position, std::move(value));
  } else {
    store << key << std::move(value);
  }
}

}  // namespace

// The table ends at the first entry without a name. A null table gives a mapper without fields,
// and of two entries with one name the later wins.
OvSettingsMapper::OvSettingsMapper(const ParamSpec* table) {
  for (; table && table->name; ++table) _fields[table->name] = table;
}

Any OvSettingsMapper::getField(const void* s, const ParamSpec* spec) const {
  const char* field = static_cast<const char*>(s) + spec->offset;
  // Text that fills its field may lack a terminator, so a positive size bounds the scan. Without a
  // size, the terminator is required.
  if (isSingleText(*spec)) return std::string_view(field, spec->size > 0 ? strnlen(field, spec->size) : strlen(field));
  const NumberForm* form = findNumberForm(spec->type);
  if (!form) {
    ov_dbg()->error("[SettingsMapper] Invalid parameter type: %d", spec->type);
    return isArray(*spec) ? Any(AnyVector()) : Any();
  }
  // A single boolean reads as true or false, whereas the elements of a boolean array read as
  // numbers.
  if (!isArray(*spec)) return spec->type == OV_FIELD_BOOL ? Any(*field != 0) : form->load(field);

  AnyVector elements;
  for (int i = 0; i < spec->count; ++i) elements.append(form->load(field + i * form->size));
  return elements;
}

Any OvSettingsMapper::getFieldByName(const void* s, const char* name) const {
  const ParamSpec* spec = _find(name, "get");
  return spec ? getField(s, spec) : Any();
}

// The struct must be the one that the table describes, as the offset is applied unchecked.
int OvSettingsMapper::setFieldByName(void* s, const char* name, const Any& value) const {
  const ParamSpec* spec = _find(name, "set");
  if (!spec) return OV_ERR_FAILED;
  char* field = static_cast<char*>(s) + spec->offset;
  return isArray(*spec) ? setArray(field, *spec, value) : setSingle(field, *spec, value);
}

int OvSettingsMapper::structToDict(const void* s, AnyDict& dict) const {
  for (const auto& [name, spec] : _fields) dict.set(name, getField(s, spec));
  return OV_OK;
}

// Each field stands alone: an unknown name or an unsuitable value is logged and skipped, the other
// fields are still written, and the result is OV_OK either way.
int OvSettingsMapper::dictToStruct(const AnyDict& dict, void* s) const {
  for (const auto& [name, value] : dict) setFieldByName(s, name.c_str(), value);
  return OV_OK;
}

void OvSettingsMapper::getNames(AnyVector& names) const {
  names.clear();
  for (const auto& field : _fields) names.append(field.first);
}

// The verb only words the log message. A null name fails without one.
const ParamSpec* OvSettingsMapper::_find(const char* name, const char* verb) const {
  if (!name) return nullptr;
  if (const auto found = _fields.find(name); found != _fields.end()) return found->second;
  ov_dbg()->error("[SettingsMapper] Can not %s, unknown field (%s)", verb, name);
  return nullptr;
}

int ovquorvelConfigIOExt(AnyVector* store, const char* op, const char* key, const char* type, void* data, int size) {
  const bool load = std::strcmp(op, "load") == 0;
  // An operation other than these two is ignored and counts as success.
  if (!load && std::strcmp(op, "save") != 0) return OV_OK;
  const auto* kind = std::ranges::find_if(kTypeWords, [type](const auto& entry) { return entry.word == type; });
  if (kind == std::end(kTypeWords)) return OV_ERR_FAILED;

  const bool isText = kind->type == OV_FIELD_TEXT;
  // For text, data points to a char pointer, which is followed to the buffer; for numbers, it
  // points to the variable itself.
  char* variable = isText ? *static_cast<char**>(data) : static_cast<char*>(data);
  if (!variable) return OV_ERR_FAILED;
  if (load) {
    return storeSingle(variable, kind->type, size, store->at(valuePosition(*store, key))) ? OV_OK : OV_ERR_FAILED;
  }
  saveValue(*store, key, isText ? Any(variable) : findNumberForm(kind->type)->load(variable));
  return OV_OK;
}
