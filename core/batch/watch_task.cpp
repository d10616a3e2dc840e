/*
 * Turns each preset of the list into one output per source: a folder, a file name and an encode
 * pipe with streams to match. Settings are read from the preset at each call, and nothing is kept
 * in between. _targetFolder() serves both createOutputFolders() and outputFilename(), so the
 * folder that is created is the one that is written to. Create the folders first, as
 * outputFilename() only builds a path.
 */
#include "core/batch/watch_task.h"

#include <algorithm>

#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/stream_path.h"
#include "core/transcode/encode_pipe.h"

namespace {

constexpr int kPal = 1;
constexpr int kNtsc = 0;

const AnyDict& targetOf(const OvPreset& preset) { return preset.getDict("__target__"); }

// Empty when the target has none.
std::string subfolderOf(const OvPreset& preset) {
  return targetOf(preset)["presetSubfolder"] ? preset["name"].utf8() : "";
}

bool hasUsableFolder(const OvPreset& preset) {
  // Only a part that is exactly ".." is refused: "../Film" fails, "Film..HD" passes.
  return targetOf(preset)["outputFolder"].isText() && !OvFile::osFname(subfolderOf(preset)).split("/").contains("..");
}

bool addStreams(OvEncodePipe& pipe, const OvDecodePipe& decoder, int type) {
  // Surplus streams are dropped without an error: three audio streams in the source and room for
  // one give one.
  const int count = std::min(decoder.nrStreams(type), pipe.maxStreams(type));
  for (int n = 0; n < count; ++n) {
    if (pipe.addStream(type) >= 0) continue;
    ov_log()->error("Failed to add %s stream %d", OvStreamPath::typeName(type), n);
    return false;
  }
  return true;
}

void applyVideoStandard(OvEncodePipe& pipe, const OvPreset& preset) {
  const Any& pal = targetOf(preset)["pal"];
  const OvVideoEncoder* encoder = pipe.videoEncoder(0);
  if (preset.isCustom() || !pal.isValid() || !encoder) return;
  const Any range = encoder->getParam("palRange");
  // An encoder that states no range is taken to allow both values.
  const AnyVector allowed = range.isVector() ? range.asVector() : AnyVector(kPal, kNtsc);
  // A value that the encoder does not allow is passed over silently, and its own setting stays.
  if (encoder->getParam("pal") == pal || !allowed.contains(pal)) return;
  pipe.setParam("pal", pal);
  ov_log()->info("setting %s mode", pal ? "PAL" : "NTSC");
}

}  // namespace

Any OvWatchTask::_targetFolder(int target) const {
  const Any& folder = targetOf(preset(target))["outputFolder"];
  const std::string subfolder = subfolderOf(preset(target));
  // A folder that is not text is returned as it is, and hasUsableFolder() turns it down.
  return subfolder.empty() || !folder.isText() ? folder : OvFile::joinPath(folder, subfolder);
}

Any OvWatchTask::outputFilename(int target, const Any& inputFile, const Any& extension) const {
  const Any name = Any::strcat(OvFile::getBasename(inputFile), ovFormat(".%s", extension.utf8().c_str()));
  return OvFile::joinPath(_targetFolder(target), name);
}

int OvWatchTask::createOutputFolders() const {
  for (int target = 0; target < nrTargets(); ++target) {
    const Any folder = _targetFolder(target);
    const bool usable = hasUsableFolder(preset(target));
    if (usable && OvFile::isDir(folder)) {
      ov_log()->info("Checking output folder %s, already exists OK.", folder.utf8().c_str());
      continue;
    }
    ov_log()->info("Creating output folder %s.", folder.utf8().c_str());
    // The order matters: mkpath() must not run for a path that was found unusable.
    if (!usable || OvFile::mkpath(folder) != OV_OK) {
      ov_log()->error("Can not create folder %s", folder.utf8().c_str());
      return OV_ERR_FAILED;
    }
    ov_log()->info("OK");
  }
  return OV_OK;
}

OvEncodePipe* OvWatchTask::createEncoder(int target, OvDecodePipe* dec) const {
  OV_ASSERT(dec);
  // Owns the pipe, so the early returns below free it; release() then hands it to the caller.
  CodecPtr<OvEncodePipe> pipe(OvEncodePipe::create());
  if (!pipe) return nullptr;
  if (pipe->applyPreset(&preset(target)) != OV_OK) {
    ov_log()->error("Failed to crerate encode pipe for preset %s", preset(target)["name"].utf8().c_str());
    return nullptr;
  }
  if (!addStreams(*pipe, *dec, OV_STREAM_VIDEO) || !addStreams(*pipe, *dec, OV_STREAM_AUDIO)) return nullptr;
  ov_log()->info("%d video streams, %d audio streams.", pipe->nrVideoStreams(), pipe->nrAudioStreams());
  // Needs the streams added above, since it questions the encoder of video stream 0.
  applyVideoStandard(*pipe, preset(target));
  return pipe.release();
}
