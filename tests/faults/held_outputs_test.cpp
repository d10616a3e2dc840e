// Outputs stay the job's own until they are finished: at every call that the library makes to the file system during a
// job, each WAV file that exists either carries its header or is still locked against other writers.

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/fourcc.h"
#include "tests/faults/injection.h"
#include "tests/support/files.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/pcm.h"

namespace {

// Whether another program would find the file locked for writing.
bool isLocked(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  const bool locked = fcntl(descriptor, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
  close(descriptor);
  return locked;
}

class HeldOutputs : public JobTest {};

TEST_F(HeldOutputs, AWavFileIsNeverLetGoBeforeItsHeaderIsWritten) {
  const std::vector<OvFrame> clip = noiseClip(3, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  const OvPcm sound = noisePcm(48000, {2, 2});
  const struct {
    const char* what;
    bool video;
    bool split;
    std::vector<std::string> wavs;
  } cases[] = {{"a single WAV", false, false, {"a.wav"}},
               {"raw frames and a WAV", true, false, {"b.wav"}},
               {"a WAV for each channel", false, true, {"c#00.wav", "c#01.wav"}}};
  for (const auto& [what, video, split, wavs] : cases) {
    SCOPED_TRACE(what);
    const std::string base(1, wavs[0][0]);
    useOutput(OV_PROFILE_RAW, base + ".x", video ? std::vector{formatOf(clip[0])} : std::vector<AnyDict>{},
              {formatOf(sound)});
    if (split) pipe->muxer()->setParam("splitAudio", 1);
    if (video) linkStreams(rawInput(clip, base + ".yuv"));
    linkStreams(wavInput(sound, base + "-in.wav"));

    std::atomic<int> checks{0};
    std::atomic<int> letGo{0};
    faults::beforeEachCall([&](const char*) {
      ++checks;
      for (const std::string& name : wavs) {
        const std::string path = dir / name;
        if (std::filesystem::exists(path) && !isLocked(path) && readFileAt(path, 0, 4) != "RIFF") ++letGo;
      }
    });
    faults::arm(0, 0);
    const int status = transcoder.transcode(true);
    faults::disarm();
    EXPECT_EQ(status, OV_OK);
    EXPECT_GT(checks, 0);
    EXPECT_EQ(letGo, 0) << "a WAV file was left unlocked without its header";
    for (const std::string& name : wavs) EXPECT_EQ(readFileAt(dir / name, 0, 4), "RIFF") << name;
  }
}

}  // namespace
