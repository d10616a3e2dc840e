/*
 * Connects decoder streams to the streams of one encode pipe and works out the settings each
 * connection is opened with. An encoder must be set first; `link` then opens the decoder if
 * needed, selects its stream, creates a link and enables the encoder's output for it. The links
 * belong to the task, which deletes them in `unlink`. Settings live in two places, on the link and
 * as defaults per stream type, and `makeOpenParams` brings them together. Failures from the task's
 * own checks pass through `setError`, which stores and logs them.
 */
#include "core/transcode/task.h"

#include <memory>

#include "core/base/dbg_log.h"
#include "core/base/detail/varargs.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/message_text.h"
#include "core/codec/stream_path.h"
#include "core/stream/buf_stream.h"
#include "core/transcode/audio_link.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/video_link.h"

namespace {

// Returns the first match in the order of linking, or null. `matches` is called only for links of
// the right type, which `getLink(type, n)` relies on for counting.
template <class Predicate>
TransLink* findLink(const TPtrList<TransLink>& links, int type, Predicate matches) {
  for (TransLink* link : links) {
    if (link->type() == type && matches(*link)) return link;
  }
  return nullptr;
}

void enable(const OvOStream* output, bool enabled) {
  if (output && output->stream) output->stream->setEnabled(enabled);
}

// The stream types are bits of the mask, and a mask of 0 stands for all of them.
bool isInMask(int type, int mask) { return mask == 0 || (mask & type) != 0; }

// Sets the link's own value, or else the default, when there is either.
template <class Value>
void inherit(AnyDict& params, const char* key, const Value* own, const Value* fallback) {
  if (const Value* value = own ? own : fallback) params.set(key, *value);
}

}  // namespace

OvTask::OvTask() = default;

OvTask::~OvTask() {
  // An exception that escaped from a destructor would terminate the program.
  guardedCall("Task", [&] { unlink(); });
}

void OvTask::setEncoder(OvEncodePipe* ep) {
  // Must come before the change of encoder: the old links were initialized with the old pipe, and
  // `unlink` disables the outputs of the one still set.
  unlink();
  _encoder = ep;
  updateBSEnabled();
}

// Returns the index of the new link, OV_OK when the same link exists already or the type is
// subpicture, or an error code. `_linkSelected` therefore takes only a negative value as failure.
int OvTask::link(OvDecodePipe* dp, int type, int decStream, int encStream) {
  OV_ASSERT(_encoder, "Transcoder.link: failed, encoder is not set");
  OV_ASSERT(dp, "Transcoder.link: invalid argument: dp is 0");
  if (!ovIsStreamType(type)) return setError(OV_ERR_INVALID_ARG, "Task.link: invalid stream type %d", type);
  const char* typeName = OvStreamPath::typeName(type);
  // Within a task an input stream feeds one encoder stream at most. Linking audio 1 to output 0
  // twice is harmless; linking it to output 2 afterwards gives OV_ERR_FAILED.
  if (const TransLink* existing = getLinkForInput(dp, type, decStream)) {
    if (existing->encStreamNr() == encStream) return OV_OK;
    return setError(OV_ERR_FAILED, "Decoder (%p) %s#%d already linked to encoder %s#%d", static_cast<void*>(dp),
                    typeName, decStream, typeName, existing->encStreamNr());
  }

  if (const int status = dp->getState() == OvCodec::State::Open ? OV_OK : dp->open()) {
    ov_dbg()->error("Transcoder.link: failed to open %p", static_cast<void*>(dp));
    return status;
  }
  if (const int status = _selectStream(dp, type, decStream, encStream)) return status;
  if (type == OV_STREAM_SUBPIC) {
    ov_dbg()->warning("Task.link: don't know how to link subpic streams");
    return OV_OK;
  }

  std::unique_ptr<TransLink> link(type == OV_STREAM_VIDEO ? static_cast<TransLink*>(new TransVLink) : new TransALink);
  if (link->init(dp, decStream, _encoder, encStream) != OV_OK) {
    return setError(OV_ERR_FAILED, "Can not initialize link: decoder (%p) %s#%d -> %d", static_cast<void*>(dp),
                    typeName, decStream, encStream);
  }
  if (!_decoders.contains(dp)) _decoders.append(dp);
  _links.append(link.get());
  // Released only after the list has the pointer, so an exception from `append` still frees the
  // link.
  link.release();
  updateBSEnabled();
  return nrLinks() - 1;
}

int OvTask::_selectStream(OvDecodePipe* dp, int type, int decStream, int encStream) {
  if (dp->isSelected(type, decStream) || dp->select(type, decStream) == OV_OK) return OV_OK;
  return setError(OV_ERR_FAILED, "Task.link: select() failed on (%p) %s#%d -> %d", static_cast<void*>(dp),
                  OvStreamPath::typeName(type), decStream, encStream);
}

int OvTask::link(OvDecodePipe* dp, int type, int decStream, int encStream, const ProcessParams& params) {
  const int result = link(dp, type, decStream, encStream);
  // Found again by its input, because the result may be OV_OK instead of an index. A repeated call
  // thus gives the existing link new settings; a subpicture stream has no link, and its settings
  // are dropped.
  TransLink* target = result >= 0 ? getLinkForInput(dp, type, decStream) : nullptr;
  if (!target) return result;
  ProcessParams settings = params;
  // An empty filter list would count as the link's own and hide the task's default filters, so it
  // is treated as absent.
  if (params.filters() && params.filters()->count() == 0) settings.remove("filters");
  target->setProcessParams(settings);
  return result;
}

int OvTask::link(OvDecodePipe* dp) {
  OV_ASSERT(dp, "Task.link: invalid argument");
  OV_ASSERT(_encoder, "Task.link: encoder not specified");
  // Links from other decoders go too: afterwards the task holds only those of `dp`.
  unlink();
  int status = _linkSelected(dp, OV_STREAM_VIDEO);
  if (status == OV_OK) status = _linkSelected(dp, OV_STREAM_AUDIO);
  updateBSEnabled();
  return status;
}

int OvTask::_linkSelected(OvDecodePipe* dp, int type) {
  int encStream = 0;
  for (int decStream = 0; decStream < dp->nrStreams(type); ++decStream) {
    if (!dp->isSelected(type, decStream)) continue;
    if (!_encoder->encoder(type, encStream)) {
      setError(OV_ERR_FAILED, "Invalid encoder stream %s#%d", OvStreamPath::typeName(type), encStream);
      OV_FAIL();
    }
    // Selected streams get consecutive encoder streams: with audio 0 and 2 selected, they go to
    // outputs 0 and 1. If one fails, those linked before it stay.
    const int result = link(dp, type, decStream, encStream++);
    if (result < 0) return result;
  }
  return OV_OK;
}

int OvTask::linkMeta(OvDecodePipe* dp, int type, int decStream, int, int encStream, const MetaProcessParams& params) {
  OV_ASSERT(_encoder, "Transcoder.linkMeta: failed, encoder is not set");
  OV_ASSERT(dp, "Transcoder.linkMeta: invalid argument: dp is 0");
  OV_ASSERT(type == OV_STREAM_SUBPIC, "Transcoder.linkMeta: invalid argument: type is not OV_SUBPIC_CC");
  if (const int status = _selectStream(dp, type, decStream, encStream)) return status;
  // The source is attached to the video link that feeds `encStream` and gets no link of its own,
  // so `linkedTo` and the `getLink` methods do not find it.
  TransLink* video = getLinkForOutput(OV_STREAM_VIDEO, encStream);
  OV_ASSERT(video, "Transcoder.linkMeta: invalid state: Can not link meta before video stream is linked");
  if (const int status = video->addMetaSource(dp, type, decStream, params)) return status;
  if (!_decoders.contains(dp)) _decoders.append(dp);
  return OV_OK;
}

void OvTask::unlink() {
  // With no links it returns before touching the encoder, whose outputs keep their state.
  if (_links.empty()) return;
  for (TransLink* link : _links) delete link;
  _links.clear();
  _decoders.clear();
  updateBSEnabled();
}

void OvTask::updateBSEnabled() {
  if (!_encoder) return;
  // All outputs are switched off first and the linked ones on again, so an output that has lost
  // its link ends up disabled.
  for (const OvOStream* output : _encoder->streams()) enable(output, false);
  for (const TransLink* link : _links) enable(_encoder->stream(link->type(), link->encStreamNr()), true);
}

int OvTask::linkedTo(const OvDecodePipe* dp, int type, int decStream) const {
  OV_ASSERT(dp, "Task.linkedTo: invalid argument");
  const TransLink* link = getLinkForInput(dp, type, decStream);
  // 0 is a valid stream number, hence -1 for a stream that is not linked.
  return link ? link->encStreamNr() : -1;
}

TransLink* OvTask::getLink(int index) const {
  OV_ASSERT(index >= 0 && index < nrLinks(), "TransLink.linkAt: index out of range");
  return _links[index];
}

TransLink* OvTask::getLink(int type, int n) const {
  // Counts down over the links of this type: among video, audio, audio, type audio with `n` = 1
  // gives the third link. An `n` beyond the last gives null, where the overload by index asserts.
  return findLink(_links, type, [&](const TransLink&) { return n-- == 0; });
}

TransLink* OvTask::getLinkForOutput(int type, int encStream) const {
  return findLink(_links, type, [&](const TransLink& link) { return link.encStreamNr() == encStream; });
}

TransLink* OvTask::getLinkForInput(const OvDecodePipe* dp, int type, int decStream) const {
  return findLink(_links, type,
                  [&](const TransLink& link) { return link.decoder() == dp && link.decStreamNr() == decStream; });
}

void OvTask::debugOutLinks() const {
  if (_links.empty()) ov_dbg()->debug("Task: no links.");
  for (int index = 0; TransLink * link : _links) {
    OvDecodePipe* decoder = link->decoder();
    const char* type = OvStreamPath::typeName(link->type());
    ov_dbg()->debug("<Link #%d @ %p> %s @ %p %s %s #%d -> output %s #%d", index++, static_cast<void*>(link),
                    decoder->name(), static_cast<void*>(decoder), decoder->getParam("filename").utf8().c_str(), type,
                    link->decStreamNr(), type, link->encStreamNr());
  }
}

int OvTask::setProcessParams(const ProcessParams& params, int typeMask) {
  // All types are checked before the second loop changes a default. A mask of 0 includes every
  // type, so filters, chapter points and a channel map each need a mask that names their one type.
  for (const int type : OV_STREAM_TYPES) {
    if (!isInMask(type, typeMask)) continue;
    OV_ASSERT(!params.filters() || typeMask == type,
              "OvTask.setProcessParams: cannot apply filters for ALL stream types");
    OV_ASSERT(!params.chapterPoints() || type == OV_STREAM_VIDEO,
              "OvTask.setProcessParams: cannot apply chapterPoints to non-video stream");
    OV_ASSERT(!params.audioChannelMap() || type == OV_STREAM_AUDIO,
              "OvTask.setProcessParams: cannot apply channelMap to non-audio stream");
  }
  for (const int type : OV_STREAM_TYPES) {
    if (!isInMask(type, typeMask)) continue;
    ProcessParams& defaults = _defaults[type];
    // Settings that `params` lacks keep their earlier default. A smart-render mode of 0 counts as
    // lacking too, so it takes `clearProcessParams` to remove one.
    if (params.inOutPoints()) defaults.setInOutPoints(*params.inOutPoints());
    if (params.filters()) defaults.setFilters(*params.filters());
    if (params.chapterPoints()) defaults.setChapterPoints(*params.chapterPoints());
    if (params.audioChannelMap()) defaults.setAudioChannelMap(*params.audioChannelMap());
    if (params.smartRender() != 0) defaults.setSmartRender(params.smartRender());
  }
  return OV_OK;
}

void OvTask::clearProcessParams(int typeMask) {
  for (const int type : OV_STREAM_TYPES) {
    if (isInMask(type, typeMask)) _defaults[type].clear();
  }
}

int OvTask::makeOpenParams(const OvTask& task, const TPtrList<TransLink>& links, AnyVector* out) {
  OV_ASSERT(out);
  // Appends one dictionary per link, in the order of `links` and even if it stays empty, so
  // positions correspond. A link's own setting replaces the default as a whole: two filter lists
  // are not joined.
  for (const TransLink* link : links) {
    const ProcessParams& own = link->processParams();
    const ProcessParams& defaults = task.processParams(link->type());
    const bool audio = link->type() == OV_STREAM_AUDIO;
    AnyDict& params = out->append(AnyDict());
    inherit(params, "inOutPoints", own.inOutPoints(), defaults.inOutPoints());
    inherit(params, audio ? "audioEffects" : "effects", own.filters(), defaults.filters());
    inherit(params, "qualityStats", own.getQualityStatsSetup(), defaults.getQualityStatsSetup());
    if (audio) inherit(params, "connMatrix", own.audioChannelMap(), defaults.audioChannelMap());
    if (link->type() == OV_STREAM_VIDEO) inherit(params, "chapters", own.chapterPoints(), defaults.chapterPoints());
    // 0 means not set: a link with 0 under a default of 2 is opened with 2.
    const int mode = own.smartRender() != 0 ? own.smartRender() : defaults.smartRender();
    if (mode != 0) params.set("smartRender", mode);
  }
  return OV_OK;
}

int OvTask::setError(int code, const char* format, ...) {
  std::string text;
  // The text is complete before `_errorText` is overwritten, so an argument may point into the old
  // message.
  OV_WITH_VARARGS(format, text = messageText(format, args));
  ovFormatInto(_errorText, "%s", text.c_str());
  ov_dbg()->error("Task: %s (%d)", _errorText, code);
  // Returns the code so that a caller can report and leave in one statement.
  return _errorCode = code;
}
