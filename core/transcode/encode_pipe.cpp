/*
 * Supplies the parts of the encode pipe that can be expressed through its virtual accessors alone:
 * stream limits read from the muxer, typed lookup of encoders, the file name, and texts that
 * describe a stream. The limits come from the muxer's "maxStreams" dictionary, which is asked for
 * anew on each call, so they follow a change of muxer. Encoder lookups go through `stream`, which
 * a derived class implements. Nothing is cached here; the pointers handed out belong to the pipe.
 */
#include "core/transcode/encode_pipe.h"

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/detail/interface_if.h"
#include "core/codec/factory.h"
#include "core/transcode/detail/stream_keys.h"
#include "core/value/bitrate.h"
#include "core/value/framerate.h"

namespace {

constexpr char kNotImplemented[] = "not implemented";

Any limitsOf(const OvMuxer* muxer) {
  OV_ASSERT(muxer, "The encode pipe has no muxer");
  return muxer->getParam("maxStreams");
}

// A muxer whose "maxStreams" is no dictionary is logged by name before the assertion, so that the
// log tells which module is at fault.
AnyDict requireLimits(const OvMuxer* muxer) {
  const Any limits = limitsOf(muxer);
  if (!limits.isDict()) {
    ov_dbg()->error("EncodePipe.maxStreams: muxer '%s' does not implement 'maxStreams' parameter", muxer->name());
    OV_FAIL();
  }
  return limits.asDict();
}

// The total has a key of its own and is tested before the table is used. Any other `type` indexes
// the table unchecked, so it must be a stream type.
int limitOf(const AnyDict& limits, int type) {
  return limits[type == OvEncodePipe::OV_TOTAL_STREAMS ? "total" : kStreamTypeKeys[type]].asInt32();
}

void describeVideo(const OvCodec& encoder, AnyVector& out) {
  out.append(Any::sprintf("%dx%d", encoder.getParam("width").asInt32(), encoder.getParam("height").asInt32()));
  if (const Any rate = encoder.getParam("framerate"); rate.isValid()) out.append(rate.asFramerate().desc(true, true));
}

// 48000 and 2 give "48000Hz" and "stereo"; 6 channels give "multi ch.". A parameter that the
// encoder does not report adds no entry, so positions in `out` are not fixed.
void describeAudio(const OvCodec& encoder, AnyVector& out) {
  if (const Any rate = encoder.getParam("samplerate"); rate.isValid()) out.append(Any::sprintf("%dHz", rate.asInt32()));
  const Any channels = encoder.getParam("channels");
  if (!channels.isValid()) return;
  const int count = channels.asInt32();
  out.append(count == 1 ? "mono" : count == 2 ? "stereo" : "multi ch.");
}

}  // namespace

// The class is abstract, so the module "encpipe" provides the instance. `release` gives up
// ownership to the caller.
OvEncodePipe* OvEncodePipe::create() { return createCodec<OvEncodePipe>("encpipe").release(); }

OvEncodePipe::OvEncodePipe() = default;

OvEncodePipe::~OvEncodePipe() = default;

void* OvEncodePipe::getInterface(int id) const { return interfaceIf(this, id); }

int OvEncodePipe::addSubpicStream(const Any& desc) { return addStream(OV_STREAM_SUBPIC, desc); }

int OvEncodePipe::canAddStreams(int type) const {
  const Any limits = limitsOf(muxer());
  if (!limits.isDict()) {
    ov_dbg()->error("EncodePipe.canAddStreams: muxer '%s' returned invalid value for 'maxStreams'.", muxer()->name());
    OV_FAIL("EncodePipe.canAddStreams: maxStreams");
  }
  const int total = limitOf(limits.asDict(), OV_TOTAL_STREAMS);
  // Held at zero, so a pipe with more streams than the total allows reports no room rather than a
  // negative number.
  const int room = total > nrStreams() ? total - nrStreams() : 0;
  if (type == OV_TOTAL_STREAMS) return room;

  const int limit = limitOf(limits.asDict(), type);
  // Tested before the room, so a type that the muxer does not take gives -1 even when the pipe is
  // full; with a total of 3 and 3 streams, a type that it does take gives 0.
  if (limit == 0) return -1;
  return room == 0 ? 0 : limit - nrStreams(type);
}

int OvEncodePipe::maxStreams(OvAVS3plet<int>* limits) const {
  const AnyDict all = requireLimits(muxer());
  if (limits) {
    for (int type : OV_STREAM_TYPES) (*limits)[type] = limitOf(all, type);
  }
  return limitOf(all, OV_TOTAL_STREAMS);
}

int OvEncodePipe::maxStreams(int type) const {
  const AnyDict all = requireLimits(muxer());
  OV_ASSERT(type == OV_TOTAL_STREAMS || ovIsStreamType(type), "EncodePipe.maxStreams: invalid stream type");
  return limitOf(all, type);
}

OvEncoder* OvEncodePipe::encoder(int type, int n) const {
  const OvOStream* found = stream(type, n);
  return found ? found->encoder : nullptr;
}

OvEncoder* OvEncodePipe::encoder(int index) const {
  const OvOStream* found = stream(index);
  return found ? found->encoder : nullptr;
}

OvVideoEncoder* OvEncodePipe::videoEncoder(int n) const {
  // The cast is unchecked: it relies on video streams holding only video encoders. Null stays
  // null.
  return static_cast<OvVideoEncoder*>(encoder(OV_STREAM_VIDEO, n));
}

OvAudioEncoder* OvEncodePipe::audioEncoder(int n) const {
  return static_cast<OvAudioEncoder*>(encoder(OV_STREAM_AUDIO, n));
}

bool OvEncodePipe::programsSupported() const { return muxer() && muxer()->getParam("programsSupported"); }

OvIProgramSetup* OvEncodePipe::programSetup() {
  if (muxer()) return static_cast<OvIProgramSetup*>(muxer()->getInterface(OV_INTERFACE_PROGRAM_SETUP));
  ov_dbg()->error("EncodePipe.programSetup: muxer is null.");
  return nullptr;
}

int OvEncodePipe::setFilename(const Any& name) { return setParam("filename", name); }

Any OvEncodePipe::getFilename() const { return getParam("filename"); }

int OvEncodePipe::setSink(const char*) { OV_FAIL(kNotImplemented); }

OvSink* OvEncodePipe::sink() const { OV_FAIL(kNotImplemented); }

OvAuQueuePoll* OvEncodePipe::outputQueue() const {
  // Calls the virtual `sink`, which asserts in this class, so the null case below is for derived
  // pipes that may have no sink.
  if (sink()) return static_cast<OvAuQueuePoll*>(sink()->getInterface(OV_INTERFACE_OUTPUT_QUEUE));
  ov_dbg()->error("EncodePipe.outputQueue: sink is null.");
  return nullptr;
}

void OvEncodePipe::getStreamDesc(int type, int n, AnyVector& out) const {
  // Cleared before the lookup, so a missing encoder leaves no texts of an earlier stream.
  out.clear();
  const OvEncoder* codec = encoder(type, n);
  if (!codec) return;
  out.append(codec->displayName());
  if (type == OV_STREAM_VIDEO) describeVideo(*codec, out);
  if (type == OV_STREAM_AUDIO) describeAudio(*codec, out);
  if (const Any bitrate = codec->getParam("bitrate"); bitrate.isBitrate()) out.append(bitrate.asBitrate().desc());
}
