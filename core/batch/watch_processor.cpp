#include "core/batch/watch_processor.h"

#include <algorithm>
#include <memory>

#include "core/arch/detail/file_system.h"
#include "core/base/detail/outcome.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/batch/detail/output_claim.h"
#include "core/batch/detail/restoring.h"
#include "core/codec/factory.h"
#include "core/codec/stream_path.h"
#include "core/transcode/transcoder.h"
#include "core/value/timer.h"

namespace {

constexpr char kLogContext[] = "WatchProcessor";

class OvTranscodeWatch final : public OvTranscoder {
 public:
  /// OV_OK only when the job ran to its end.
  int run() { return transcode(true) == OV_OK && _doneCode == OV_OK ? OV_OK : OV_ERR_FAILED; }

  int cbDone(int code) override {
    _doneCode = code;
    return OV_OK;
  }

  int cbPaused(bool) override { return OV_OK; }

 private:
  int _doneCode = OV_ERR_FAILED;
};

std::unique_ptr<OvTranscodeWatch> createTranscoder(OvDecodePipe& decoder, OvEncodePipe& pipe) {
  auto transcoder = std::make_unique<OvTranscodeWatch>();
  transcoder->setEncoder(&pipe);
  for (const int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    for (int n = 0; n < pipe.nrStreams(type); ++n) {
      selectIfNeeded(decoder, type, n);
      if (type == OV_STREAM_VIDEO && pipe.videoEncoder(n)->getParam("twoPass")) transcoder->setParam("twoPass", 1);
      if (transcoder->link(&decoder, type, n, n) >= 0) continue;
      ov_log()->error("    Transcoding error, %s link %d failed", OvStreamPath::typeName(type), n);
      return nullptr;
    }
  }
  return transcoder;
}

void rewindStreams(OvDecodePipe& decoder) {
  for (int n = 0; n < decoder.nrVideoStreams(); ++n) {
    if (decoder.isSelected(OV_STREAM_VIDEO, n)) decoder.seekToFrame(0, n);
  }
  for (int n = 0; n < decoder.nrAudioStreams(); ++n) {
    if (decoder.isSelected(OV_STREAM_AUDIO, n)) decoder.seekToSample(0, n);
  }
}

// So looks a recording whose header was never finished, however much lies behind that: it declares nothing, or its
// decoder reads what lies behind but says that the header is unfinished. The recorder may not be done with it.
bool claimsToBeEmpty(const OvDecodePipe& decoder) {
  for (int n = 0; n < decoder.nrAudioStreams(); ++n) {
    if (decoder.getAudioParam(n, "headerUnfinished").isTrue()) return true;
  }
  for (int n = 0; n < decoder.nrVideoStreams(); ++n) {
    if (decoder.nrFrames(n) != 0) return false;
  }
  for (int n = 0; n < decoder.nrAudioStreams(); ++n) {
    if (decoder.nrSamples(n) != 0) return false;
  }
  return true;
}

// A job goes on to its end when the audio or the last frame cannot be read, or when the file ends before the samples
// that it declares, so only the decoder knows.
bool readWhole(const OvDecodePipe& decoder, int errorAtOpen) {
  const int error = decoder.errorCode();
  return !claimsToBeEmpty(decoder) && (error == errorAtOpen || withoutEndOfStream(withoutWarnings(error)) == OV_OK);
}

// A muxer that writes several files lists all their extensions.
Any firstExtension(const OvEncodePipe& pipe) {
  const std::string extensions = pipe.getParam("extension").utf8();
  return extensions.substr(0, extensions.find(','));
}

// The source may be deleted next, and a power cut must not take the outputs too.
bool reachesDisk(const Any& path) {
  if (OvFile::isDir(path)) return true;
  const FilePtr file = openFile(path, "rb");
  return file && syncFile(file.get());
}

}  // namespace

struct OvWatchProcessor::Outcome {
  int succeeded = 0;
  bool readWhole = false;
};

int OvWatchProcessor::process(OvWatchFolderInput& input, OvWatchTask& task, int) {
  if (const int status = task.createOutputFolders()) return status;
  int succeeded = 0;
  int failed = 0;
  while (input.nrFiles() > 0) {
    ov_log()->info("%d files in que for processing", input.nrFiles());
    // It may have waited for hours, and comes back once it has settled again. One that can no longer be opened goes
    // on to the decoder, which says so, and it stays as every failed source does.
    if (input._next() == OvWatchFolderInput::Next::Changed) {
      input._setNextAside();
      continue;
    }
    const Outcome outcome = _transcodeFile(input, task);
    succeeded += outcome.succeeded;
    failed += task.nrTargets() - outcome.succeeded;
    if (outcome.succeeded > 0 && outcome.succeeded == task.nrTargets() && outcome.readWhole) {
      input.fileProcessed();
    } else {
      input._setNextAside();
    }
  }
  ov_log()->info("Watch folder processing finished, transcoded %d files, failed %d files", succeeded, failed);
  return failed == 0 ? OV_OK : OV_ERR_FAILED;
}

OvWatchProcessor::Outcome OvWatchProcessor::_transcodeFile(OvWatchFolderInput& input, const OvWatchTask& task) {
  const Any file = input.nextFile();
  ov_log()->info("Transcoding %s", file.utf8().c_str());
  CodecPtr<OvDecodePipe> decoder;
  Outcome outcome;
  guardedCall(kLogContext, [&] {
    decoder.reset(OvDecFactory::decodePipe(file));
    outcome.readWhole = decoder && !claimsToBeEmpty(*decoder);
  });
  if (!decoder) {
    ov_log()->error("Failed to open %s", file.utf8().c_str());
    return outcome;
  }

  const int errorAtOpen = decoder->errorCode();
  for (int target = 0; target < task.nrTargets(); ++target) {
    const int status =
        guardedCall(kLogContext, [&] { return _transcodeTarget(input, *decoder, task, target, errorAtOpen); });
    if (status == OV_OK) ++outcome.succeeded;
    if (status != OV_OK && status != OV_ERR_NO_INSTANCE) ov_log()->error("    Transcoding error");
    if (!readWhole(*decoder, errorAtOpen)) outcome.readWhole = false;
    if (target + 1 < task.nrTargets()) guardedCall(kLogContext, [&] { rewindStreams(*decoder); });
  }
  if (!outcome.readWhole) ov_log()->warning("Not all of %s could be read, it stays in place.", file.utf8().c_str());
  return outcome;
}

int OvWatchProcessor::_transcodeTarget(OvWatchFolderInput& input, OvDecodePipe& dec, const OvWatchTask& task,
                                       int target, int errorAtOpen) {
  const CodecPtr<OvEncodePipe> pipe(task.createEncoder(target, &dec));
  if (!pipe) {
    ov_log()->error("    Failed to create encoder instance");
    return OV_ERR_NO_INSTANCE;
  }
  OutputClaim claim(*pipe);
  const Any name = task.outputFilename(target, input.nextFile(), firstExtension(*pipe));
  if (!claim.take(name, [&](const Any& path) { return input._movesNextTo(path); })) return OV_ERR_FILE_WRITE;
  ov_log()->info("   ->%s", pipe->getFilename().utf8().c_str());
  ov_log()->info("    preset:%s", task.preset(target)["name"].utf8().c_str());

  const std::unique_ptr<OvTranscodeWatch> transcoder = createTranscoder(dec, *pipe);
  if (!transcoder) {
    ov_log()->error("    Failed to create transcoder instance");
    return OV_ERR_NO_INSTANCE;
  }
  const OvTimer timer;
  const int status = guardedCall(kLogContext, [&] { return transcoder->run(); });

  // Part of a source must not pass for the whole under the name that a user looks for.
  const bool whole = readWhole(dec, errorAtOpen);
  if (status == OV_OK && !whole) {
    for (const Any& output : claim.files()) {
      if (OvFile::rm(output) != OV_OK) ov_log()->error("    Can not remove %s", output.utf8().c_str());
    }
  }
  // What a failed job leaves behind is no source either.
  const AnyVector outputs = claim.files();
  for (const Any& output : outputs) input._noteOutput(output);
  if (!whole) return OV_ERR_FILE_READ;
  if (status != OV_OK || !std::ranges::all_of(outputs, reachesDisk)) return OV_ERR_FAILED;
  ov_log()->info("    Done in %dsec.", static_cast<int>(timer.stop()));
  return OV_OK;
}
