// The segments of a saved task. Each edit checks everything before it changes anything.

#include <algorithm>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/batch/task_state.h"
#include "core/value/record.h"

namespace {

using Source = OvTaskState::Source;
using File = OvTaskState::File;

// Keeps parallel lists in step: a source per segment in each slot that is fed, and an enabled flag
// per segment, with the number of segments stored beside them. Readers take the stored number if
// there is one and otherwise count the slots. Adding or removing a segment changes the flags, then
// every fed slot at the same index, and ends with a recount. Files are shared between segments and
// matched by name, so they are added only when new and dropped only when no remaining source names
// them.
constexpr char kCountKey[] = "#nsegs";
constexpr char kFlagsKey[] = "segments";
constexpr int kEnabled = 1;
// As a count, -1 makes `isIndex` false for every index, so a record with unequal slots has no
// segment that can be read, updated or removed.
constexpr int kUnequalCounts = -1;

bool isIndex(int index, int count) { return index >= 0 && index < count; }

// A copy of the caller's sources as records, so that they are read as such without writing to the caller's list.
RecordList<OvTaskState::Source> sourceRecords(const AnyVector& sources) {
  return RecordList<OvTaskState::Source>(sources);
}

}  // namespace

int OvTaskState::_countSegments() const {
  int count = 0;
  for (int slot = 0; slot < streams_in().size(); ++slot) {
    // Slots without sources do not take part: sizes 2, 0, 2 give 2, sizes 2, 0, 3 give -1, and no
    // sources at all give 0.
    if (nrSources(slot) == 0) continue;
    if (count != 0 && count != nrSources(slot)) return kUnequalCounts;
    count = nrSources(slot);
  }
  return count;
}

int OvTaskState::_knownSegments() const {
  return contains(kCountKey) ? getInt32(kCountKey, kUnequalCounts) : _countSegments();
}

int OvTaskState::nrSegments() const { return _knownSegments(); }

int OvTaskState::_checkSegmentCounts() { return set(kCountKey, _countSegments()).asInt32(); }

// A null record is counted but not written to, so asking for its segments does not fill it.
int OvTaskState::nrSegments() { return contains(kCountKey) || isNull() ? _knownSegments() : _checkSegmentCounts(); }

int OvTaskState::getSegment(int segment, Segment* out, AnyVector* indexes) const {
  if (!isIndex(segment, nrSegments())) return OV_ERR_INVALID_ARG;
  OV_ASSERT(out);
  // An invalid index has returned by now, so `out` and `indexes` then keep what they held.
  out->clear();
  if (indexes) indexes->clear();
  for (int slot = 0; slot < streams_in().size(); ++slot) {
    // A slot without sources still adds an entry, an empty source, so that positions in `out`
    // remain slot numbers.
    const Source& input = source(slot, segment);
    out->append(const_cast<Source*>(&input));
    if (indexes) indexes->append(fileByFilename(input.filename()));
  }
  return OV_OK;
}

int OvTaskState::getFilesForSegment(int segment, TRefList<File>* out) const {
  Segment inputs;
  OV_ASSERT(getSegment(segment, &inputs) == OV_OK && out);
  // Running over the files and not the inputs appends a file once, even if both video and audio
  // come from it. `out` is not cleared first.
  for (const Any& entry : inputFiles()) {
    const File& file = asRecord<File>(entry);
    const auto usesFile = [&](const Source* input) { return !input->empty() && input->filename() == file.filename(); };
    if (std::ranges::any_of(inputs, usesFile)) out->append(const_cast<File*>(&file));
  }
  return OV_OK;
}

void OvTaskState::_initEnabledState() {
  // A stored list is taken as it is, even when it is shorter than the number of segments;
  // `_flagsFor` fills it up when an edit needs that.
  if (get(kFlagsKey).isVector()) return;
  OV_ASSERT(_knownSegments() >= 1);
  AnyVector& flags = ensureVector(kFlagsKey);
  while (flags.size() < nrSegments()) flags.append(kEnabled);
}

AnyVector& OvTaskState::segments() const {
  // The stored flags, which the caller may edit as before.
  if (get(kFlagsKey).isVector()) return const_cast<AnyVector&>(get(kFlagsKey).asVector());
  OV_ASSERT(_knownSegments() >= 1);
  // No flag yet: every segment is enabled, and reading makes none.
  return AnyVector::null();
}

AnyVector& OvTaskState::segments() {
  _initEnabledState();
  return get(kFlagsKey).asVector();
}

void OvTaskState::setSegmentEnabled(int segment, bool enabled) {
  if (isIndex(segment, segments().size())) segments().set(segment, enabled);
}

// A missing flag counts as enabled, and must exist if it is to move with its segment.
AnyVector& OvTaskState::_flagsFor(int count) {
  // For a count of 3, stored flags [0] become [0, 1, 1]. Without this an insert at the end could
  // lie beyond the list.
  AnyVector& flags = segments();
  while (flags.size() < count) flags.append(kEnabled);
  return flags;
}

AnyVector& OvTaskState::_editableSources(int slot) {
  return get("streams").asVector()[slot].asDict().ensureVector("sources");
}

void OvTaskState::_addFiles(const AnyVector& files) {
  // The caller's list is only read, as plain dictionaries; what is added becomes a record.
  for (const Any& file : files) {
    // The names are read again for each file, so a name that occurs twice in `files` is added
    // once.
    if (!inputFilenames().contains(file.asDict()["filename"])) ensureVector("files").append(file);
  }
}

int OvTaskState::addSegment(const AnyVector& sources, const AnyVector& files, int pos) {
  const int slots = streams_in().size();
  OV_ASSERT(slots > 0);
  if (sources.size() != slots) {
    ov_dbg()->error("[TaskState] addSegment: Invalid number of streams in segment (%d), should be %d", sources.size(),
                    slots);
    OV_FAIL();
  }
  // `segments()` demands the same when `_flagsFor` calls it below; testing it here makes the
  // failure come before any change.
  OV_ASSERT(get(kFlagsKey).isVector() || _knownSegments() >= 1);
  const auto added = sourceRecords(sources);  // It may also be a list of this record.
  for (int slot = 0; slot < slots; ++slot) {
    const int type = asRecord<Source>(added[slot]).type();
    const int wanted = stream_in(slot).getInt32("type", -1);
    if (type == wanted) continue;
    ov_dbg()->error("[TaskState] addSegment: Invalid stream type %d for stream %d, should be %d", type, slot, wanted);
    OV_FAIL();
  }
  // Stricter than `_countSegments`, since slots without sources count too: sizes 2 and 0 are
  // refused, because one more source each would leave 3 and 1.
  const int count = nrSources(0);
  for (int slot = 1; slot < slots; ++slot) {
    if (nrSources(slot) != count) return OV_ERR_INVALID_ARG;
  }
  if (pos < -1 || pos > count) return OV_ERR_INVALID_ARG;

  const int index = pos == -1 ? count : pos;
  // Must run before the sources are inserted, because flags that are created now are counted from
  // them. With two segments, no flags and position 1, [1, 1] becomes [1, x, 1], where x is the
  // state of the task.
  _flagsFor(count).insert(isEnabled(), index);
  for (int slot = 0; slot < slots; ++slot) _editableSources(slot).insert(added[slot], index);
  _checkSegmentCounts();
  _addFiles(files);
  return OV_OK;
}

int OvTaskState::updateSegment(const AnyVector& sources, const AnyVector& files, int segment) {
  OV_ASSERT(isIndex(segment, _knownSegments()), "[OvTaskState] updateSegment: invalid segment index.");
  bool changed = false;
  const auto given = sourceRecords(sources);
  for (int slot = 0; slot < streams_in().size(); ++slot) {
    // The check at the top passes over slots without sources. With sizes 2 and 0, segment 1 is
    // valid there and stops here at slot 1.
    OV_ASSERT(segment < nrSources(slot));
    const Source& old = source(slot, segment);
    const Source& fresh = asRecord<Source>(given[slot]);
    if (fresh.type() != old.type()) {
      ov_dbg()->error("[TaskState] updateSegment(%d): Invalid stream type %d for stream %d, should be %d", segment,
                      fresh.type(), slot, old.type());
      OV_FAIL();
    }
    // Other process parameters alone are no change of streams, so they can be updated with an
    // empty `files`.
    changed = changed || fresh.filename() != old.filename() || fresh.number() != old.number();
  }
  if (changed && files.empty()) {
    ov_dbg()->error("[TaskState] updateSegment: new segment has different src streams, but no file specs are given!");
    OV_FAIL();
  }

  for (int slot = 0; slot < streams_in().size(); ++slot) _editableSources(slot).set(segment, given[slot]);
  if (changed) _addFiles(files);
  return OV_OK;
}

int OvTaskState::swapSegments(int a, int b) {
  if (streams_in().empty()) return OV_ERR_FAILED;
  OV_ASSERT(a >= 0 && b >= 0);
  for (int slot = 0; slot < streams_in().size(); ++slot) {
    OV_ASSERT(nrSources(slot) == 0 || std::max(a, b) < nrSources(slot));
  }
  const auto swapIn = [&](AnyVector& list) {
    if (a != b && std::max(a, b) < list.size()) std::swap(list[a], list[b]);
  };
  // The flags are filled up before the swap: with three segments and flags [0], swapping 0 and 2
  // goes through [0, 1, 1] to [1, 1, 0].
  swapIn(_flagsFor(_countSegments()));
  for (int slot = 0; slot < streams_in().size(); ++slot) {
    if (nrSources(slot) > 0) swapIn(_editableSources(slot));
  }
  return OV_OK;
}

void OvTaskState::removeSegment(int segment) {
  OV_ASSERT(isIndex(segment, _knownSegments()));
  // The names that the remaining segments need. They are collected before the first change, so a
  // source without a text name stops the removal while the record is still whole.
  AnyVector used;
  for (int slot = 0; slot < streams_in().size(); ++slot) {
    for (int other = 0; other < nrSources(slot); ++other) {
      if (other != segment) OV_ASSERT(used.append(source(slot, other).filename()).isText());
    }
  }

  // Flags that do not exist yet are created here, while the sources still include this segment, so
  // that there is one to remove for it.
  segments().remove(segment);
  for (int slot = 0; slot < streams_in().size(); ++slot) {
    if (nrSources(slot) > 0) _editableSources(slot).remove(segment);
  }
  AnyVector& files = get("files").asVector();
  // Runs backwards, as removing an entry moves only those behind it, which are already done.
  for (int i = files.size() - 1; i >= 0; --i) {
    if (!used.contains(asRecord<File>(files[i]).filename())) files.remove(i);
  }
  // Removing the only segment stores 0 and leaves an empty flag list, which still meets the
  // precondition of `addSegment`.
  _checkSegmentCounts();
}
