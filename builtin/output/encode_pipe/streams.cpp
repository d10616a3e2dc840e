// The list of output streams.

#include <algorithm>
#include <utility>

#include "builtin/output/encode_pipe/encode_pipe2.h"
#include "core/base/dbg_log.h"
#include "core/base/util.h"
#include "core/codec/detail/channel_count.h"
#include "core/codec/stream_path.h"

namespace {

// The messages of _addEncodedStream that differ between video and audio. The last one is used as a
// format with the codec's name as its single argument, so it needs exactly one %s.
struct AddErrors {
  const char* noRoom;
  const char* noCodec;
  const char* noInstance;  // A format for the codec's name.
};

constexpr AddErrors kVideoErrors{"No (more) video streams allowed with currentlyselected preset / muxer.",
                                 "Codec not found for video stream", "Failed to create instance of %s"};
constexpr AddErrors kAudioErrors{"No (more) audio streams allowed with currently selected preset / muxer.",
                                 "Codec not found for this audio stream", "Unknown audio module '%s'"};

// Dumps the description before failing, so that the debug output shows what was passed.
[[noreturn]] void failOnDescription(const AnyDict& desc, const char* message) {
  OvUtil::debugOutDict(desc);
  OV_FAIL(message);
}

// What the muxer is told about the encoder that is to feed a new input.
AnyDict inputRequestFor(const OvEncoder& encoder) {
  AnyDict request("codec", encoder.name());
  if (Any extension = encoder.getParam("extension"); extension.isValid()) request.set("extension", extension);
  return request;
}

// Cuts the link between encoder and muxer input. It has to run while the input still exists, thus
// before the muxer removes it.
void detach(OvOStream& output) {
  if (output.encoder) output.encoder->detachOutStream();
  output.stream = nullptr;
}

}  // namespace

int EncodePipe2::nrStreams(int typeMask) const {
  return static_cast<int>(std::ranges::count_if(_streams, [&](const auto& output) { return output->type & typeMask; }));
}

// Numbers count within one type. With video, audio, audio in the list, stream(OV_STREAM_AUDIO, 1)
// is the third entry, because `seen` grows only on a matching type. Gives null when there are too
// few.
OvOStream* EncodePipe2::stream(int type, int n) const {
  int seen = 0;
  for (const auto& output : _streams) {
    if (output->type == type && seen++ == n) return output.get();
  }
  return nullptr;
}

OvOStream* EncodePipe2::stream(int index) const {
  OV_ASSERT(index >= 0 && index < std::ssize(_streams));
  return _streams[index].get();
}

// The list holds plain pointers to records that the pipe owns. A pointer is dead once its stream
// has been removed.
TPtrList<OvOStream> EncodePipe2::streams(int typeMask) const {
  TPtrList<OvOStream> selected;
  for (const auto& output : _streams) {
    if (output->type & typeMask) selected.append(output.get());
  }
  return selected;
}

int EncodePipe2::indexOfStream(const OvOStream* stream) const { return streams(OV_STREAM_ALL).indexOf(stream); }

// The membership test comes first, so `stream` is not dereferenced when it is null or not in the
// list; both give -1.
int EncodePipe2::indexOfStreamInType(const OvOStream* stream) const {
  return indexOfStream(stream) < 0 ? -1 : streams(stream->type).indexOf(stream);
}

// Returns the new stream's number within its type, or an error code below zero.
int EncodePipe2::addStream(int type, const Any& desc) {
  OV_ASSERT(ovIsStreamType(type), "Invalid stream type");
  if (const int status = _refuseIfOpen("addStream")) return status;
  return type == OV_STREAM_SUBPIC ? _addSubpicStream(desc.asDict().getDict("stream")) : _addEncodedStream(type, desc);
}

// Settles codec and parameters, builds the encoder, and only then asks the muxer for an input. A
// refusal before that point leaves the muxer and the stream list untouched, and the unfinished
// record goes away by itself.
int EncodePipe2::_addEncodedStream(int type, const Any& desc) {
  const AddErrors& errors = type == OV_STREAM_VIDEO ? kVideoErrors : kAudioErrors;
  if (canAddStreams(type) < 1) return setError(OV_ERR_ADD_STREAM, "%s", errors.noRoom);

  StreamState wanted = _parseDescription(type, desc);
  if (const int status = wanted.codecName.isString() ? _checkCodec(wanted.codecName.asString()) : OV_OK) return status;
  const AnyDict defaults = _getStreamDefaults(type, nrStreams(type), wanted.codecName);
  if (!wanted.codecName.isString()) return setError(OV_ERR_ADD_STREAM, "%s", errors.noCodec);
  // Defaults replace an empty set as a whole. They are not merged into parameters that were given.
  if (wanted.codecParams.empty()) wanted.codecParams = defaults.getDict("codec");
  if (wanted.streamParams.empty()) wanted.streamParams = defaults.getDict("stream");
  if (const Any* channels = type == OV_STREAM_AUDIO ? impossibleStoredChannels(wanted.codecParams) : nullptr) {
    return setError(OV_ERR_INVALID_VALUE, "%s", channelCountRefusal(*channels)->c_str());
  }

  const char* codec = wanted.codecName.asString();
  auto output = std::make_unique<OvOStream>(_asEncoder(ov_registry()->newCodec(codec), type).release(), type, nullptr);
  if (!output->encoder) return setError(OV_ERR_FAILED, errors.noInstance, codec);
  // With neither given nor default parameters, the encoder is set up from the profile of the
  // preset.
  if (wanted.codecParams.empty()) {
    output->encoder->setParam("profile", _preset.profile());
  } else {
    // What the encoder refuses of a stored state would otherwise be written as its default. A name that it does not
    // know, such as "chapters", and a warning are no refusal.
    if (const int status = output->encoder->restore(wanted.codecParams);
        status != OV_OK && status != OV_WARNINGS && status != OV_ERR_INVALID_PARAM) {
      return setError(status, "%s: %s", codec, output->encoder->errorDesc());
    }
    // Chapters are passed apart from the rest, as _collectStreams adds them to the parameters
    // after the encoder has stored its own.
    const Any& chapters = wanted.codecParams["chapters"];
    if (type == OV_STREAM_VIDEO && chapters.isValid()) output->encoder->setParam("chapters", chapters);
  }

  output->stream = _muxer->addStream(type, inputRequestFor(*output->encoder));
  if (!output->stream) {
    setError(OV_ERR_FAILED, "OvMuxer.addStream() failed");
    OV_FAIL(errorDesc());
  }
  // Refers to the record itself, which stays in place when its pointer moves into the list;
  // `output` is null after the move.
  const OvOStream& added = *output;
  const int n = _appendStream(std::move(output), wanted.streamParams);
  ov_dbg()->debug("[EncodePipe %p] Added %s #%d, codec=%s (%p), bs=%p", this, OvStreamPath::typeName(type), n, codec,
                  added.encoder, added.stream);
  return n;
}

// A subpicture stream has a muxer input but no encoder. Code that goes over all streams must
// therefore test `encoder` before using it.
int EncodePipe2::_addSubpicStream(const AnyDict& streamParams) {
  if (canAddStreams(OV_STREAM_SUBPIC) < 1) return OV_ERR_ADD_STREAM;
  OvBufStream* input = _muxer->addStream(OV_STREAM_SUBPIC, AnyDict());
  if (!input) {
    ov_dbg()->error("[EncodePipe %p] Failed to add subpic stream to muxer '%s'", this, _muxer->displayName());
    return OV_ERR_FAILED;
  }
  const int n = _appendStream(std::make_unique<OvOStream>(nullptr, OV_STREAM_SUBPIC, input), streamParams);
  ov_dbg()->debug("[EncodePipe %p] Added subpic #%d, bs=%p", this, n, input);
  return n;
}

// Lists a stream for which the muxer has just made an input, and returns its number.
int EncodePipe2::_appendStream(std::unique_ptr<OvOStream> record, const AnyDict& streamParams) {
  // Counted before the record is listed, so it is the number the new stream will have: with two
  // audio streams present, the next is 2.
  const int n = nrStreams(record->type);
  OvOStream& output = *_streams.emplace_back(std::move(record));
  try {
    if (output.encoder) {
      output.encoder->attachOutStream(output.stream);
      output.encoder->setParam("adjustSettings", 1);
    }
    if (!streamParams.empty()) _muxer->setStreamParams(output.type, n, streamParams);
  } catch (...) {
    // The muxer's input exists already, so record and input are taken back together. Otherwise the
    // numbers of the pipe and the muxer would no longer match.
    removeStream(&output);
    throw;
  }
  return n;
}

// Accepts a codec name alone, or a dictionary with "codec" as a name or as a dictionary containing
// "name", and optionally "stream". Without "codec" the name stays invalid, and _addEncodedStream
// decides what to do about it.
EncodePipe2::StreamState EncodePipe2::_parseDescription(int type, const Any& desc) {
  if (desc.isString()) return {type, desc};
  const AnyDict& dict = desc.asDict();
  const Any& codec = dict["codec"];
  const Any& name = codec.isDict() ? codec.asDict()["name"] : codec;
  if (codec.isDict() && !name.isString()) {
    failOnDescription(dict, "EncodePipe.addStream: 'codec' dict must contain 'name'");
  }
  OV_ASSERT(name.isString() || !name.isValid(), "EncodePipe.addStream: 'codec' parameter has invalid type");
  for (const auto& [key, value] : dict) {
    // An unknown key is an error and not ignored, so a misspelt one is noticed. "stream" may be
    // present without a value.
    const bool known = key == "codec" || (key == "stream" && (value.isDict() || !value.isValid()));
    if (!known) failOnDescription(dict, "EncodePipe.addStream: unrecognized parameters supplied");
  }
  return {type, name, codec.asDict(), dict.getDict("stream")};
}

// Destroys the record, so the caller's pointer is dead afterwards. Number and type are read first:
// the muxer needs the number that the stream has while it is still listed, and the log line needs
// both after the erase.
void EncodePipe2::removeStream(OvOStream* stream) {
  _assertNotOpen("removeStream");
  const int n = indexOfStreamInType(stream);
  OV_ASSERT(n >= 0);
  const int type = stream->type;
  detach(*stream);
  _muxer->removeStream(type, n);
  _streams.erase(_streams.begin() + indexOfStream(stream));
  ov_dbg()->debug("[EncodePipe %p] Removed %s #%d", this, OvStreamPath::typeName(type), n);
}

void EncodePipe2::removeStream(int type, int n) { removeStream(stream(type, n)); }

void EncodePipe2::removeStreams(int typeMask) {
  _assertNotOpen("removeStreams");
  // The encoders outlive the muxer's inputs, which still refer to them.
  std::vector<std::unique_ptr<OvOStream>> removed;
  // Runs backwards, so that erasing an entry does not shift those still to be visited.
  for (auto i = std::ssize(_streams) - 1; i >= 0; --i) {
    if (!(_streams[i]->type & typeMask)) continue;
    detach(*_streams[i]);
    removed.push_back(std::move(_streams[i]));
    _streams.erase(_streams.begin() + i);
  }
  if (_muxer) _muxer->removeStreams(typeMask);
}

// Keeps the filters in the pipe's record only. The parameters that the muxer holds for a stream
// are a different set, read by _muxerParamsOf.
void EncodePipe2::setStreamParams(OvOStream* stream, const FiltersState& filters) {
  OV_ASSERT(stream);
  stream->filters = filters;
}

const FiltersState& EncodePipe2::streamParams(const OvOStream* stream) const {
  OV_ASSERT(stream);
  return stream->filters;
}

// Takes a snapshot in list order that holds copies and no pointers to the streams. Unlike
// _storeStream it includes the filters and the chapters of video.
std::vector<EncodePipe2::StreamState> EncodePipe2::_collectStreams() const {
  std::vector<StreamState> states;
  for (const auto& output : _streams) {
    StreamState& state = states.emplace_back(
        StreamState{.type = output->type, .streamParams = _muxerParamsOf(*output), .filters = output->filters});
    if (!output->encoder) continue;
    state.codecName = output->encoder->name();
    output->encoder->store(state.codecParams);
    if (output->type != OV_STREAM_VIDEO) continue;
    const Any chapters = output->encoder->getParam("chapters");
    if (chapters.isVector()) state.codecParams.set("chapters", chapters);
  }
  return states;
}

// The muxer knows a stream by type and number only, so the stream must still be in the list.
AnyDict EncodePipe2::_muxerParamsOf(const OvOStream& stream) const {
  AnyDict params;
  _muxer->getStreamParams(stream.type, indexOfStreamInType(&stream), params);
  return params;
}
