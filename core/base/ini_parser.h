#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

/// Reads an INI file: "[section]" lines, "key = value" or "key: value" lines, and comments that begin with '#' or '!'.
///
/// Names are case-sensitive. Of sections with the same name, lookups see the first.
class OV_API OvIniParser {
 public:
  /// Replaces the content by that of a file. A faulty line is skipped and described in `errors`.
  /// Returns OV_ERR_FILE_READ or OV_ERR_SYNTAX; a line of one or two characters is listed but is no failure.
  int load(const Any& path, AnyVector* errors = nullptr);

  int nrSections() const { return _names.size(); }
  /// The names, in file order.
  const AnyVector& sections() const { return _names; }
  /// Asserts that `i` is in range.
  const char* section(int i) const;
  /// Replaces `items` by the section's pairs; of a repeated key the last value stays.
  /// Returns OV_ERR_FAILED when there is no such section.
  int getSectionItems(const char* section, AnyDict* items) const;

  /// The first value of that key, as a String, or the shared invalid value.
  const Any& getValue(const char* section, const char* key) const;

  // The default stands for a missing key only: a value that does not begin with a number raises an assertion.

  int getInt32Value(const char* section, const char* key, int defaultValue) const;
  long long getInt64Value(const char* section, const char* key, long long defaultValue) const;
  /// The number is read in single precision.
  double getFloatValue(const char* section, const char* key, double defaultValue) const;

 private:
  using FirstIndex = std::unordered_map<std::string, int>;

  /// The index of the first section of that name, or -1.
  int _sectionIndex(const char* section) const;
  const Any& _pairsOf(const char* section) const;

  AnyVector _names;
  AnyVector _pairs;  // For each section, a list of [key, value].
  // Lookups by name take about constant time: the first section of each name, and in each section the first pair of
  // each key.
  FirstIndex _firstSection;
  std::vector<FirstIndex> _firstPair;
};
