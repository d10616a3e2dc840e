#pragma once

#include "core/base/export.h"
#include "core/value/any_dict.h"
#include "core/value/ptr_list.h"
#include "core/value/record.h"

/// The filters of one stream, as their stored states. A standard filter lies under its own name; all others are listed,
/// in order, under "customFilters". A filter is active when its "_on" is set.
///
/// Pointers and references lead into the record and stay valid until their filter is removed.
class OV_API FiltersState : public OvRecord<FiltersState, AnyDict> {
 public:
  FiltersState() = default;
  explicit FiltersState(const AnyDict& dict) : OvRecord(dict) {}

  /// "deinterlace", "cropper", "flipper" and "rotate".
  static bool isStandardFilterName(const char* name);

  /// The standard filters in key order, then the custom ones. Indices count in this list.
  TRefList<AnyDict> list() const;
  /// The same for the active filters.
  TRefList<AnyDict> getActive() const;
  /// The names, in the order of `list`.
  AnyVector names(bool onlyActive = false) const;
  int count() const;
  int activeCount() const { return getActive().size(); }

  /// Replaces the first filter of that name, or adds one.
  void setFilter(const char* name, const AnyDict& state);
  /// As setFilter, but a custom filter is always added.
  void appendFilter(const char* name, const AnyDict& state);
  void removeInactive();

  /// The first filter of that name behind position `after`, or -1. `after` is -1 or a valid index, else an assertion.
  int indexOf(const char* name, int after = -1) const;
  /// The first filter of that name, or the next behind `after`; null when there is none.
  AnyDict* findFilter(const char* name, const AnyDict* after = nullptr) const;
  /// An index out of range raises an assertion.
  AnyDict& filterAt(int index) const;
  void setFilterAt(int index, const AnyDict& state) { filterAt(index) = state; }

 protected:
  FiltersState(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
};
