/*
 * Makes an analysis pass with copies of the task's multi-pass video encoders, in a pipe that has
 * no muxer. `plan` fills `_analysed`; `open` then makes a statistics object, a stream and a link
 * for each entry, so one index means the same stream in all of these lists. After the links have
 * been stepped, `rewind` needs them for its seeks, so it comes before `discardEncoders`, which
 * drops links and pipe but keeps the statistics for `offerStatistics`.
 */
#include "core/transcode/detail/first_pass.h"

#include "core/base/dbg_log.h"
#include "core/base/detail/outcome.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/plugin_names.h"
#include "core/preset/preset.h"
#include "core/stream/buf_stream.h"
#include "core/stream/detail/metadata_names.h"
#include "core/transcode/detail/link_support.h"

namespace {

// Decides both how `_addEncoder` initialises the statistics object and whether `statisticsFiles`
// lists its names.
bool writesOwnStatistics(const OvCodec& encoder) {
  return isOneOf(encoder.name(), {OV_PLUGIN_DIVX_ENCODER, OV_PLUGIN_H264_ALTERNATIVE_ENCODER});
}

// Index 3 adds "03"; from 100 on the number takes three digits.
Any statisticsName(const Any& base, int index) { return Any::strcat(base, ovFormat("%02d", index)); }

// A dummy passes on just its file name. Otherwise the encoder gets the address of metadata that
// `statistics` holds, so that object must outlive the encoder's use of it.
int giveStatistics(OvCodec& encoder, OvMetadataFile& statistics) {
  const Any meta = statistics.isDummy() ? statistics.filename() : Any::pointer(statistics.metadata());
  return withoutWarnings(encoder.setParam("meta", meta));
}

}  // namespace

bool FirstPass::plan(const OvTask& task) { return task.checkMultiPass(&_analysed) > 0; }

// Needs a preceding `plan`. The first failure is returned at once, and what was made until then
// stays in the members.
int FirstPass::open(const OvTask& task, const Any& baseName) {
  _pipe.reset(OvEncodePipe::create());
  if (!_pipe) return OV_ERR_NO_INSTANCE;
  if (const int status = _pipe->applyPreset(task.encoder()->getParam("profile").asInt32())) return status;
  if (const int status = _pipe->setMuxer(nullptr)) return status;

  const Any base = baseName.isValid() ? baseName : OvUtil::makeMetaName(ov_registry()->tempDir());
  // All streams are added before the first link, since `_addLink` looks its stream up in the pipe
  // by number.
  for (int i = 0; i < _analysed.size(); ++i) {
    if (const int status = _addEncoder(encoderOf(*_analysed[i]), statisticsName(base, i))) return status;
  }
  AnyVector params;
  OvTask::makeOpenParams(task, _analysed, &params);
  for (int i = 0; i < _analysed.size(); ++i) {
    if (const int status = _addLink(*_analysed[i], params[i].asDict())) return status;
  }

  const int status = _pipe->open();
  if (status != OV_OK) ov_dbg()->error("First (analyze) pass error");
  return status;
}

// Repeats the check of `plan` on a local list, so it needs no open pass. Encoders that write their
// own statistics still use up an index: if the first of two does, the one name asked for ends in
// "01".
AnyVector FirstPass::statisticsFiles(const OvTask& task, const Any& baseName) {
  TPtrList<TransLink> analysed;
  task.checkMultiPass(&analysed);
  AnyVector files;
  for (int i = 0; i < analysed.size(); ++i) {
    if (!writesOwnStatistics(encoderOf(*analysed[i]))) files.extend(metadataFileNames(statisticsName(baseName, i)));
  }
  return files;
}

int FirstPass::_addEncoder(const OvCodec& model, const Any& statisticsFile) {
  OvMetadataFile& statistics = *_statistics.emplace_back(std::make_unique<OvMetadataFile>());
  statistics.init(statisticsFile, writesOwnStatistics(model));
  AnyDict state;
  model.store(state);
  const Any chapters = model.getParam("chapters");
  // Chapters travel beside the stored state and are set once more as a parameter after the
  // restore.
  if (!chapters.asVector().empty()) state.set("chapters", chapters);

  const int stream = _pipe->addVideoStream(state["name"]);
  if (stream < 0) return stream;
  OvVideoEncoder& copy = *_pipe->videoEncoder(stream);
  if (const int status = withoutWarnings(copy.restore(state))) return status;
  if (state.contains("chapters")) copy.setParam("chapters", state["chapters"]);
  if (const int status = giveStatistics(copy, statistics)) return status;
  // Comes after the restore, so that restored settings cannot replace it.
  return withoutWarnings(copy.setParam("firstPass", 1));
}

int FirstPass::_addLink(const TransLink& model, const AnyDict& params) {
  // The count of links so far is the stream number: 0 for the first link. This holds because
  // encoders and links are added in the same order.
  const int stream = static_cast<int>(_links.size());
  TransVLink& link = *_links.emplace_back(std::make_unique<TransVLink>());
  if (const int status = link.init(model.decoder(), model.decStreamNr(), _pipe.get(), stream)) return status;
  _pipe->videoStream(stream)->stream->setEnabled(true);
  return link.open(&params);
}

TPtrList<TransLink> FirstPass::links() const {
  TPtrList<TransLink> links;
  for (const auto& link : _links) links.append(link.get());
  return links;
}

int FirstPass::close(bool abort) { return withoutWarnings(abort ? _pipe->abort() : _pipe->close()); }

// The link reads from the same decoder as the real one, which is why its position must be put
// back. A failed seek does not stop the others; the codes are ORed, so compare the result with
// OV_OK and do not read it as one particular error.
int FirstPass::rewind() {
  int result = OV_OK;
  for (int index = 0; const auto& link : _links) {
    result |= withoutWarnings(link->decoder()->seek(link->inPoint(), link->type(), link->decStreamNr()));
    ov_dbg()->debug("Analyze, seeking stream %d to %f seconds", index++, link->inPoint().seconds());
  }
  return result;
}

void FirstPass::discardEncoders() {
  // The links were given a pointer to the pipe, so they go first.
  _links.clear();
  _pipe.reset();
}

int FirstPass::offerStatistics() {
  for (int i = 0; i < _analysed.size(); ++i) {
    if (const int status = giveStatistics(encoderOf(*_analysed[i]), *_statistics[i])) return status;
  }
  return OV_OK;
}

// Replaces the addresses that `giveStatistics` handed out by null. Call it before
// `deleteStatistics`, which frees what they point to.
void FirstPass::withdrawStatistics() {
  for (const TransLink* link : _analysed) {
    guardedCall("Transcoder", [&] { encoderOf(*link).setParam("meta", Any::pointer(nullptr)); });
  }
}
