#pragma once

// What restoring a plain task and a batch task have in common.

#include <string>

#include "core/base/exception.h"
#include "core/base/format.h"
#include "core/batch/task_state.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/restored_decoder.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/task.h"

inline constexpr char kTaskStateClass[] = "TranscodeTask";

inline CodecPtr<OvEncodePipe> requireEncodePipe() {
  CodecPtr<OvEncodePipe> pipe(OvEncodePipe::create());
  OV_ASSERT(pipe, "Task.restore: could not create EncodePipe");
  return pipe;
}

/// The result is not checked: linking tries again, and reports the failure.
inline void selectIfNeeded(OvDecodePipe& decoder, int type, int stream) {
  if (!decoder.isSelected(type, stream)) decoder.select(type, stream);
}

/// Owns decoders until they are handed over.
class OwnedDecoders : public OvDPipeList {
 public:
  OwnedDecoders() = default;
  OwnedDecoders(const OwnedDecoders&) = delete;
  OwnedDecoders& operator=(const OwnedDecoders&) = delete;
  ~OwnedDecoders() override { deleteAll(); }

  void handOver(OvDPipeList& to) {
    to.extend(*this);
    clear();
  }
};

/// The first decoder of that file for which `isTaken` is false, or null. A stream can feed only one output, so a file
/// may be open several times.
template <class Predicate>
OvDecodePipe* freeDecoderOf(const OvDPipeList& decoders, const Any& file, Predicate isTaken) {
  OvDecodePipe* decoder = decoders.findByFilename(file);
  while (decoder && isTaken(decoder)) decoder = decoders.findByFilename(file, decoder);
  return decoder;
}

/// Makes a task let go of its decoders and its encode pipe, before those are destroyed. Never throws.
inline void disconnect(OvTask& task) {
  guardedCall("Task", [&] { task.setEncoder(nullptr); });
}

/// Why a task does not restore when a decoder refuses the state saved for one of its files. The task is named by its
/// output, which is what a host shows of it.
inline std::string refusedStateText(const OvTaskState& state, const Any& file, const std::string& refusal) {
  return ovFormat("The task for '%s' cannot open '%s': %s", state.outputFilename().utf8().c_str(), file.utf8().c_str(),
                  refusal.c_str());
}
