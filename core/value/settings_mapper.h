#pragma once

// For hosts and plug-ins that keep their settings in plain structures.

#include <cstdint>
#include <map>
#include <string_view>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

// The types of fields.

inline constexpr int OV_FIELD_INT8 = 0;
inline constexpr int OV_FIELD_INT16 = 1;
inline constexpr int OV_FIELD_INT32 = 2;
inline constexpr int OV_FIELD_INT64 = 3;
inline constexpr int OV_FIELD_DOUBLE = 4;
inline constexpr int OV_FIELD_TEXT = 5;  ///< A zero-terminated char array; there are no arrays of these.
inline constexpr int OV_FIELD_BOOL = 6;  ///< One byte.
inline constexpr int OV_FIELD_FLOAT = 7;

/// One field of a structure. A table of them ends with an entry whose name is null.
struct ParamSpec {
  const char* name = nullptr;
  int32_t type = OV_FIELD_INT32;
  int32_t offset = 0;  ///< In bytes from the start of the structure.
  int32_t count = 0;   ///< From 2 up the field is an array, which travels as a Vector.
  int32_t size = 0;    ///< The bytes of a text field, terminator included. Without it the text cannot be set.
};

static_assert(sizeof(ParamSpec) == 24);

/// Copies the fields of a structure to and from values. What goes wrong is described in the debug log.
class OV_API OvSettingsMapper {
 public:
  /// The table is not copied and must outlive the mapper. Of a repeated name the later entry counts.
  explicit OvSettingsMapper(const ParamSpec* table);

  Any getField(const void* s, const ParamSpec* spec) const;
  /// Invalid for a name that is not in the table.
  Any getFieldByName(const void* s, const char* name) const;
  /// Numbers are converted between their kinds, a text is cut to fit, and a list sets as many elements as both have.
  /// Returns OV_ERR_FAILED, leaving the field as it was, for an unknown name or a value of another kind.
  int setFieldByName(void* s, const char* name, const Any& value) const;

  /// Sets an entry for every field and keeps the others. Always OV_OK.
  int structToDict(const void* s, AnyDict& dict) const;
  /// Skips what `setFieldByName` refuses. Always OV_OK.
  int dictToStruct(const AnyDict& dict, void* s) const;
  /// Replaces `names` by the names of the fields, sorted.
  void getNames(AnyVector& names) const;

 private:
  const ParamSpec* _find(const char* name, const char* verb) const;

  std::map<std::string_view, const ParamSpec*> _fields;
};

/// Moves one variable to ("save") or from ("load") a list in which keys and values alternate; any other `op` does
/// nothing. `type` is "byte", "short", "int", "dbl" or "string". For "string", `data` points to a `char*` variable, and
/// `size` is the bytes of the buffer behind it, to which a loaded text is cut.
/// Returns OV_ERR_FAILED for another type, and when "load" finds no such key or a value of another kind.
OV_API int ovquorvelConfigIOExt(AnyVector* store, const char* op, const char* key, const char* type, void* data,
                                int size);
