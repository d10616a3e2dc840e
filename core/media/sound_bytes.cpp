/*
 * Unpacks the compressed clips of a built-in table into newly made sample buffers. The table also
 * holds each clip's length and format, so questions about those are answered without unpacking.
 */
#include "core/media/sound_bytes.h"

#include <memory>
#include <span>

#include "core/base/detail/inflate.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/media/pcm.h"

namespace {

struct Clip {
  std::span<const unsigned char> packed;
  int frames;
  OvPcmFormat format;
};

#include "core/media/detail/sound_clips.inc"

const Clip& clipOf(int id) {
  OV_ASSERT(id >= 0 && id < OvSoundBytes::nrSounds());
  return kClips[id];
}

}  // namespace

int OvSoundBytes::nrSounds() { return std::ssize(kClips); }

int OvSoundBytes::getInfo(int id, long long* samples, OvPcmFormat* format) {
  const Clip& clip = clipOf(id);
  if (samples) *samples = clip.frames;
  if (format) *format = clip.format;
  return OV_OK;
}

OvPcm* OvSoundBytes::create(int id) {
  const auto& [packed, frames, format] = clipOf(id);
  auto pcm = std::make_unique<OvPcm>();
  // Bits round up to whole bytes, so 12 and 16 both give 2. The capacity is exactly the clip's
  // length, which makes `sizeBytes` the room offered for unpacking.
  if (pcm->init(frames, format.channels, (format.bitsPerSample + 7) / 8, format.samplerate) != OV_OK) return nullptr;
  if (inflateBuffer(packed.data(), static_cast<int>(packed.size()), pcm->buffer, pcm->sizeBytes()) != OV_OK) {
    return nullptr;
  }
  // The samples were written straight into the buffer, so the count is still 0 from `init`.
  pcm->count = frames;
  return pcm.release();
}
