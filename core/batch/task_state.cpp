// Reading a saved task, and editing its output; task_state_segments.cpp edits its segments.

#include "core/batch/task_state.h"

#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/batch/detail/typed_entries.h"
#include "core/value/record.h"

namespace {

// Reads a saved task through typed records and replaces its output settings. The `_adoptPlace`
// hooks turn the nested entries into records when they are stored, and the accessors rely on this
// when they call `asRecord`. Output streams and input slots are two lists matched by index, so the
// edits here remove the same indexes from both or insist on an equal number of streams. The stream
// counts share one loop that runs over either list.
int typeOf(const Any& entry) { return entry.asDict().getInt32("type"); }

// The predicate gets an index and not the entry, so that `nrValidStreams` can look up the sources
// of the same slot. `counts` is reset first, so a type that does not occur reads 0.
template <class Predicate>
int countByType(const AnyVector& entries, OvAVS3plet<int>* counts, Predicate counted) {
  if (counts) *counts = {};
  int total = 0;
  for (int i = 0; i < entries.size(); ++i) {
    if (!counted(i)) continue;
    if (counts) ++(*counts)[typeOf(entries[i])];
    ++total;
  }
  return total;
}

/// An input slot, {"sources"}, whose sources are records.
class Slot : public OvRecord<Slot, AnyDict> {
 protected:
  friend OvRecord;

  Slot(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
  static void _adoptPlace(std::string_view key, Any& value) {
    if (key == "sources") placeRecord<RecordList<OvTaskState::Source>>(value);
  }
};

}  // namespace

void OvTaskState::_adoptPlace(std::string_view key, Any& value) {
  if (key == "encoder") placeRecord<OvEncodePipeState>(value);
  if (key == "files") placeRecord<RecordList<File>>(value);
  // Each slot then places its own "sources" as records, which is how a source deep inside the list
  // becomes a `Source`.
  if (key == "streams") placeRecord<RecordList<Slot>>(value);
}

void OvTaskState::Source::_adoptPlace(std::string_view key, Any& value) {
  if (key == "process") placeRecord<ProcessParams>(value);
}

OvTaskState::OvTaskState(const AnyDict& dict) : OvRecord(dict) {}

const ProcessParams& OvTaskState::Source::processParams() const { return asRecord<ProcessParams>(get("process")); }

const OvEncodePipeState& OvTaskState::encoder() const { return asRecord<OvEncodePipeState>(get("encoder")); }

int OvTaskState::nrStreams(int typeMask) const {
  const bool all = typeMask == 0 || typeMask == OV_STREAM_ALL;
  return countByType(streams_out(), nullptr, [&](int i) { return all || (typeOf(streams_out()[i]) & typeMask); });
}

int OvTaskState::nrStreams(OvAVS3plet<int>* counts) const {
  return countByType(streams_out(), counts, [](int) { return true; });
}

int OvTaskState::nrValidStreams(OvAVS3plet<int>* counts) const {
  return countByType(streams_in(), counts, [&](int slot) { return nrSources(slot) > 0; });
}

AnyVector OvTaskState::inputFilenames() const {
  AnyVector names;
  for (const Any& file : inputFiles()) names.append(asRecord<File>(file).filename());
  return names;
}

int OvTaskState::fileByFilename(const Any& name) const {
  for (int i = 0; i < inputFiles().size(); ++i) {
    const Any& listed = asRecord<File>(inputFiles()[i]).filename();
    // Only the files up to the match are checked: if the second of three has the name, the third
    // is not looked at.
    OV_ASSERT(listed.isText());
    if (listed == name) return i;
  }
  return -1;
}

AnyVector OvTaskState::streamsForFile(const Any& file) const {
  AnyVector streams;
  for (int slot = 0; slot < streams_out().size(); ++slot) {
    const Source& first = source(slot, 0);
    // A slot without sources yields an empty source here, which is skipped before its name is
    // compared.
    if (!first.empty() && first.filename() == file) streams.append(Pair(first.type(), first.number()));
  }
  return streams;
}

const AnyDict& OvTaskState::stream_in(const Pair& slot) const { return entryOfStream(streams_in(), slot).asDict(); }

const OvTaskState::Source& OvTaskState::source(int slot, int segment) const {
  return asRecord<Source>(sources(slot)[segment]);
}

const OvTaskState::Source& OvTaskState::source(const Pair& slot, int segment) const {
  return asRecord<Source>(sources(slot)[segment]);
}

void OvTaskState::removeSlots() {
  // The indexes are gathered first because a removal inside the loop would shift the slots behind
  // it. With slots 1 and 3 of four unfed, both lists get [1, 3] and keep their old entries 0 and
  // 2.
  AnyVector unfed;
  for (int slot = 0; slot < streams_out().size(); ++slot) {
    if (nrSources(slot) == 0) unfed.append(slot);
  }
  get("encoder").asDict()["streams"].asVector().removeMany(unfed);
  get("streams").asVector().removeMany(unfed);
}

void OvTaskState::updateOutput(const AnyDict& encoder, const Any& filename) {
  // Checked before the first write, so a mismatch leaves the name and the encoder as they were.
  OV_ASSERT(encoder.getVector("streams").size() == streams_out().size());
  // The name may be an entry of the state that is replaced.
  if (filename.isText()) setOutputFilename(filename);
  set("encoder", encoder);
}

int OvTaskState::update(const OvTaskState& other, int segment) {
  OV_ASSERT(other.streams_out().size() == streams_out().size());
  // The segment goes first: it is the only step that can still fail.
  if (segment != -1) {
    Segment first;
    // The status may be ignored: without a segment 0 `first` stays empty, and the size check fails
    // for a task that has output streams.
    other.getSegment(0, &first);
    OV_ASSERT(first.size() == streams_out().size(), "[OvTaskState::update] Invalid number of input streams");
    AnyVector newSources;
    for (const Source* source : first) newSources.append(*source);
    if (const int status = updateSegment(newSources, other.inputFiles(), segment)) return status;
  }
  updateOutput(other.encoder(), other.outputFilename());
  for (const char* key : {"presetName", "muxerName"}) {
    // A key that `other` lacks keeps its present value here.
    if (other.contains(key)) set(key, other[key]);
  }
  return OV_OK;
}
