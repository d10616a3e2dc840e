/*
 * Presents filters that the record keeps in two places, under their own keys and in the
 * "customFilters" vector, as one numbered sequence. list() builds that sequence, and indexOf and
 * filterAt both count in it, so a position from one fits the other as long as no filter is added
 * or removed in between. names() walks the record itself, but in the same order. The filters
 * handed out are the stored ones, so an edit through such a pointer changes the record at once.
 */
#include "core/transcode/filters_state.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/base/exception.h"

namespace {

constexpr std::string_view kCustomFilters = "customFilters";
constexpr std::string_view kStandardFilters[] = {"deinterlace", "cropper", "flipper", "rotate"};

bool isActive(const AnyDict& filter) { return filter.getInt32("_on") != 0; }

// The record lends its filters for editing even through its const members.
AnyDict* lend(const Any& filter) { return const_cast<AnyDict*>(&filter.asDict()); }

}  // namespace

bool FiltersState::isStandardFilterName(const char* name) {
  return name && std::ranges::count(kStandardFilters, name) > 0;
}

TRefList<AnyDict> FiltersState::list() const {
  TRefList<AnyDict> filters;
  for (const auto& [key, value] : *this) {
    if (key != kCustomFilters && value.isDict()) filters.append(lend(value));
  }
  for (const Any& filter : getVector(kCustomFilters)) filters.append(lend(filter));
  return filters;
}

TRefList<AnyDict> FiltersState::getActive() const {
  TRefList<AnyDict> active;
  for (AnyDict* filter : list()) {
    if (isActive(*filter)) active.append(filter);
  }
  return active;
}

AnyVector FiltersState::names(bool onlyActive) const {
  const auto wanted = [&](const Any& filter) { return !onlyActive || filter.asDict()["_on"].isTrue(); };
  AnyVector names;
  for (const auto& [key, value] : *this) {
    if (key != kCustomFilters && value.isDict() && wanted(value)) names.append(key);
  }
  for (const Any& filter : getVector(kCustomFilters)) {
    if (wanted(filter)) names.append(filter.asDict()["name"]);
  }
  return names;
}

// The "customFilters" entry is not a filter itself, so it is taken off and its elements are
// counted instead: two standard and three custom filters give 3 - 1 + 3 = 5.
int FiltersState::count() const { return size() - isSet(kCustomFilters) + getVector(kCustomFilters).size(); }

void FiltersState::setFilter(const char* name, const AnyDict& state) {
  if (!isStandardFilterName(name)) {
    // Only custom filters need the search; a standard one has a single place, which appendFilter
    // overwrites.
    for (Any& filter : ensureVector(kCustomFilters)) {
      if (filter.asDict()["name"] == name) return filter.set(state);
    }
  }
  appendFilter(name, state);
}

void FiltersState::appendFilter(const char* name, const AnyDict& state) {
  if (isStandardFilterName(name)) {
    set(name, state);
  } else {
    ensureVector(kCustomFilters).append(state);
  }
}

void FiltersState::removeInactive() {
  // Both loops run backwards, so a removal does not shift the positions still to be visited.
  for (int i = size() - 1; i >= 0; --i) {
    const std::string key = getKey(i);
    if (key != kCustomFilters && !isActive(getVal(i).asDict())) remove(key);
  }
  AnyVector& custom = get(kCustomFilters).asVector();
  for (int i = custom.size() - 1; i >= 0; --i) {
    if (!isActive(custom[i].asDict())) custom.remove(i);
  }
}

int FiltersState::indexOf(const char* name, int after) const {
  const TRefList<AnyDict> filters = list();
  OV_ASSERT(after >= -1 && after < filters.size());
  for (int i = after + 1; i < filters.size(); ++i) {
    if (filters[i]->get("name") == name) return i;
  }
  return -1;
}

AnyDict* FiltersState::findFilter(const char* name, const AnyDict* after) const {
  bool searching = !after;
  if (const Any& standard = get(name); standard.isDict()) {
    if (searching) return lend(standard);
    searching = lend(standard) == after;
  }
  for (const Any& filter : getVector(kCustomFilters)) {
    if (searching && filter.asDict()["name"] == name) return lend(filter);
    // This test comes after the return above, so `after` itself is never the result, only a filter
    // behind it.
    searching = searching || lend(filter) == after;
  }
  return nullptr;
}

AnyDict& FiltersState::filterAt(int index) const {
  const TRefList<AnyDict> filters = list();
  OV_ASSERT(index >= 0 && index < filters.size());
  return *filters[index];
}
