/*
 * Keeps a mix description as lists of dictionaries and converts it to and from a single state
 * dictionary. Sources, filters and start times name their file, while decoders are held by file
 * index, so the setters that take a name look up the index first and share the checks of the index
 * versions. The file list has to be set before the per-file setters, which refuse an index outside
 * it. Saving and creating a decoder both go through store, and loading goes through restore.
 */
#include "core/packages/audio_mix_setup.h"

#include "core/base/dbg_log.h"
#include "core/base/status.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/value/record.h"
#include "core/xml/metafile.h"

namespace {

// store writes this name and restore demands it, so a changed value makes states stored earlier
// unreadable.
constexpr char kStateName[] = "AudioMixSetup";

/// An entry of the filters, {"file", "stream", "filters"}, whose "filters" is a FiltersState.
class StreamFilters : public OvRecord<StreamFilters, AnyDict> {
 protected:
  friend OvRecord;

  StreamFilters(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
  // Turns the nested "filters" value into a FiltersState as well, the type under which filters()
  // later hands it out.
  static void _adoptPlace(std::string_view key, Any& value) {
    if (key == "filters") placeRecord<FiltersState>(value);
  }
};

/// The index of the first dictionary that holds every entry of `key`, or -1.
int findRecord(const AnyVector& records, const AnyDict& key) {
  for (int i = 0; i < records.size(); ++i) {
    bool matches = true;
    // Only the entries of the key are compared, so a source is found by "src", "stream" and
    // "channel" whatever its "weight" is.
    for (const auto& [name, value] : key) matches = matches && records[i].asDict()[name] == value;
    if (matches) return i;
  }
  return -1;
}

// Setting a value twice for the same key therefore changes one record and never adds a second.
// Callers use the returned reference at once, within the same statement.
AnyDict& ensureRecord(AnyVector& records, const AnyDict& key) {
  const int index = findRecord(records, key);
  return index < 0 ? records.append(key) : records[index].asDict();
}

AnyDict streamKey(const Any& file, int stream) { return AnyDict("file", file, "stream", stream); }

const AnyDict& streamRecord(const AnyVector& records, const Any& file, int stream) {
  // A missing record is not caught here: findRecord's -1 goes on to the list, and filters() relies
  // on finding no dictionary under "filters" in that case.
  return records[findRecord(records, streamKey(file, stream))].asDict();
}

// Also turns down the -1 that indexOf yields for an unknown name, which is how the setters taking
// a name come to report a failure.
bool holds(const AnyVector& list, int index) { return index >= 0 && index < list.size(); }

// Visits sources output channel by output channel. A source that feeds two outputs is visited
// twice, so callers that collect values test for duplicates themselves.
template <class Visitor>
void forEachSource(const AnyVector& outChannels, Visitor visit) {
  for (const Any& channel : outChannels) {
    for (const Any& source : channel.asDict().getVector("source")) visit(source.asDict());
  }
}

}  // namespace

void OvAudioMixDecSetup::_createMuteChannels(int n) {
  _outChannels.clear();
  for (int i = 0; i < n; ++i) _outChannels.append(AnyDict("source", AnyVector()));
}

int OvAudioMixDecSetup::setNrOutChannels(int n) {
  // Zero is accepted and leaves no output channels; 16 is the highest count allowed.
  if (n < 0 || n > OV_MAX_OUT_CHANNELS) return OV_ERR_FAILED;
  _createMuteChannels(n);
  return OV_OK;
}

int OvAudioMixDecSetup::setInFileNames(const AnyVector& files) {
  _files = files;
  _decoders.clear();
  // Resizing after the clear leaves an invalid value for each file, which stands for no chosen
  // decoder.
  _decoders.resize(_files.size());
  // The number of outputs stays, but their sources go, since they name files of the previous list.
  // Filters and start times are not touched.
  _createMuteChannels(nrOutChannels());
  return OV_OK;
}

int OvAudioMixDecSetup::setChannelPosition(int out, const char* pos) {
  if (!_outChannels[out].isDict() || !pos) return OV_ERR_FAILED;
  _outChannels[out].asDict().set("pos", pos);
  return OV_OK;
}

int OvAudioMixDecSetup::setWeight(int out, int file, int stream, int channel, double weight) {
  if (!_outChannels[out].isDict() || !holds(_files, file)) return OV_ERR_FAILED;
  AnyVector& sources = _outChannels[out].asDict().ensureVector("source");
  // Weights of 0.5 and then 0.7 for the same source leave one source with 0.7. A weight of 0 does
  // not remove the source, so its stream still counts as active.
  ensureRecord(sources, AnyDict("src", _files[file], "stream", stream, "channel", channel)).set("weight", weight);
  return OV_OK;
}

int OvAudioMixDecSetup::setWeight(int out, const Any& file, int stream, int channel, double weight) {
  return setWeight(out, _files.indexOf(file), stream, channel, weight);
}

int OvAudioMixDecSetup::setDecoder(int file, const char* name) {
  if (!holds(_files, file) || !name) return OV_ERR_FAILED;
  _decoders.set(file, name);
  return OV_OK;
}

int OvAudioMixDecSetup::setDecoder(const Any& file, const char* name) {
  const int index = _files.indexOf(file);
  return index < 0 ? OV_OK : setDecoder(index, name);
}

int OvAudioMixDecSetup::setFilters(int file, int stream, const FiltersState& filters) {
  if (!holds(_files, file)) return OV_ERR_FAILED;
  FiltersState active = filters;
  // Works on the copy, so the caller's filters keep their inactive entries.
  active.removeInactive();
  // The copy is a record, so that reading it writes nothing.
  ensureRecord(_filters, streamKey(_files[file], stream)).set("filters", active);
  return OV_OK;
}

int OvAudioMixDecSetup::setFilters(const Any& file, int stream, const FiltersState& filters) {
  return setFilters(_files.indexOf(file), stream, filters);
}

const FiltersState* OvAudioMixDecSetup::filters(const Any& file, int stream) const {
  const Any& stored = streamRecord(_filters, file, stream)["filters"];
  return stored.isDict() ? &asRecord<FiltersState>(stored) : nullptr;
}

int OvAudioMixDecSetup::setStart(int file, int stream, const MediaTime& time) {
  if (!holds(_files, file)) return OV_ERR_FAILED;
  ensureRecord(_starts, streamKey(_files[file], stream)).set("start", time);
  return OV_OK;
}

int OvAudioMixDecSetup::setStart(const Any& file, int stream, const MediaTime& time) {
  return setStart(_files.indexOf(file), stream, time);
}

MediaTime OvAudioMixDecSetup::startPoint(const Any& file, int stream) const {
  return streamRecord(_starts, file, stream)["start"].asMediaTime();
}

AnyVector OvAudioMixDecSetup::getFileActiveStreams(const Any& file) const {
  AnyVector streams;
  forEachSource(_outChannels, [&](const AnyDict& source) {
    const int stream = source["stream"].asInt32();
    // The name is compared before the duplicate test, so equal stream numbers of other files do
    // not matter.
    if (source["src"] == file && !streams.contains(stream)) streams.append(stream);
  });
  return streams;
}

void OvAudioMixDecSetup::store(AnyDict& state) const {
  state = AnyDict("name", kStateName, "outChannels", _outChannels);
  for (int i = 0; i < nrInFiles(); ++i) {
    // Decoders are stored under the file name because restore numbers files by their first use in
    // a source. With files a and b of which only b is used, b has index 1 here and 0 after
    // restoring.
    if (decoder(i)) state.ensureVector("decoders").append(AnyDict("file", _files[i], "dec", _decoders[i]));
  }
  if (!_filters.empty()) state.set("filters", _filters);
  if (!_starts.empty()) state.set("startPts", _starts);
}

int OvAudioMixDecSetup::restore(const AnyDict& state) {
  // Tested before anything is assigned, so a refused state leaves the setup as it was.
  if (state["name"] != kStateName || !state["outChannels"].isVector()) return OV_ERR_FAILED;
  AnyVector files;
  forEachSource(state.getVector("outChannels"), [&](const AnyDict& source) {
    // A malformed source of a metafile is read as an empty one.
    if (source["src"].isText() && !files.contains(source["src"])) files.append(source["src"]);
  });
  // Has to come before the channels and decoders are filled in, because it mutes the outputs and
  // clears the decoders.
  setInFileNames(files);
  _outChannels = state.getVector("outChannels");
  for (const Any& entry : state.getVector("decoders")) {
    const Any& name = entry.asDict()["dec"];
    // An entry whose file no source names finds no index and is dropped without an error.
    if (name.isText()) setDecoder(entry.asDict()["file"], name.utf8().c_str());
  }
  // Copies of records, so that reading them writes nothing.
  _filters = RecordList<StreamFilters>(state.getVector("filters"));
  _starts = state.getVector("startPts");
  return OV_OK;
}

int OvAudioMixDecSetup::save(const Any& path) const {
  AnyDict state;
  store(state);
  OvMetafile metafile;
  metafile.addElement(OV_METAFILE_AUDIO_INTERLEAVE, state);
  return metafile.save(path);
}

int OvAudioMixDecSetup::load(const Any& path) {
  const OvMetafile metafile(path);
  if (metafile.errorCode() != OV_OK) {
    ov_dbg()->error("[audiomixdec]Failed to open %s, %s", path.utf8().c_str(), metafile.errorDesc());
    return metafile.errorCode();
  }
  if (!metafile.contains(OV_METAFILE_AUDIO_INTERLEAVE)) {
    ov_dbg()->error("[audiomixdec]Failed to open %s, metafile contents not supported", path.utf8().c_str());
    return OV_ERR_FAILED;
  }
  return restore(metafile.element(OV_METAFILE_AUDIO_INTERLEAVE).asDict());
}

OvDecodePipe* OvAudioMixDecSetup::createMixDecoder(int targetSamplerate) const {
  // The CodecPtr owns the decoder until open succeeds; only then does release pass it to the
  // caller. Both parameters are set before open.
  CodecPtr<OvDecodePipe> mix = createCodec<OvDecodePipe>("aumixdec");
  if (!mix) return nullptr;
  AnyDict state;
  store(state);
  mix->setParam("metaState", state);
  mix->setParam("targetSamplerate", targetSamplerate);
  return mix->open() == OV_OK ? mix.release() : nullptr;
}
