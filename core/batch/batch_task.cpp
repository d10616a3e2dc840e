/*
 * Turns a saved task state into linked decoders and encoders. `restore` drives it: it rebuilds the
 * encode pipe, checks its streams against the state, opens the sources segment by segment, trims
 * them, sets the encoder and then links. The segment list keeps one entry for each saved segment,
 * and its status decides which entries are counted, trimmed and linked. Everything made on the way
 * belongs to local owners until the last steps of `restore`, so an early return or an exception
 * undoes the work.
 */
#include "core/batch/batch_task.h"

#include <algorithm>
#include <vector>

#include "core/base/dbg_log.h"
#include "core/base/detail/scope_exit.h"
#include "core/batch/batch_decoder.h"
#include "core/batch/detail/restoring.h"
#include "core/codec/factory.h"
#include "core/codec/stream_path.h"
#include "core/transcode/audio_muxer.h"
#include "core/transcode/detail/link_support.h"
#include "core/value/record.h"

namespace {

constexpr char kLinkFailed[] = "OvBatchTask.initFromState: unhandled condition";

// Segments and outputs are matched by position alone, so each saved stream must find an output of
// its own type and codec at the same index. Subpicture streams are compared by type only.
void checkOutputOrder(const OvEncodePipe& pipe, const OvEncodePipeState& saved) {
  for (int i = 0; i < saved.nrStreams(); ++i) {
    const OvOStream* output = i < pipe.nrStreams() ? pipe.stream(i) : nullptr;
    OV_ASSERT(output && output->type == saved.stream(i).type() &&
                  (output->type == OV_STREAM_SUBPIC || saved.stream(i).codecName() == output->encoder->name()),
              "BatchTask.initFromState: invalid output stream ordering in ep/ts");
  }
}

// The output that stream `slot` of a segment feeds.
const OvOStream& outputFor(const OvEncodePipe& pipe, const OvInputSegment& segment, int slot) {
  // `slot` is a position in both lists: slot 1 of every segment feeds stream 1 of the pipe, and
  // the two must agree in type.
  OV_ASSERT(slot < pipe.nrStreams() && pipe.stream(slot)->type == segment.streams[slot]->type,
            "BatchTask.restore: invalid stream ordering");
  return *pipe.stream(slot);
}

// A negative `fileIndex` means that the state holds no record for the file. It is then opened with
// defaults and an empty refusal, so only a file with a record can be refused.
RestoredDecoder openSource(const OvTaskState& state, const OvTaskState::Source& source, int fileIndex) {
  ov_dbg()->info("[Task] Need to make new decoder copy for stream %s#%d", OvStreamPath::typeName(source.type()),
                 source.number());
  if (fileIndex >= 0) {
    const auto& file = asRecord<OvTaskState::File>(state.inputFiles()[fileIndex]);
    return restoreDecoderFrom(file.filename(), file.decoder(), nullptr);
  }
  ov_dbg()->info("File open data not found in input files section. Using default open for %s",
                 source.filename().utf8().c_str());
  return {CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(source.filename())), {}};
}

int countWithStatus(const OvInputSegments& segments, int status) {
  return static_cast<int>(std::ranges::count(segments, status, &OvInputSegment::status));
}

void logSegments(const OvInputSegments& segments) {
  ov_dbg()->info("[Task] Input segment information:");
  if (const int failed = countWithStatus(segments, OV_SEGMENT_FAILED)) {
    ov_dbg()->info("[Task] * Failed to open required input file(s) for %d input segment(s).", failed);
  }
  // These numbers start at 1, whereas the error for a segment that cannot be added counts from 0:
  // its segment 0 is #1 here.
  for (int number = 1; const OvInputSegment* segment : segments) {
    ov_dbg()->info("[Task] Input segment #%d:", number++);
    if (segment->status == OV_SEGMENT_FAILED) ov_dbg()->info("[Task] * Ignored: could not open required file(s)");
    if (segment->status == OV_SEGMENT_DISABLED) ov_dbg()->info("[Task] + Skipped because disabled");
    if (segment->status != OV_SEGMENT_OPENED) continue;
    for (int index = 0; const OvIStream* stream : segment->streams) {
      ov_dbg()->info("[Task] + stream %d: %s (%p)", index++, describeStream(*stream).c_str(),
                     static_cast<void*>(stream->decoder));
    }
  }
}

VideoJobDescription videoJobFor(const OvCodec& encoder) {
  VideoJobDescription job;
  job.outWidth = encoder.getParam("width").asInt32();
  job.outHeight = encoder.getParam("height").asInt32();
  job.outFramerate = encoder.getParam("framerate").asFramerate();
  job.outFrameAspect = encoder.getParam("frameAspect").asDouble();
  // An encoder that selected a format takes only that one: any other would be converted twice, and lose precision.
  const Any selected = encoder.getParam("selectedFOURCC");
  // Without a selected format, the first entry of the encoder's input formats is used.
  job.outFourCC = selected.isValid() ? selected.asInt32() : encoder.getParam("inFOURCC").asVector()[0].asInt32(0);
  return job;
}

AudioJobDescription audioJobFor(const OvCodec& encoder) {
  AudioJobDescription job;
  job.outBitsPerSample = encoder.getParam("bitsPerSample").asInt32(kDefaultBitsPerSample);
  job.outSamplerate = encoder.getParam("samplerate").asInt32();
  job.outChannels = encoder.getParam("channels").asInt32();
  return job;
}

// A matrix fits when it has one entry for each output channel and each source named lies within
// the input. An entry is one source or a list of them. With 2 input channels, channel 2 does not
// fit, nor does a source without a channel, which reads as -1.
bool fits(const AnyVector& matrix, int inChannels, int outChannels) {
  const auto isChannel = [&](const Any& source) {
    const int channel = source.asDict().getInt32("channel", -1);
    return channel >= 0 && channel < inChannels;
  };
  return matrix.size() == outChannels && std::ranges::all_of(matrix, [&](const Any& entry) {
           return entry.isDict() ? isChannel(entry) : std::ranges::all_of(entry.asVector(), isChannel);
         });
}

// The batch decoder needs a map for every audio stream: the saved one if that fits, else the default.
void ensureChannelMap(OvIStream& stream, OvEncoder* encoder) {
  const int channels = encoder->getParam("channels").asInt32();
  const AnyVector* saved = stream.params.audioChannelMap();
  if (saved && fits(*saved, stream.channels(), channels)) return;
  // The default map comes from a muxer set up only for this: it stores its matrix, which then
  // replaces a missing or unfitting one.
  AudioMuxer defaults;
  defaults.init(stream.decoder, codecCast<OvAudioEncoder>(encoder), channels, nullptr, stream.number);
  AnyVector matrix;
  defaults.store(matrix);
  stream.params.setAudioChannelMap(matrix);
}

void appendSegment(OvBatchDecoder& decoder, const OvInputSegment& segment, const OvEncodePipe& pipe) {
  std::vector<OvIStream> copies;
  for (int slot = 0; slot < segment.streams.size(); ++slot) {
    const OvOStream& output = outputFor(pipe, segment, slot);
    OvIStream& copy = copies.emplace_back(*segment.streams[slot]);
    if (output.type == OV_STREAM_AUDIO) ensureChannelMap(copy, output.encoder);
  }
  OvBatchDecoder::InputSegment input;
  // Pointers are taken only now that `copies` has stopped growing, since an `emplace_back` may
  // move the elements. They are valid until this function returns.
  for (OvIStream& copy : copies) input.streams.append(&copy);
  OV_ASSERT(decoder.insertSegment(input) == OV_OK, decoder.errorDesc());
}

std::unique_ptr<OvBatchDecoder> createBatchDecoder(const OvInputSegments& segments, const OvEncodePipe& pipe) {
  auto decoder = std::make_unique<OvBatchDecoder>();
  decoder->init();
  for (const OvOStream* output : pipe.streams()) {
    // Subpicture outputs are refused here, so a task that has one can be linked only directly,
    // with a single opened segment.
    OV_ASSERT(output->type == OV_STREAM_VIDEO || output->type == OV_STREAM_AUDIO);
    if (output->type == OV_STREAM_VIDEO) decoder->addOutputVideoStream(videoJobFor(*output->encoder));
    if (output->type == OV_STREAM_AUDIO) decoder->addOutputAudioStream(audioJobFor(*output->encoder));
  }
  // Leaving out the others closes the gaps: with segments opened, failed, opened, the batch
  // decoder's segment 1 is the task's segment 2.
  for (const OvInputSegment* segment : segments) {
    if (segment->status == OV_SEGMENT_OPENED) appendSegment(*decoder, *segment, pipe);
  }
  return decoder;
}

}  // namespace

// Deleting a segment deletes its streams too. The list is emptied afterwards, so that a second
// call, such as the one from the destructor, finds nothing to delete.
void OvInputSegments::deleteAll() {
  for (const OvInputSegment* segment : *this) delete segment;
  clear();
}

OvBatchTask::OvBatchTask() = default;

// The links read the batch decoder, so they go first.
OvBatchTask::~OvBatchTask() {
  // This has to happen in the body: by the time the base destructor runs, the batch decoder and
  // the segments are already gone.
  guardedCall("Task", [&] { unlink(); });
}

// Null stands for a status other than OV_OK. An assertion raised by `restore` passes through to
// the caller, and the new task is deleted in both cases.
OvBatchTask* OvBatchTask::fromState(const OvTaskState& state, OvDPipeList* decoders, OvEncodePipe** ep, int flags) {
  auto task = std::make_unique<OvBatchTask>();
  return task->restore(state, decoders, ep, flags) == OV_OK ? task.release() : nullptr;
}

// Goes from user to used: the connections first, then the batch decoder, then the segments.
void OvBatchTask::_clear() {
  disconnect(*this);
  _batchDecoder.reset();
  _segments.deleteAll();
}

int OvBatchTask::restore(const OvTaskState& saved, OvDPipeList* decoders, OvEncodePipe** ep, int flags) {
  OV_ASSERT(decoders && ep);
  *ep = nullptr;
  // A task that is restored again starts from nothing, even if the new state is then rejected.
  _clear();
  // This covers a state without encoder settings too.
  OV_ASSERT(saved.nrStreams() > 0, "OvBatchTask::initFromState - invalid task struct, no output streams defined.");
  // `removeSlots` changes the state, so it works on a copy.
  OvTaskState state = saved;
  state.removeSlots();

  CodecPtr<OvEncodePipe> pipe = requireEncodePipe();
  if (const int status = pipe->restore(state.encoder())) {
    ov_dbg()->error("BachTask.restore: EncodePipe.restore failed.");
    setError(OV_ERR_FAILED, "%s", pipe->errorDesc());
    // The caller gets the pipe's own status, while the error kept in the task has the code
    // OV_ERR_FAILED.
    return status;
  }
  if (state.outputFilename().isText()) pipe->setFilename(state.outputFilename());
  checkOutputOrder(*pipe, state.encoder());
  if (state.nrSegments() < 1) {
    ov_dbg()->error("[Task] BatchTask.initFromState: No input segments defined, invalid task structure.");
    OV_FAIL();
  }

  // The order of these two matters: locals are destroyed in reverse, so `undo` clears links and
  // segments while the decoders in `opened`, and the pipe declared before them, still exist.
  OwnedDecoders opened;
  ScopeExit undo([&] { _clear(); });
  const int count = _openFiles(state, opened, flags);
  if (count < 0) return count;
  if (count == 0) {
    ov_dbg()->error("BatchTask.initFromState: No sucessfully opened / enabled input segments, bailing out.");
    return OV_ERR_SYNTAX;
  }
  // Trimming comes before linking, because linking passes on the streams with the parameters they
  // have at that moment.
  checkDurations();
  // Both ways of linking look up their outputs through `encoder()`, so it must be set first.
  setEncoder(pipe.get());
  // The only opened segment need not be the first: with failed, opened, disabled, the index is 1.
  count == 1 ? _linkDirectly(*segment(indexOfActualSegment(0))) : _linkThroughBatchDecoder();

  setPostprocessCommand(state.postprocessCommand());
  // Ownership leaves this function only here, after every step that can reject the state.
  opened.handOver(*decoders);
  undo.dismiss();
  *ep = pipe.release();
  return OV_OK;
}

// Returns the number of segments to play, or the failure of a file whose saved state is refused.
int OvBatchTask::_openFiles(const OvTaskState& state, OvDPipeList& decoders, int flags) {
  for (int i = 0; i < state.nrSegments(); ++i) {
    // The entry is added before its files are tried, so that indices match those of the state. It
    // counts as failed until its status is set.
    _segments.append(new OvInputSegment);
    OvInputSegment& added = *_segments.back();
    if ((flags & OV_RESTORE_SKIP_DISABLED) && !state.isSegmentEnabled(i)) {
      added.status = OV_SEGMENT_DISABLED;
    } else if (const int status = _openFilesForSegment(state, i, decoders, added.streams); status == OV_OK) {
      added.status = OV_SEGMENT_OPENED;
    } else if (status == OV_ERR_INVALID_VALUE) {
      // `restore` tells a refusal from a count by its negative sign.
      return status;
    } else {
      ov_dbg()->error("[Task] Cannot add input segment %d", i);
      // A count of 0 makes `restore` give up with OV_ERR_SYNTAX. Without the flag, three segments
      // of which one fails give 2, and the task plays those.
      if (flags & OV_RESTORE_ALL_OR_NONE) return 0;
    }
  }
  logSegments(_segments);
  return countWithStatus(_segments, OV_SEGMENT_OPENED);
}

int OvBatchTask::_openFilesForSegment(const OvTaskState& state, int index, OvDPipeList& decoders,
                                      OvIStreamList& streams) {
  int status = OV_OK;
  for (int slot = 0; slot < state.streams_in().size(); ++slot) {
    const OvTaskState::Source& source = state.source(slot, index);
    OvIStream stream(nullptr, source.type(), source.number());
    // The decoders opened for earlier slots and segments are tried first. The test tells whether
    // this segment already uses the same stream of the candidate, as when one audio stream feeds
    // two outputs.
    stream.decoder = freeDecoderOf(decoders, source.filename(), [&](OvDecodePipe* candidate) {
      const OvIStream wanted(candidate, stream.type, stream.number);
      return streams.exists(&wanted);
    });
    if (!stream.decoder) {
      RestoredDecoder opened = openSource(state, source, state.fileByFilename(source.filename()));
      // Whatever the flags, a task is not played without what its saved state asks for.
      if (!opened.refusal.empty()) {
        return setError(OV_ERR_INVALID_VALUE, "%s", refusedStateText(state, source.filename(), opened.refusal).c_str());
      }
      stream.decoder = opened.decoder.release();
      // The list takes over the decoder at once, so it is freed with the others if a later slot is
      // refused.
      if (stream.decoder) decoders.append(stream.decoder);
    }
    if (!stream.decoder) {
      status = setError(OV_ERR_FAILED, "Failed to open file '%s' in input segment %d", source.filename().utf8().c_str(),
                        index);
      // The loop goes on, so that each file that fails is reported. Nothing sets `status` back to
      // OV_OK, and the gap this leaves in `streams` does no harm, as a failed segment is never
      // linked.
      continue;
    }
    selectIfNeeded(*stream.decoder, stream.type, stream.number);
    stream.params = source.processParams();
    streams.append(new OvIStream(stream));
  }
  return status;
}

void OvBatchTask::_linkDirectly(const OvInputSegment& segment) {
  for (int slot = 0; slot < segment.streams.size(); ++slot) {
    const OvIStream& stream = *segment.streams[slot];
    // The link wants the position among outputs of the same type: with video, audio, audio, slot 2
    // becomes audio stream 1. `stream.number` counts within the source instead.
    const int encStream = encoder()->indexOfStreamInType(&outputFor(*encoder(), segment, slot));
    OV_ASSERT(link(stream.decoder, stream.type, stream.number, encStream, stream.params) >= 0, kLinkFailed);
  }
}

void OvBatchTask::_linkThroughBatchDecoder() {
  _batchDecoder = createBatchDecoder(_segments, *encoder());
  if (_batchDecoder->open() != OV_OK) {
    ov_dbg()->error("OvBatchTask.initFromState: Failed to open BatchDecoder.");
    OV_FAIL(_batchDecoder->errorDesc());
  }
  // The batch decoder got its outputs in the order of the pipe, so the n-th stream of a type has
  // the same number on both sides.
  for (const int type : OV_STREAM_TYPES) {
    for (int n = 0; n < encoder()->nrStreams(type); ++n) {
      OV_ASSERT(link(_batchDecoder.get(), type, n, n) >= 0, kLinkFailed);
    }
  }
}

int OvBatchTask::checkDurations() {
  for (OvInputSegment* segment : _segments) {
    if (segment->status == OV_SEGMENT_OPENED) segmentAdjustDurations(&segment->streams);
  }
  return OV_OK;
}

int OvBatchTask::indexOfActualSegment(int n) const {
  // `n` goes down only at opened segments. For opened, failed, opened, an `n` of 0 gives 0, 1
  // gives 2, and 2 gives -1, as does a negative `n`.
  for (int i = 0; i < nrSegments(); ++i) {
    if (segment(i)->status == OV_SEGMENT_OPENED && n-- == 0) return i;
  }
  return -1;
}
