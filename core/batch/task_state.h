#pragma once

#include "core/base/export.h"
#include "core/base/stream_type.h"
#include "core/batch/encode_pipe_state.h"
#include "core/codec/avs_triplet.h"
#include "core/transcode/process_params.h"
#include "core/value/any_dict.h"
#include "core/value/geometry.h"
#include "core/value/ptr_list.h"
#include "core/value/record.h"

/// A saved task, as OvTask::store writes it and batch lists keep it on disk.
///
/// It has one input slot for each output stream, in the order of the encode pipe. A slot holds one source for each
/// segment, and the segments are played one after the other. A slot is addressed by its index, or by a Pair of stream
/// type and number within that type.
///
/// References lead into the record; whatever is missing reads as the shared empty container or an invalid value. An
/// edit that fails changes nothing. The number of segments and their flags are stored on first use through a task
/// that may be written; const calls only read. The encoder's state, the files and the sources become their records as
/// they are stored in the task, however they are stored.
class OV_API OvTaskState : public OvRecord<OvTaskState, AnyDict> {
 public:
  /// The input stream of one slot in one segment: {"file", "stream", "process"}.
  class Source : public OvRecord<Source, AnyDict> {
   public:
    Source() = default;
    const Any& filename() const { return get("file"); }
    int type() const { return get("stream").asPair().first; }
    int number() const { return get("stream").asPair().second; }
    const ProcessParams& processParams() const;
    /// Free for the host.
    const AnyDict& info() const { return getDict("info"); }

   protected:
    friend OvRecord;

    Source(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
    /// "process" is a ProcessParams.
    static void _adoptPlace(std::string_view key, Any& value);
  };

  /// An input file with the stored state of its decoder: {"filename", "decoder"}.
  class File : public OvRecord<File, AnyDict> {
   public:
    File() = default;
    const Any& filename() const { return get("filename"); }
    const AnyDict& decoder() const { return getDict("decoder"); }

   protected:
    File(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
  };

  /// The sources of one segment, one for each slot; valid while the record is not changed.
  class Segment : public TRefList<Source> {};

  OvTaskState() = default;
  OvTaskState(const AnyDict& dict);

  // The output.

  const OvEncodePipeState& encoder() const;
  const AnyVector& streams_out() const { return encoder().streams(); }
  /// Counts the output streams whose type has a bit in `typeMask`; 0 counts all.
  int nrStreams(int typeMask = OV_STREAM_ALL) const;
  /// All output streams; `counts`, unless null, receives the number of each type.
  int nrStreams(OvAVS3plet<int>* counts) const;
  const Any& outputFilename() const { return get("filename"); }
  void setOutputFilename(const Any& name) { set("filename", name); }
  const Any& postprocessCommand() const { return get("postProcess"); }
  void setPostprocessCommand(const Any& command) { set("postProcess", command); }
  bool isEnabled() const { return getInt32("enabled", 1) != 0; }
  void setEnabled(bool enabled) { set("enabled", enabled); }

  // The input files.

  const AnyVector& inputFiles() const { return getVector("files"); }
  AnyVector inputFilenames() const;
  /// The index of the first file of that name, or -1. A file whose name is not text is a broken precondition.
  int fileByFilename(const Any& name) const;
  /// The index of the source's file, or -1.
  int fileForSource(const Source& source) const { return inputFilenames().indexOf(source.filename()); }
  /// The streams of that file, as Pairs, that segment 0 uses.
  AnyVector streamsForFile(const Any& file) const;

  // The slots.

  const AnyVector& streams_in() const { return getVector("streams"); }
  const AnyDict& stream_in(int slot) const { return streams_in()[slot].asDict(); }
  const AnyDict& stream_in(const Pair& slot) const;
  const AnyVector& sources(int slot) const { return stream_in(slot).getVector("sources"); }
  const AnyVector& sources(const Pair& slot) const { return stream_in(slot).getVector("sources"); }
  int nrSources(int slot) const { return sources(slot).size(); }
  const Source& source(int slot, int segment) const;
  const Source& source(const Pair& slot, int segment) const;
  const ProcessParams& processParams(int slot, int segment) const { return source(slot, segment).processParams(); }
  const ProcessParams& processParams(const Pair& slot, int segment) const {
    return source(slot, segment).processParams();
  }
  /// The slots that have a source; `counts`, unless null, receives the number of each type.
  int nrValidStreams(OvAVS3plet<int>* counts = nullptr) const;
  /// Removes the slots without a source, each with its output stream.
  void removeSlots();

  /// Replaces the encoder's state by one with as many streams, and the output's name if `filename` is text.
  void updateOutput(const AnyDict& encoder, const Any& filename);
  /// Takes the output of `other` and, unless `segment` is -1, its segment 0 in place of that segment.
  int update(const OvTaskState& other, int segment);
  using AnyDict::update;

  // The segments. Where no result is named for it, an index out of range is a broken precondition.

  /// The number of sources that the slots with any have in common; -1 when they disagree. It is counted once, and again
  /// only by `addSegment` and `removeSegment`; the const form counts without keeping the count where none is kept.
  int nrSegments() const;
  int nrSegments();
  /// `indexes`, unless null, receives the index of each source's file. OV_ERR_INVALID_ARG when there is no such
  /// segment.
  int getSegment(int segment, Segment* out, AnyVector* indexes = nullptr) const;
  /// Appends the files that the segment uses.
  int getFilesForSegment(int segment, TRefList<File>* out) const;

  /// One Int32 for each segment, 0 when it is disabled. To create them the record must have a segment. The const form
  /// creates none: before there are flags it gives the shared empty list, in which every segment counts as enabled.
  AnyVector& segments() const;
  AnyVector& segments();
  /// True also for an index without a flag. The const form creates no flags.
  bool isSegmentEnabled(int segment) const { return segments()[segment] != 0; }
  bool isSegmentEnabled(int segment) { return segments()[segment] != 0; }
  /// Ignores an index without a flag.
  void setSegmentEnabled(int segment, bool enabled);

  /// Inserts one source for each slot before `pos`, or last for -1, and those of `files` whose names are new. The
  /// segment is enabled if the task is. OV_ERR_INVALID_ARG for any other position, and when the slots would be left
  /// with unequal numbers of sources.
  int addSegment(const AnyVector& sources, const AnyVector& files, int pos = -1);
  /// Replaces the segment's sources. `files` may be empty only if they name the same streams as before.
  int updateSegment(const AnyVector& sources, const AnyVector& files, int segment);
  /// OV_ERR_FAILED for a record without slots.
  int swapSegments(int a, int b);
  /// Also removes the files that no segment uses any more.
  void removeSegment(int segment);

 protected:
  friend OvRecord;

  OvTaskState(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
  /// "encoder", each of "files" and each source of "streams" are their records.
  static void _adoptPlace(std::string_view key, Any& value);

 private:
  int _countSegments() const;
  /// `nrSegments`, without storing it.
  int _knownSegments() const;
  int _checkSegmentCounts();
  void _initEnabledState();
  AnyVector& _flagsFor(int count);
  AnyVector& _editableSources(int slot);
  void _addFiles(const AnyVector& files);
};
