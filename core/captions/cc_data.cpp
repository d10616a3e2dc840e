/*
 * Keeps caption pairs as separate heap objects behind a list of pointers, and edits, searches,
 * stores and dumps them. Whatever adds pairs goes through `append`, which makes the copy that the
 * list then owns, and the removing methods and `clear` delete what they take out. Searches yield
 * ascending indices rather than pairs, which `extend`, `remove` and `select` accept; such indices
 * hold until the list next changes.
 */
#include "core/captions/cc_data.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/format.h"
#include "core/base/status.h"

namespace {

constexpr const char* kStateName = "cc_data";

// Compares bare ticks, so the order means something just while the times share one timescale.
bool earlier(const OvCcBytePair* a, const OvCcBytePair* b) { return a->time.ticks() < b->time.ticks(); }

MediaTime noTime() { return {-1, OV_TIMESCALE}; }

std::string describe(const OvCcBytePair& pair) {
  constexpr const char* kTypeNames[] = {"608-1 ", "608-2 ", "708-d ", "708-s "};
  return kTypeNames[pair.type()] + (pair.valid() ? ovFormat("%x%x ", pair.d1, pair.d2) : "NG ");
}

}  // namespace

OvCcData::OvCcData() = default;

// Delegating first makes the object complete, so its destructor frees the pairs already copied if
// a later copy throws.
OvCcData::OvCcData(const OvCcData& other) : OvCcData() { *this = other; }

OvCcData& OvCcData::operator=(const OvCcData& other) {
  // Without this check, `clear` would delete the pairs that are about to be copied.
  if (this == &other) return *this;
  clear();
  extend(other);
  _process = other._process;
  return *this;
}

OvCcData::~OvCcData() { clear(); }

int OvCcData::append(const OvCcBytePair& pair) {
  // The unique_ptr holds the copy until the list has taken the pointer, so it is freed if the list
  // throws while growing.
  auto copy = std::make_unique<OvCcBytePair>(pair);
  TPtrList::append(copy.get());
  copy.release();
  return OV_OK;
}

int OvCcData::appendFillers(int n, int type, bool valid, const MediaTime& time) {
  OvCcBytePair filler(time, type, 0, 0, valid);
  // A valid CEA-608 pair says nothing by 0x80 in both bytes; invalid and CEA-708 fillers keep
  // zeros.
  if (valid && filler.is608()) filler.d1 = filler.d2 = OV_CC_608_NULL;
  for (int i = 0; i < n; ++i) append(filler);
  return OV_OK;
}

int OvCcData::extend(const OvCcData& other, const AnyVector* indices) {
  // Counted first, as `other` may be this list.
  const int n = indices ? indices->size() : other.count();
  for (int i = 0; i < n; ++i) append(*other.at(indices ? indices->at(i).toInt32() : i));
  return OV_OK;
}

int OvCcData::remove(int index) {
  delete TPtrList::remove(index);
  return OV_OK;
}

int OvCcData::remove(const AnyVector& indices, bool sorted) {
  std::vector<int> doomed;
  for (const Any& index : indices) doomed.push_back(index.toInt32());
  // The step below drops equal neighbours and the removal runs from the back, so both rely on
  // ascending order.
  if (!sorted) std::ranges::sort(doomed);
  // A repeated index would take the pair that moved into its place as well.
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  // From the highest index down, a removal does not move the pairs still to go: for 1 and 3,
  // taking 1 first would shift the pair at 3 to 2.
  std::for_each(doomed.rbegin(), doomed.rend(), [this](int index) { remove(index); });
  return OV_OK;
}

int OvCcData::removeFillers(const MediaTime& time) {
  const bool valid = false;
  // One time serves as both bounds, which selects exact matches. `find` returns ascending indices,
  // so `remove` need not sort them. In an unsorted list, a filler behind a later pair stays.
  return remove(find(&OV_CC_MASK_608, nullptr, nullptr, &time, &time, &valid, true), true);
}

int OvCcData::clear() {
  for (OvCcBytePair* pair : *this) delete pair;
  TPtrList::clear();
  return OV_OK;
}

AnyVector OvCcData::find(const int* types, const int* first, const int* last, const MediaTime* from,
                         const MediaTime* to, const bool* valid, bool stopAfterTo, const int* maxCount) const {
  // In an empty list this is -1 while the first index becomes 0, so the loop does not run.
  const int lastIndex = last ? std::min(*last, count() - 1) : count() - 1;
  const int firstIndex = std::max(std::min(first ? *first : 0, lastIndex), 0);
  AnyVector found;
  // The count is tested before a pair is looked at, so a `maxCount` of 0 finds nothing.
  for (int i = firstIndex; i <= lastIndex && !(maxCount && found.size() == *maxCount); ++i) {
    const OvCcBytePair& pair = *at(i);
    if (from && pair.time.ticks() < from->ticks()) continue;
    if (to && pair.time.ticks() > to->ticks()) {
      if (stopAfterTo) break;
      continue;
    }
    // The mask is shifted by the type: the CEA-708 mask is 12, so type 3 gives 12 >> 3 & 1 = 1 and
    // type 1 gives 0.
    if ((!valid || pair.valid() == *valid) && (!types || (*types >> pair.type() & 1))) found.append(i);
  }
  return found;
}

int OvCcData::select(const AnyVector& indices, TPtrList<OvCcBytePair>& out) const {
  out.clear();
  // These are the list's own pointers, not copies, so they dangle once this list removes the
  // pairs.
  for (const Any& index : indices) out.append(at(index.toInt32()));
  return OV_OK;
}

int OvCcData::setTime(const MediaTime& time, int first, int last) {
  if (last == -1 || last >= count()) last = count() - 1;
  // With five pairs, a `first` of 7 becomes 0 and the whole range up to `last` is set. In an empty
  // list `last` is -1 and the loop does nothing.
  if (first < 0 || first > last) first = 0;
  for (int i = first; i <= last; ++i) at(i)->time = time;
  return OV_OK;
}

int OvCcData::shiftTimes(const MediaTime& offset) {
  for (OvCcBytePair* pair : *this) pair->time = pair->time + offset;
  return OV_OK;
}

MediaTime OvCcData::minTime(bool sorted) const {
  if (empty()) return noTime();
  return (sorted ? front() : *std::min_element(begin(), end(), earlier))->time;
}

MediaTime OvCcData::maxTime(bool sorted) const {
  if (empty()) return noTime();
  return (sorted ? back() : *std::max_element(begin(), end(), earlier))->time;
}

bool OvCcData::isSorted() const { return std::is_sorted(begin(), end(), earlier); }

int OvCcData::store(AnyDict& state) const {
  AnyVector pairs;
  // The empty dictionary is appended first and then filled in place.
  for (const OvCcBytePair* pair : *this) pair->store(pairs.append(AnyDict()));
  state.set("name", kStateName);
  state.set("process", _process);
  state.set("data", std::move(pairs));
  return OV_OK;
}

int OvCcData::restore(const AnyDict& state) {
  // Emptying comes before the checks, so that a rejected state leaves no old pairs behind.
  clear();
  if (state["name"] != kStateName || !state["process"].isInt32() || !state["data"].isVector()) return OV_ERR_FAILED;
  for (const Any& stored : state["data"].asVector()) {
    OvCcBytePair pair;
    if (pair.restore(stored.asDict()) != OV_OK) {
      clear();
      return OV_ERR_FAILED;
    }
    append(pair);
  }
  // Set last, so the flag keeps its former value when a pair is rejected.
  _process = state["process"].isTrue();
  return OV_OK;
}

Any OvCcData::dbgDump(const OvFramerate* rate) const {
  std::string text = ovFormat("process=%d cnt=%d ", _process, count());
  if (empty()) return text;
  const OvFramerate& timecodeRate = rate ? *rate : OvFramerate::f29p();
  // The run of fillers at the end is left out of the listing and given as a number; fillers
  // between other pairs are still listed.
  int shown = count();
  while (shown > 0 && at(shown - 1)->isFiller()) --shown;
  for (int i = 0, groupStart = 0; i < shown; ++i) {
    // Neighbouring pairs with one time form a group under one timecode. A group's count is written
    // when the next group starts, so the last group has none.
    if (i == 0 || at(i)->time != at(groupStart)->time) {
      if (i > 0) text += ovFormat(" cnt=%d ", i - groupStart);
      text += at(i)->time.timecode(timecodeRate).pprint(timecodeRate.df()) + ' ';
      groupStart = i;
    }
    text += describe(*at(i));
  }
  return text + ovFormat("%d fillers", count() - shown);
}
