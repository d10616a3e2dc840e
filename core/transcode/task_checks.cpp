// Whether a task makes a complete job, what its encoders can do, and the alignment of its streams.

#include <vector>

#include "core/base/dbg_log.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/preset/preset.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/input_stream.h"
#include "core/transcode/task.h"

namespace {

// The PSP profiles lie strictly between these numbers.
constexpr int kBeforePspProfiles = 0x2010000;
constexpr int kAfterPspProfiles = 0x2010064;

// 30 days, or 2,592,000 s. `shortestStream` starts from this bound and takes only what is strictly
// below it, so a stream of 30 days or longer is never chosen as the reference.
constexpr double kLongestStreamSeconds = 30 * 24 * 3600.0;

// Both bounds are exclusive: 0x2010001 to 0x2010063 match. A null preset counts as not PSP.
bool isPsp(const OvPreset* preset) {
  return preset && preset->profile() > kBeforePspProfiles && preset->profile() < kAfterPspProfiles;
}

// `note` is printed directly before "duration=", so a text that is not empty has to bring its own
// separator, as in "updated in-out pts, ".
void logTimes(int level, const OvIStream& stream, const char* note) {
  ov_dbg()->log(level, "[Task] %s: %sduration=%f, in=%f, out=%f, eff.dur=%f", describeStream(stream).c_str(), note,
                stream.duration().seconds(), stream.inPoint().seconds(), stream.outPoint().seconds(),
                stream.effectiveDuration().seconds());
}

// The first of the shortest video streams or, without video, of all; -1 when there is none.
int shortestStream(const OvIStreamList& streams) {
  const bool hasVideo = streams.nrStreams(OV_STREAM_VIDEO) > 0;
  MediaTime shortest(kLongestStreamSeconds, OV_TIMESCALE);
  int index = -1;
  for (int i = 0; i < streams.size(); ++i) {
    const OvIStream& stream = *streams[i];
    logTimes(OV_LOG_DEBUG, stream, "");
    // The comparison is strict, so the first of equals wins: video lengths of 10, 8 and 8 s give
    // the second stream. Once there is video, audio is passed over even if it is shorter.
    if ((hasVideo && stream.type != OV_STREAM_VIDEO) || stream.effectiveDuration() >= shortest) continue;
    shortest = stream.effectiveDuration();
    index = i;
  }
  return index;
}

void align(OvIStream& stream, const OvIStream& reference) {
  const MediaTime length = reference.effectiveDuration();
  const bool isAudio = stream.type == OV_STREAM_AUDIO;
  // The reference has its own length and so leaves here unchanged, which lets the caller align the
  // streams in any order. Subpictures are never trimmed.
  if (stream.effectiveDuration() == length || (!isAudio && stream.type != OV_STREAM_VIDEO)) return;
  // Audio from the same decoder or file has to start where the reference starts, or the two would
  // drift apart. With a reference from 5 s and 20 s long, longer audio ends up at 5 to 25 s.
  if (isAudio && (stream.decoder == reference.decoder || stream.filename() == reference.filename())) {
    stream.setInPoint(reference.inPoint());
  }
  // Measured again, because the new in-point may have changed what is left. Streams are only cut:
  // one shorter than the reference keeps its out-point.
  if (stream.effectiveDuration() > length) stream.setOutPoint(stream.inPoint() + length);
  logTimes(OV_LOG_INFO, stream, "updated in-out pts, ");
}

}  // namespace

// The checks stop at the first failure, whose text becomes the task's last error. The encoder is
// tested first because the later steps dereference it.
int OvTask::checkStreams() {
  if (!_encoder || _links.empty()) return setError(OV_ERR_FAILED, "No connected streams / sources not defined");
  const bool hasVideo = getLink(OV_STREAM_VIDEO, 0);
  const bool hasAudio = getLink(OV_STREAM_AUDIO, 0);
  const OvMuxer* muxer = _encoder->muxer();
  const Any videoNecessary = muxer ? muxer->getParam("videoNecessary") : Any();
  if (videoNecessary && !hasVideo) {
    // A muxer may give its own error text in place of a plain yes. It goes through "%s", so a
    // percent sign in it is printed and not read as a format. `muxer` cannot be null here, since
    // only a muxer sets the value.
    if (videoNecessary.isText()) return setError(OV_ERR_FAILED, "%s", videoNecessary.utf8().c_str());
    return setError(OV_ERR_FAILED, "%s requires video stream", muxer->displayName());
  }
  if (const int status = checkMultiView()) return status;
  if (isPsp(_encoder->activePreset()) && !(hasVideo && hasAudio)) {
    return setError(OV_ERR_FAILED, "PSP files require both video and audio streams");
  }
  return OV_OK;
}

// Compares the views of each linked video pair; a missing count stands for 1. A source with 1 view
// fails for an encoder that needs 2, while 2 views into an encoder for 1 pass with a warning.
int OvTask::checkMultiView() {
  for (const TransLink* link : linksOfType(*this, OV_STREAM_VIDEO)) {
    Any answer = link->decoder()->getVideoParam(link->decStreamNr(), "nrViews");
    const int available = answer.asInt32(1);
    const OvVideoEncoder* encoder = _encoder->videoEncoder(link->encStreamNr());
    OV_ASSERT(encoder, "checkMultiview: video encoder is Null");
    // `answer` still holds the decoder's count, so an encoder that leaves it untouched is taken to
    // need exactly what the source has.
    encoder->getParam("nrViews", answer);
    const int needed = answer.asInt32(1);
    if (needed > 1 && available < needed) {
      return setError(OV_ERR_TOO_FEW_VIEWS,
                      "Source contains only %d view(s), encoder requires multi-view source with %d views.", available,
                      needed);
    }
    if (available > needed) {
      ov_log()->warning("Source contains %d views and encoder requires %d, views above %d will be discarded.",
                        available, needed, needed);
    }
  }
  return OV_OK;
}

int OvTask::checkSmartRender(AnyDict* result) const {
  if (!_encoder || _links.empty()) return 0;
  AnyVector streams;
  for (const TransLink* link : linksOfType(*this, OV_STREAM_VIDEO)) {
    if (askSmartRenderPossible(encoderOf(*link), smartRenderParams(*link))) streams.append(link->encStreamNr());
  }
  // Merged into the caller's dictionary, whose other keys stay. The early return above leaves
  // `result` as it was, without a "vids" entry.
  if (result) result->update(AnyDict("vids", streams, "auds", AnyVector(), "subs", AnyVector()));
  return streams.size();
}

int OvTask::checkMultiPass(TPtrList<TransLink>* twoPass) const {
  TPtrList<TransLink> found;
  for (TransLink* link : linksOfType(*this, OV_STREAM_VIDEO)) {
    if (encoderOf(*link).getParam("twoPassPossible")) found.append(link);
  }
  // Entries already in the caller's list stay, and the return value counts only the new ones. The
  // pointers still belong to the task.
  if (twoPass) twoPass->extend(found);
  return found.size();
}

// Works on temporary streams, one for each link in the same order, so that index i means the same
// in both loops. Without links the list is empty and the adjustment ends in OV_FAIL.
int OvTask::checkDurations() {
  std::vector<OvIStream> streams;
  for (const TransLink* link : _links) {
    streams.emplace_back(link->decoder(), link->type(), link->decStreamNr()).params = link->processParams();
  }
  OvIStreamList list;
  // The addresses are taken only once the vector is complete, because its growth would move the
  // elements.
  for (OvIStream& stream : streams) list.append(&stream);
  const int status = segmentAdjustDurations(&list);
  for (int i = 0; i < nrLinks(); ++i) {
    if (const InOutPoints* points = streams[i].params.inOutPoints()) _links[i]->processParams().setInOutPoints(*points);
  }
  return status;
}

int OvTask::segmentAdjustDurations(OvIStreamList* streams, int* reference) {
  const int shortest = streams ? shortestStream(*streams) : -1;
  if (shortest < 0) {
    ov_dbg()->error("BatchTask: invalid streams in segmentAdjustDurations");
    OV_FAIL("BatchTask.segmentAdjustDurations");
  }
  if (reference) *reference = shortest;
  for (OvIStream* stream : *streams) align(*stream, *streams->at(shortest));
  return OV_OK;
}
