// The members of OvTask that save it and build it again.

#include <algorithm>
#include <memory>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/log_buffer.h"
#include "core/base/util.h"
#include "core/batch/detail/restoring.h"
#include "core/batch/task_state.h"
#include "core/codec/factory.h"
#include "core/transcode/task.h"
#include "core/value/record.h"

namespace {

// Turns a task into a dictionary and builds tasks from one. Storing writes the encoder, one file
// entry per decoder and one slot per output stream, each with at most one source, so the result
// has a single segment. Restoring checks the structure, restores the encode pipe, reopens the
// files and links segment 0 of each slot, and passes ownership to the caller only after the last
// link. A second way back takes the saved state as a template and feeds its outputs from a decoder
// that the caller supplies.
AnyDict storeSlot(const OvTask& task, const OvOStream& output) {
  AnyDict slot("type", output.type);
  const TransLink* link = task.getLinkForOutput(output.type, task.encoder()->indexOfStreamInType(&output));
  // An output without a link still gets its slot, with nothing but the type, so that slot numbers
  // stay equal to output numbers. `linkSlot` later warns about such a slot and goes on.
  if (!link) return slot;
  slot.ensureVector("sources").append(AnyDict{{"file", link->decoder()->getParam("filename")},
                                              {"stream", Pair(output.type, link->decStreamNr())},
                                              {"process", link->processParams()}});
  return slot;
}

// Returns why a decoder refused its saved state, which fails the task; empty when none did.
std::string reopenFiles(const OvTaskState& state, OvFileOpenCb* callback, OvDPipeList& decoders) {
  for (const Any& entry : state.inputFiles()) {
    const auto& file = asRecord<OvTaskState::File>(entry);
    RestoredDecoder restored = restoreDecoderFrom(file.filename(), file.decoder(), callback);
    if (restored.decoder) {
      decoders.append(restored.decoder.release());
      continue;
    }
    // The two failures differ: a refused state ends the restoring, while a file that merely did
    // not open is skipped. The task can then still be built if no slot needs that file.
    if (!restored.refusal.empty()) return refusedStateText(state, file.filename(), restored.refusal);
    ov_dbg()->warning("Task.restore: failed to open %s", file.filename().utf8().c_str());
  }
  return {};
}

// Returns the result of the link, or OV_OK for a slot that gets none.
int linkSlot(OvTask& task, const OvTaskState& state, int slot, const OvDPipeList& decoders) {
  const OvOStream* output = task.encoder()->stream(slot);
  if (state.stream_in(slot).empty()) return OV_OK;
  OV_ASSERT(state.stream_in(slot)["type"] == output->type);
  if (state.nrSources(slot) == 0) {
    ov_dbg()->warning("OvTask::restore: No source(s) defined for stream %d", slot);
    return OV_OK;
  }

  const OvTaskState::Source& source = state.source(slot, 0);
  OV_ASSERT(source.filename().isText());
  OV_ASSERT(source.type() == output->type);
  // The predicate is true for a decoder whose stream already feeds an output of this task. When no
  // decoder is left for the source, the assertion below ends the restoring.
  OvDecodePipe* decoder = freeDecoderOf(decoders, source.filename(), [&](const OvDecodePipe* candidate) {
    return task.linkedTo(candidate, source.type(), source.number()) >= 0;
  });
  OV_ASSERT(decoder, "no available decoders, decoder must be cloned...");
  selectIfNeeded(*decoder, source.type(), source.number());
  // The link wants the number within the type, not the slot. For the outputs video, audio, audio,
  // slot 2 is audio stream 1.
  const int encStream = task.encoder()->indexOfStreamInType(output);
  return task.link(decoder, source.type(), source.number(), encStream, source.processParams());
}

// The settings that make sense for any input.
ProcessParams templateParams(const ProcessParams& saved, int type) {
  // Starts from the defaults, so whatever is not copied here stays behind with the old input.
  ProcessParams params;
  if (saved.filters()) params.setFilters(*saved.filters());
  if (saved.smartRender() != 0) params.setSmartRender(saved.smartRender());
  if (type == OV_STREAM_AUDIO && saved.audioChannelMap()) params.setAudioChannelMap(*saved.audioChannelMap());
  return params;
}

// Feeds the outputs of one type from the streams of `decoder`, and removes those that are left over.
bool linkFromTemplate(OvTask& task, const OvTaskState& state, OvDecodePipe& decoder, int type) {
  OvEncodePipe& pipe = *task.encoder();
  // A negative count is taken as 0; otherwise the loop below would go on to remove stream -1.
  // Streams go from the end, so the numbers of the others stay valid: with three outputs and two
  // inputs, number 2 goes, while 0 and 1 still match their saved slots.
  const int inputs = std::max(decoder.nrStreams(type), 0);
  while (pipe.nrStreams(type) > inputs) pipe.removeStream(type, pipe.nrStreams(type) - 1);
  if (inputs > pipe.nrStreams(type)) {
    ov_dbg()->warning("[Task] fromStateWithSource - input contains more streams than required by output.");
  }
  for (int n = 0; n < pipe.nrStreams(type); ++n) {
    decoder.select(type, n);
    // The saved slot is looked up by type and number in `state`, which the removals above do not
    // touch. Only a negative result is a failure.
    if (task.link(&decoder, type, n, n, templateParams(state.processParams(Pair(type, n), 0), type)) < 0) return false;
  }
  return true;
}

}  // namespace

void OvTask::store(AnyDict& state, int) const {
  OV_ASSERT(_encoder, "Task.store: encoder is not set");
  AnyDict saved{{"__version__", "2.0"},
                {"__class__", kTaskStateClass},
                {"filename", _encoder->getParam("filename")},
                {"postProcess", _postprocessCommand}};
  _encoder->store(saved.ensureDict("encoder"));

  AnyVector& files = saved.ensureVector("files");
  for (const OvDecodePipe* decoder : _decoders) {
    // The entry is appended first, and the decoder then writes its state straight into the
    // "decoder" dictionary inside it.
    decoder->store(files.append(AnyDict("filename", decoder->getParam("filename"))).ensureDict("decoder"));
  }
  AnyVector& slots = saved.ensureVector("streams");
  for (const OvOStream* output : _encoder->streams()) slots.append(storeSlot(*this, *output));
  // Everything is collected aside, so `state` keeps its former content until the whole task has
  // been stored.
  state = std::move(saved);
}

void OvTask::_checkStructure(const OvTaskState& state) {
  const auto require = [&](bool sound, const char* detail) {
    if (sound) return;
    setError(OV_ERR_INVALID_ARG, "Task.restore: Invalid task state structure%s", detail);
    OV_FAIL(errorDesc());
  };
  require(state["__version__"].isString(), "");
  require(state["__class__"] == kTaskStateClass, "");
  // This covers a state without encoder settings too.
  require(state.nrStreams() > 0, " - no output streams");
}

int OvTask::restore(const OvTaskState& state, OvDPipeList* decoders, OvEncodePipe** ep, int, OvFileOpenCb* cb) {
  OV_ASSERT(decoders && ep);
  // The old links go before anything is checked, so a failed restore does not bring them back.
  unlink();
  *ep = nullptr;
  _checkStructure(state);

  CodecPtr<OvEncodePipe> pipe = requireEncodePipe();
  if (const int status = pipe->restore(state.encoder())) return setError(status, "Task.restore: %s", pipe->errorDesc());
  if (state.outputFilename().isText()) pipe->setFilename(state.outputFilename());

  if (state.inputFiles().empty()) {
    setError(OV_ERR_INVALID_ARG, "Task.restore: invalid task state structure - no input file(s) specified");
    OvUtil::debugOutDict(state);
    OV_FAIL(errorDesc());
  }
  // Holds the decoders until `handOver`, so a return before that leaves the caller's list as it
  // was.
  OwnedDecoders reopened;
  if (const std::string refusal = reopenFiles(state, cb, reopened); !refusal.empty()) {
    return setError(OV_ERR_INVALID_VALUE, "Task.restore: %s", refusal.c_str());
  }
  if (reopened.empty()) return setError(OV_ERR_FILE_READ, "Task.restore: no input file(s) successfully opened");

  // Declared after `pipe` and `reopened`, so on an early exit it runs before they are destroyed,
  // and the task is disconnected while both still exist.
  ScopeExit undo([&] { disconnect(*this); });
  setEncoder(pipe.get());
  for (int slot = 0; slot < state.streams_in().size(); ++slot) {
    if (const int result = linkSlot(*this, state, slot, reopened); result < 0) return result;
  }
  setPostprocessCommand(state.postprocessCommand());
  // From here on the caller has the decoders and, through `ep`, the pipe. Dismissing `undo` keeps
  // the links that were just made.
  reopened.handOver(*decoders);
  undo.dismiss();
  *ep = pipe.release();
  return OV_OK;
}

OvTask* OvTask::fromState(const OvTaskState& state, OvDPipeList* decoders, OvEncodePipe** ep, int flags,
                          OvFileOpenCb* cb) {
  auto task = std::make_unique<OvTask>();
  // Even OV_WARNINGS leaves no task: the encode pipe has then given up halfway.
  if (task->restore(state, decoders, ep, flags, cb) == OV_OK) return task.release();
  decoders->deleteAll();
  return nullptr;
}

OvTask* OvTask::fromStateWithSource(const OvTaskState& state, OvDecodePipe* dp, int typeMask) {
  OV_ASSERT(dp);
  CodecPtr<OvEncodePipe> pipe = requireEncodePipe();
  if (pipe->restore(state.encoder()) != OV_OK) return nullptr;

  // Declared after `pipe`, so that a return on failure destroys the task before the encoder it
  // refers to.
  auto task = std::make_unique<OvTask>();
  task->setEncoder(pipe.get());
  for (const int type : OV_STREAM_TYPES) {
    // Only the types in `typeMask` are required. If audio is not among them and the input has
    // none, `linkFromTemplate` removes the audio outputs and the task is still made.
    if ((typeMask & type) && pipe->nrStreams(type) > 0 && dp->nrStreams(type) == 0) {
      ov_log()->error("Can not create task, input file does not contain enough streams");
      return nullptr;
    }
    if (!linkFromTemplate(*task, state, *dp, type)) return nullptr;
  }
  task->setPostprocessCommand(state.postprocessCommand());
  task->debugOutLinks();
  // No separate pointer to the pipe is returned; the caller reaches it as the encoder of the task.
  pipe.release();
  return task.release();
}
