// What a run does before its job starts.

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/arch/detail/file_claim.h"
#include "core/arch/detail/file_system.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/file_id.h"
#include "core/base/detail/outcome.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/module_names.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/stream_path.h"
#include "core/transcode/detail/job_files.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/detail/transcode_run.h"
#include "core/transcode/video_link.h"

namespace {

// The files besides the output proper that are written once the links are open.
AnyVector sideFilesOf(const OvTask& task, const TranscodeSettings& settings) {
  AnyVector files(streamIconFile(*task.encoder()), settings.logTask["file"]);
  AnyVector links;
  OvTask::makeOpenParams(task, task.links(), &links);
  for (const Any& link : links) {
    for (const Any& report : link.asDict().getVector("qualityStats")) files.append(report.asDict()["file"]);
    const FiltersState effects(link.asDict().getDict("effects"));
    for (const AnyDict* filter : effects.getActive()) {
      if (filter->get("name") == kRawDumpName) files.append(filter->get("filename"));
    }
  }
  return files;
}

void seekMetaSources(TransLink& link) {
  for (int i = 0; i < link.nrMetaSources(); ++i) {
    OvDecodePipe* source = link.metaSource(i);
    if (source == link.decoder()) continue;
    const int type = source->nrVideoStreams() > 0 ? OV_STREAM_VIDEO : OV_STREAM_SUBPIC;
    source->seek(link.inPoint(), type, link.metaSourceStreamNr(i));
  }
}

// Runs the call, and gives OV_ERR_FAILED for an exception of the library's.
template <class Call>
int catchLibraryException(Call call) {
  try {
    return call();
  } catch (const OvException& error) {
    logException("Transcoder", error.what());
    return OV_ERR_FAILED;
  }
}

}  // namespace

int TranscodeRun::open() {
  // What a job has begun to write when it cannot start is no output.
  NewOutputs created;
  try {
    const int status = _open();
    if (status != OV_OK) _undoOpen(created);
    // The encode pipe of a job with two passes opens in the job.
    _begun.take(created);
    if (status == OV_OK) _shared.markStarting();
    return status;
  } catch (const OvAssertFailure&) {
    // A broken precondition is the caller's to see.
    _undoOpen(created);
    throw;
  } catch (...) {
    // Whatever else a codec throws, the host gets a failure.
    const std::string text = currentExceptionText();
    logException("Transcoder", text);
    _undoOpen(created);
    return _shared.setError(OV_ERR_FAILED, text);
  }
}

void TranscodeRun::_undoOpen(NewOutputs& created) {
  _undo();
  created.discard();
}

int TranscodeRun::_open() {
  OV_ASSERT(_pipe, "Transcoder.transcode: Encoder not set!");
  _lendSettingsToTask();
  if (const int status = _refuseSideFilesOverOutputs()) return status;
  ClaimsAhead ahead;
  if (const int status = _claimOutputs(ahead)) return status;
  if (const int status = _refuseStatisticsOfBefore()) return status;
  if (const int status = _startLogFile()) return status;
  if (const int status = _checkTask()) return status;
  if (const int status = _refuseOverwriting(sideFilesOf(_task, _settings))) return status;
  if (const int status = _openLinks()) return status;
  if (const int status = _seekInputs()) return status;
  _describeInputToMuxer();
  _copyMetadata();
  if (const int status = _refuseOverwriting(everyFileWrittenBy(*_pipe))) return status;

  const int status = _settings.twoPass ? OV_OK : _openPipe();
  // The job does not depend on either record.
  guardedCall("Transcoder", [&] { _logTranscoderSettings(); });
  if (status != OV_OK) return _shared.copyError(status, _pipe->errorDesc());
  guardedCall("Transcoder", [&] { _transcodeLog(); });
  return OV_OK;
}

void TranscodeRun::_lendSettingsToTask() {
  ProcessParams audio;
  audio.setSmartRender(_settings.smartRender);
  if (!_settings.connMatrix.empty()) audio.setAudioChannelMap(_settings.connMatrix);
  if (!_settings.audioEffects.empty()) audio.setFilters(FiltersState(_settings.audioEffects));
  _task.setProcessParams(audio, OV_STREAM_AUDIO);

  ProcessParams video;
  video.setSmartRender(_settings.smartRender && !_settings.twoPass);
  if (!_settings.chapters.empty()) video.setChapterPoints(_settings.chapters);
  if (!_settings.effects.empty()) video.setFilters(FiltersState(_settings.effects));
  _task.setProcessParams(video, OV_STREAM_VIDEO);
}

Any TranscodeRun::_logFileName() const {
  return _settings.writeLogfile ? Any::strcat(_pipe->getFilename(), ".log") : Any();
}

int TranscodeRun::_startLogFile() {
  const Any file = _logFileName();
  if (const int status = _refuseOverwriting(AnyVector(file))) return status;
  // Starting it would empty the log of the job that writes it.
  if (const std::string conflict = writerConflict(file); !conflict.empty()) {
    return _shared.setError(OV_ERR_FILE_WRITE, conflict);
  }
  // The job's log is its own: the message buffer's file, if the host set one, stays the host's.
  if (!file.isValid()) return OV_OK;
  // The job runs without it, but the host is told at once.
  if (!_job->openLog(file)) {
    ov_log()->warning("Failed to open the log file %s for writing; the job runs without it", file.utf8().c_str());
    return OV_OK;
  }
  ov_dbg()->debug("Transcoder: Logging to %s", file.utf8().c_str());
  return OV_OK;
}

// Every file that the job will write is held before any is emptied, so that a job refused one of them leaves all as
// they were.
int TranscodeRun::_claimOutputs(ClaimsAhead& ahead) {
  const auto refuse = [&](const Any& file, int error) {
    if (error != 0) {
      return _shared.setError(OV_ERR_FILE_WRITE, ovFormat("Unable to open output file %s: %s", file.utf8().c_str(),
                                                          systemErrorText(error).c_str()));
    }
    return _shared.setError(OV_ERR_FILE_WRITE, heldOutputText(file));
  };
  // An encode pipe left open by the job before goes on in the files it holds.
  AnyVector files = _pipe->getState() == OvCodec::State::Open ? AnyVector() : writtenFilesOf(*_pipe);
  files.extend(sideFilesOf(_task, _settings));
  for (const Any& file : files) {
    if (file.isText() && !ahead.claim(file)) return refuse(file, errno);
  }
  // The job runs without a log that cannot be written, as its start says; only another writer's hold refuses it.
  if (const Any log = _logFileName(); log.isText() && !ahead.claim(log) && errno == 0) return refuse(log, 0);
  return OV_OK;
}

// The analysis removes the statistics files that it made when it ends, so one that is there already is not its own.
int TranscodeRun::_refuseStatisticsOfBefore() {
  if (!_settings.twoPass || !_settings.metaName.isValid()) return OV_OK;
  for (const Any& file : FirstPass::statisticsFiles(_task, _settings.metaName)) {
    if (!fileStatus(systemPath(file))) continue;
    return _shared.setError(OV_ERR_FILE_WRITE, ovFormat("Statistics file '%s' exists already", file.utf8().c_str()));
  }
  return OV_OK;
}

int TranscodeRun::_checkTask() {
  AnyVector reasons;
  const int legality = _task.checkLegal(&reasons);
  if (legality == OV_ERR_ILLEGAL_TASK) return _shared.setError(legality, reasons.join("\n").utf8());
  if (legality == OV_WARNINGS) _shared.setErrorCode(legality);
  return _task.checkStreams() == OV_OK ? OV_OK : _shared.copyError(OV_ERR_FAILED, _task.errorDesc());
}

// A record of the job, such as its task log or a quality report, under the name of an output would take that output's
// place. Most outputs do not exist yet, so a name is compared in its folder.
int TranscodeRun::_refuseSideFilesOverOutputs() {
  // A bare name is in the current folder.
  const auto folderOf = [](const Any& path) {
    const Any folder = OvFile::getPath(path);
    return folder.utf8().empty() ? Any(".") : folder;
  };
  const auto sameName = [&](const Any& a, const Any& b) {
    return sameFile(a, b) || (OvFile::getFilename(a) == OvFile::getFilename(b) && sameFile(folderOf(a), folderOf(b)));
  };
  AnyVector sideFiles = sideFilesOf(_task, _settings);
  sideFiles.append(_logFileName());
  const AnyVector outputs = writtenFilesOf(*_pipe);
  for (const Any& sideFile : sideFiles) {
    if (!sideFile.isText()) continue;
    if (std::ranges::none_of(outputs, [&](const Any& output) { return sameName(sideFile, output); })) continue;
    return _shared.setError(OV_ERR_FILE_WRITE,
                            ovFormat("Side file '%s' would overwrite an output", sideFile.utf8().c_str()));
  }
  return OV_OK;
}

int TranscodeRun::_refuseOverwriting(const AnyVector& outputs) {
  std::vector<FileId> inputs;
  for (const OvDecodePipe* decoder : _task.decoders()) {
    for (const Any& input : inputFilesOf(*decoder)) {
      if (const std::optional<FileId> id = fileId(input)) inputs.push_back(*id);
    }
  }
  for (const Any& output : outputs) {
    const std::optional<FileId> id = fileId(output);
    if (!id || std::ranges::find(inputs, *id) == inputs.end()) continue;
    return _shared.setError(OV_ERR_FILE_WRITE,
                            ovFormat("Output file '%s' would overwrite an input", output.utf8().c_str()));
  }
  return OV_OK;
}

int TranscodeRun::_openLinks() {
  AnyVector params;
  OvTask::makeOpenParams(_task, _task.links(), &params);
  for (int i = 0; i < _task.nrLinks(); ++i) {
    const TransLink& link = *_task.getLink(i);
    const std::string refusal = inOutPointsRefusal(params[i].asDict(), link.type(), link.decStreamNr());
    if (!refusal.empty()) return _shared.setError(OV_ERR_INVALID_VALUE, refusal);
  }
  // Video first, so that the sound that goes with it can be cut at its frames.
  for (const int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    for (int i = 0; i < _task.nrLinks(); ++i) {
      TransLink* link = _task.getLink(i);
      if (link->type() != type) continue;
      AnyDict& own = params[i].asDict();
      if (type == OV_STREAM_AUDIO) _cutWithItsVideo(*link, own, params);
      if (catchLibraryException([&] { return link->open(&own); }) != OV_OK) {
        return _shared.setError(OV_ERR_FAILED, "Can not open transcode link");
      }
    }
  }
  return OV_OK;
}

// Sound asked for the same part as the video that it goes with, the one of its own input or else the task's first, is
// cut where the video's frames begin and end: a frame and its sound stay together.
void TranscodeRun::_cutWithItsVideo(const TransLink& audio, AnyDict& params, const AnyVector& allParams) {
  int video = -1;
  for (int i = 0; i < _task.nrLinks(); ++i) {
    const TransLink& link = *_task.getLink(i);
    if (link.type() != OV_STREAM_VIDEO) continue;
    if (video < 0 || link.decoder() == audio.decoder()) video = i;
    if (link.decoder() == audio.decoder()) break;
  }
  if (video < 0 || !params["inOutPoints"].isVector()) return;
  if (allParams[video].asDict()["inOutPoints"] != params["inOutPoints"]) return;
  params.set("inOutPoints", static_cast<const TransVLink*>(_task.getLink(video))->framePoints());
}

int TranscodeRun::_seekInputs() {
  for (TransLink* link : _task.links()) {
    if (const std::string refusal = inPointRefusal(*link); !refusal.empty()) {
      return _shared.setError(OV_ERR_INVALID_VALUE, refusal);
    }
    if (withoutWarnings(link->decoder()->seek(link->inPoint(), link->type(), link->decStreamNr())) != OV_OK) {
      return _shared.setError(OV_ERR_FAILED,
                              ovFormat("Seek input %s #%d to %f failed, aborting", OvStreamPath::typeName(link->type()),
                                       link->decStreamNr(), link->inPoint().seconds()));
    }
    seekMetaSources(*link);
  }
  return OV_OK;
}

void TranscodeRun::_describeInputToMuxer() {
  OvMuxer* muxer = _pipe->muxer();
  const int frames = ProgressSchedule::totalFrames(_task);
  if (muxer && frames > 0) catchLibraryException([&] { return muxer->setParam("_totalFrames", frames); });
}

void TranscodeRun::_copyMetadata() {
  const TransLink* video = _task.getLink(OV_STREAM_VIDEO, 0);
  const Any meta = video ? video->decoder()->getParam("meta") : Any();
  if (!meta.isDict()) return;
  OvMuxer* muxer = _pipe->muxer();
  if (muxer) trySetParam(*muxer, "meta", meta);

  const Any* start = meta.asDict().descendant("video.0.StartTimecode");
  const OvTimecode timecode = start && start->isString() ? OvTimecode(start->asString()) : OvTimecode();
  OvVideoEncoder& encoder = *_pipe->videoEncoder(0);
  const int offset = timecode.frameNr(encoder.getParam("framerate").asFramerate());
  trySetParam(encoder, "timecodeOffset", offset);
  if (muxer) trySetParam(*muxer, "timecodeOffset", offset);
}

int TranscodeRun::_openPipe() {
  if (_pipe->getState() == OvCodec::State::Open) return OV_OK;
  _openedPipe = true;
  const int status = _pipe->open();
  if (status != OV_WARNINGS) return status;
  // A component's warning may have made the pipe give up.
  return _pipe->getState() == OvCodec::State::Open ? OV_OK : OV_ERR_FAILED;
}
