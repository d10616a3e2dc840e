/*
 * Implements what decoders share on top of their own reading and seeking: parameter lookup by
 * stream, seeking by time, overrides and audio level reports. Lookups for one parameter go through
 * the stream's whole dictionary, which comes from the decoder in either of two forms. A decoder's
 * open calls the base last, because it sizes the override slots and the report cache by the stream
 * counts; close empties both. Reports are built on first request by reading the stream through the
 * decoder's own methods, which moves its position.
 */
#include "core/codec/decode_pipe.h"

#include <algorithm>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/exception.h"
#include "core/codec/audio_stream_report.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/interface_if.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/detail/override_keys.h"
#include "core/codec/elementary_stream.h"
#include "core/codec/stream_path.h"
#include "core/media/pcm.h"

namespace {

constexpr int kBitsPerKilobit = 1000;

// The base getParam and the base getStreamParams answer each other. This marks a stream whose dictionary the thread
// is already asking for, so that a decoder which knows neither form ends the round with an empty one.
class StreamQuery {
 public:
  StreamQuery(const OvDecodePipe* pipe, int type, int stream) : _pipe(pipe), _type(type), _stream(stream) {
    _innermost = this;
  }
  StreamQuery(const StreamQuery&) = delete;
  StreamQuery& operator=(const StreamQuery&) = delete;
  // Queries form a stack threaded through local variables, so they must end in the reverse order
  // of their creation, as scopes do.
  ~StreamQuery() { _innermost = _outer; }

  // The search starts at the outer query, since this one would match itself. The pipe is compared
  // as well, so that a decoder may pass the question on to another pipe with the same stream
  // number.
  bool isRepeat() const {
    for (const StreamQuery* query = _outer; query; query = query->_outer) {
      if (query->_pipe == _pipe && query->_type == _type && query->_stream == _stream) return true;
    }
    return false;
  }

 private:
  static inline thread_local const StreamQuery* _innermost = nullptr;

  // This initializer runs before the constructor body makes the new query the innermost, and so
  // picks up the previous one.
  const StreamQuery* _outer = _innermost;
  const OvDecodePipe* _pipe;
  int _type;
  int _stream;
};

bool hasStream(const OvDecodePipe& pipe, int type, int stream) { return stream >= 0 && stream < pipe.nrStreams(type); }

int samplerateOf(const OvDecodePipe& pipe, int stream) { return pipe.getAudioParam(stream, "samplerate").asInt32(); }

OvFramerate framerateOf(const OvDecodePipe& pipe, int stream) {
  return pipe.getVideoParam(stream, "framerate").asFramerate();
}

// Only appends, so dictionaries already in the list keep their overrides.
void addOverrideSlots(AnyVector& slots, int count) {
  while (slots.size() < count) slots.append(AnyDict());
}

// Reads the stream from its current position into the report. A stream that ends early is no failure.
bool scanAudio(OvDecodePipe& pipe, int stream, OvAudioStreamReport& report) {
  // Reads in groups, the last of them shorter: a total of two and a half groups takes three reads,
  // the third asking for half a group.
  for (int64_t remaining = report.totalSamples(); remaining > 0;) {
    const int wanted = static_cast<int>(std::min<int64_t>(remaining, OvAudioStreamReport::OV_GROUP_SAMPLES));
    const int result = pipe.readSamples(wanted, stream);
    if (result < 0 && result != OV_ERR_END_OF_STREAM) return false;
    const OvPcm* pcm = pipe.getAudioPtr(stream);
    if (!pcm) return false;
    // Samples still in the buffer at the end of the stream are not counted, as they may belong to
    // the read before.
    if (result == OV_ERR_END_OF_STREAM) break;
    OV_ASSERT(pcm->count <= wanted);
    if (pcm->count > 0) report.processGroup(*pcm);
    // A short read ends the scan after its samples are counted, and a result of 0 must stop it, or
    // the loop could go round on a stream that has run dry.
    if (result == 0 || pcm->count < wanted) break;
    remaining -= wanted;
  }
  return true;
}

std::unique_ptr<OvAudioStreamReport> buildAudioReport(OvDecodePipe& pipe, int stream) {
  // A selection that the caller made is left alone; one made here is undone on each way out,
  // exceptions included.
  const bool selectedHere = !pipe.isSelected(OV_STREAM_AUDIO, stream);
  if (selectedHere) pipe.select(OV_STREAM_AUDIO, stream);
  const ScopeExit restoreSelection([&] {
    if (selectedHere) guardedCall(pipe.name(), [&] { pipe.deselect(OV_STREAM_AUDIO, stream); });
  });

  auto report = std::make_unique<OvAudioStreamReport>();
  report->init(pipe.nrSamples(stream), pipe.getAudioParam(stream, "channels").asInt32(), samplerateOf(pipe, stream),
               pipe.getAudioParam(stream, "bitsPerSample").asInt32());
  // A failed scan gives no report at all, so that levels from part of a stream are not taken for
  // the whole.
  if (pipe.seekToSample(0, stream) != OV_OK || !scanAudio(pipe, stream, *report)) return nullptr;
  // Some decoders can seek only while the stream is selected.
  pipe.seekToSample(0, stream);
  return report;
}

}  // namespace

OvDecodePipe::OvDecodePipe(const OvModule* module) : OvCodec(module) {}

OvDecodePipe::~OvDecodePipe() = default;

void* OvDecodePipe::getInterface(int id) const { return interfaceIf(this, id); }

int OvDecodePipe::open() {
  OV_ASSERT(_audioReports.empty());
  for (int type : OV_STREAM_TYPES) addOverrideSlots(_overrides[type], nrStreams(type));
  // A negative count would turn into a huge unsigned size in resize.
  _audioReports.resize(std::max(nrAudioStreams(), 0));
  setState(State::Open);
  return OV_OK;
}

int OvDecodePipe::close() {
  _audioReports.clear();
  for (int type : OV_STREAM_TYPES) _overrides[type].clear();
  setState(State::Initialized);
  return OV_OK;
}

int OvDecodePipe::setParam(const char* name, const Any& value) {
  return isOneOf(name, {"openParameters", "smartRenderingOn"}) ? OV_OK : OvCodec::setParam(name, value);
}

void OvDecodePipe::getParam(const char* name, Any& value) const {
  const std::optional<OvStreamPath> path = OvStreamPath::parse(name);
  if (!path) {
    OvCodec::getParam(name, value);
  } else if (path->param) {
    getStreamParam(path->type, path->stream, path->param, value);
  } else {
    AnyDict params;
    getStreamParams(path->type, path->stream, params);
    value = std::move(params);
  }
}

// For a decoder that overrides neither form, getStreamParams asks getParam for "audio1", which
// calls getStreamParams again; the second query is a repeat, and its invalid answer becomes an
// empty dictionary.
void OvDecodePipe::getStreamParams(int type, int stream, AnyDict& params) const {
  const StreamQuery query(this, type, stream);
  const Any answer = query.isRepeat() ? Any() : getParam(OvStreamPath{type, stream}.text().c_str());
  params = answer.asDict();
}

// Builds the whole dictionary for one value, so code that needs several does better to fetch the
// dictionary once.
void OvDecodePipe::getStreamParam(int type, int stream, const char* name, Any& value) const {
  AnyDict params;
  getStreamParams(type, stream, params);
  value = params[name];
}

Any OvDecodePipe::getStreamParam(int type, int stream, const char* name) const {
  Any value;
  getStreamParam(type, stream, name, value);
  return value;
}

int OvDecodePipe::setStreamParam(int, int, const char*, const Any&) { return OV_ERR_INVALID_PARAM; }

void OvDecodePipe::store(AnyDict& state) const {
  const Any own = getParam("store");
  state = own.asDict();
  if (!state["name"].isString()) state.set("name", name());
  for (int type : OV_STREAM_TYPES) {
    const AnyVector& slots = overrides(type);
    // open fills the list with one empty dictionary per stream, so its length does not tell
    // whether anything is overridden.
    if (std::ranges::any_of(slots, &Any::isTrue)) state.set(kOverrideKeys[type], slots);
  }
}

int OvDecodePipe::elementaryStream(int type, int stream, OvElementaryStream* description) {
  OV_ASSERT(description, "Invalid stream pointer");
  OV_ASSERT(type == OV_STREAM_VIDEO || type == OV_STREAM_AUDIO, "Invalid stream type");
  OV_ASSERT(hasStream(*this, type, stream), "Invalid stream number");
  description->streamType = type;
  description->filename = getParam("filename");
  description->filesize = getParam("filesize").asInt64();
  description->streamId = 0;
  description->substreamId = 0;
  description->delayMs = 0;
  description->langCode = "";

  const Any answer = getParam(OvStreamPath{type, stream}.text().c_str());
  OV_ASSERT(answer.isDict(), "Internal decoder error");
  const AnyDict& params = answer.asDict();
  if (type == OV_STREAM_AUDIO) {
    // Audio is scaled and video is not: an "aBitrate" of 192 gives 192000. The product is formed
    // in 128 bits because 3000000 would give 3000000000, more than an int32_t holds.
    description->bitrate = saturateTo<int32_t>(Int128{params.getInt32("aBitrate")} * kBitsPerKilobit);
  } else {
    description->bitrate = truncateTo<int32_t>(params.getDouble("vBitrate"));
    description->framerate = params["framerate"].isFramerate() ? params["framerate"].asFramerate() : OvFramerate(0.0);
    description->codec = params.getString("videoCodec", "N/A");
  }
  description->pid = params.getDict("codecParams").getInt32("pid");
  return OV_OK;
}

// The time becomes a position at the stream's own rate: two seconds are sample 96000 at 48000 Hz,
// or frame 50 at 25 frames per second. Subpictures follow the video stream of the same number, or
// the pipe's "framerate" when there is none.
int OvDecodePipe::seek(const MediaTime& time, int type, int stream) {
  OV_ASSERT(ovIsStreamType(type));
  if (type == OV_STREAM_AUDIO) return seekToSample(time.position(samplerateOf(*this, stream)), stream);
  if (type == OV_STREAM_VIDEO) return seekToFrame(time.position(framerateOf(*this, stream)), stream);
  if (hasStream(*this, OV_STREAM_VIDEO, stream)) return seek(time, OV_STREAM_VIDEO, stream);
  return seekToFrame(time.position(getParam("framerate").asFramerate()), stream);
}

int OvDecodePipe::seekAll(const MediaTime& time) {
  int result = OV_OK;
  for (int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    for (int stream = 0; stream < nrStreams(type); ++stream) {
      // A failure is remembered but does not stop the loop, so the remaining streams are still
      // moved.
      if (seek(time, type, stream) != OV_OK) result = OV_ERR_FAILED;
    }
  }
  return result;
}

MediaTime OvDecodePipe::duration(int type, int stream) const {
  if (type == OV_STREAM_AUDIO) return MediaTime(nrSamples(stream), samplerateOf(*this, stream), OV_TIMESCALE);
  OV_ASSERT(type == OV_STREAM_VIDEO);
  return MediaTime(nrFrames(stream), framerateOf(*this, stream), OV_TIMESCALE);
}

int OvDecodePipe::selected(AnyDict& streams) const {
  streams.clear();
  for (int type : OV_STREAM_TYPES) {
    // Made before the streams are looked at, so a type with nothing selected still has an empty
    // list.
    AnyVector& numbers = streams.ensureVector(OvStreamPath::typeName(type));
    for (int stream = 0; stream < nrStreams(type); ++stream) {
      if (isSelected(type, stream)) numbers.append(stream);
    }
  }
  return OV_OK;
}

AnyVector OvDecodePipe::overridableParams(int, int) const { return {}; }

int OvDecodePipe::setOverride(int type, int stream, const char* name, const Any& value) {
  if (!overridableParams(type, stream).contains(name)) {
    ov_dbg()->warning("[%s] Tried to override %s -  not allowed", this->name(), name);
    return OV_ERR_FAILED;
  }
  if (!ovIsStreamType(type)) return OV_OK;

  AnyVector& slots = _overrides[type];
  // The presence of this key marks a parameter as overridden. If the decoder's own value is 4,
  // overriding with 6 stores 4 here and 6 under the name; a later 8 replaces only the 6, and an
  // invalid value writes the 4 back.
  const std::string ownKey = std::string(name) + "_orig";
  const bool overridden = slots[stream].asDict().contains(ownKey);
  if (!value.isValid() && !overridden) return OV_OK;

  OV_ASSERT(hasStream(*this, type, stream));
  addOverrideSlots(slots, nrStreams(type));
  AnyDict& slot = slots[stream].asDict();
  // Read before the new value goes in, since a decoder that reports its overrides would answer
  // with that instead.
  if (!overridden) slot.set(ownKey, getStreamParam(type, stream, name));
  slot.set(name, value.isValid() ? value : slot[ownKey]);
  return OV_OK;
}

const Any& OvDecodePipe::override(int type, int stream, const char* name) const {
  if (!ovIsStreamType(type)) return Any::null();
  OV_ASSERT(hasStream(*this, type, stream));
  return _overrides[type][stream].asDict()[name];
}

const AnyVector& OvDecodePipe::overrides(int type) const {
  return ovIsStreamType(type) ? _overrides[type] : AnyVector::null();
}

const OvAudioStreamReport* OvDecodePipe::getAudioStreamReport(int stream) {
  if (!hasStream(*this, OV_STREAM_AUDIO, stream)) return nullptr;
  // Only finished reports are cached, so a stream that could not be read is tried again at the
  // next call.
  if (stream < std::ssize(_audioReports) && _audioReports[stream]) return _audioReports[stream].get();

  std::unique_ptr<OvAudioStreamReport> report = buildAudioReport(*this, stream);
  if (!report) return nullptr;
  // Growing the vector moves the owning pointers and not the reports, so those already lent stay
  // valid.
  if (stream >= std::ssize(_audioReports)) _audioReports.resize(stream + 1);
  _audioReports[stream] = std::move(report);
  return _audioReports[stream].get();
}

int OvDecodePipe::readMeta(int, int, AnyDict&) { OV_FAIL(); }

int OvDecodePipe::encodedFrameSize(int) { OV_FAIL("Not implemented"); }

int OvDecodePipe::readEncodedFrame(int, uint8_t*) { OV_FAIL("Not implemented"); }

int OvDecodePipe::setReadUserData(int, int, bool) { return OV_ERR_FAILED; }

bool OvDecodePipe::readUserData(int, int) const { return false; }
