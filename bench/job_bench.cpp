// A whole job with velmora-transcode: raw 1080p UYVY to a 720p I420 AVI. It needs 6 GB in the temporary folder. Where
// ffmpeg is on the PATH, its same job is timed beside ours.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "core/base/format.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFrameBytes = 1920 * 1080 * 2;
constexpr int kFrames = 500;
constexpr double kStartWait = 0.25;  // Every job begins with it.

// The highest resident memory of a process so far, from its status file; 0 when that cannot be read.
double peakMiB(const std::string& statusFile) {
  std::ifstream status(statusFile);
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

/// The program of that name that the PATH leads to.
std::optional<std::string> onPath(const std::string& name) {
  std::istringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string path = folder + "/" + name;
    if (!folder.empty() && access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

/// Starts a program with its output and errors thrown away. Returns 0 when that fails.
pid_t spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t child;
  const bool started = posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? child : 0;
}

bool syncPath(const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY);
  const bool synced = file >= 0 && fsync(file) == 0;
  return close(file) == 0 && synced;
}

class Job {
 public:
  Job() : _folder(fs::temp_directory_path() / "velmora-bench-XXXXXX") {
    if (!mkdtemp(_folder.data()))
      throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    std::ofstream input(_input(), std::ios::binary);
    for (int i = 0; i < kFrames; ++i) input.write(reinterpret_cast<const char*>(_frame.data()), kFrameBytes);
    input.close();
    sync();
  }
  ~Job() { fs::remove_all(_folder); }

  /// The new frames are a hole in the file, and take no room.
  void lengthen(int frames) const { fs::resize_file(_input(), frames * kFrameBytes); }

  /// Returns the peak memory in MiB; 0 when the job failed.
  double transcode() const {
    fs::remove(_output());
    const pid_t child = spawn({VELMORA_TRANSCODE, "-i", _input(), "--raw", "UYVY:1920x1080@25", "--size", "1280x720",
                               "--fourcc", "I420", "-o", _output()});
    if (child == 0) return 0;
    // The child's own figure of its peak would include this process's memory, which it shared until it started the
    // job. So the peak is read while the job runs, and the last few milliseconds may be missed.
    const std::string statusFile = ovFormat("/proc/%d/status", child);
    double peak = 0;
    int status = -1;
    while (waitpid(child, &status, WNOHANG) == 0) {
      peak = std::max(peak, peakMiB(statusFile));
      usleep(2000);
    }
    return status == 0 ? peak : 0;
  }

  /// The same job, with the scaling that ffmpeg chooses when it is not told, and its output synced
  /// at the end as ours is. False when it failed.
  bool transcodeWith(const std::string& ffmpeg) const {
    const std::string output = _folder + "/ffmpeg.avi";
    fs::remove(output);
    const pid_t child = spawn({ffmpeg,           "-nostdin",  "-y",         "-f",   "rawvideo", "-pix_fmt", "uyvy422",
                               "-video_size",    "1920x1080", "-framerate", "25",   "-i",       _input(),   "-vf",
                               "scale=1280:720", "-pix_fmt",  "yuv420p",    "-c:v", "rawvideo", output});
    int status = -1;
    const bool ended = child != 0 && waitpid(child, &status, 0) == child && status == 0;
    const bool synced = ended && syncPath(output);
    fs::remove(output);
    return synced;
  }

  /// Reads the input, and writes and syncs as many bytes as the last output has.
  void moveBytes() const {
    size_t remaining = fs::file_size(_output());
    fs::remove(_output());
    const int in = open(_input().c_str(), O_RDONLY);
    const int out = open(_output().c_str(), O_WRONLY | O_CREAT, 0600);
    const size_t share = remaining / kFrames + 1;
    while (read(in, _frame.data(), kFrameBytes) > 0) {
      const ssize_t written = write(out, _frame.data(), std::min(share, remaining));
      if (written > 0) remaining -= written;
    }
    fsync(out);
    close(out);
    close(in);
  }

 private:
  std::string _input() const { return _folder + "/in.yuv"; }
  std::string _output() const { return _folder + "/out.avi"; }

  std::string _folder;
  Noise _frame{kFrameBytes};
};

/// Ours, the bare input and output and ffmpeg's job take turns, so that a busy disk slows them alike.
void jobTime(benchmark::State& state) {
  const Job job;
  const std::optional<std::string> ffmpeg = onPath("ffmpeg");
  bool failed = false, peerFailed = false;
  double seconds = INFINITY, bare = INFINITY, peer = INFINITY;
  for (auto _ : state) {
    seconds = std::min(seconds, shortestTime(1, [&] { failed |= job.transcode() == 0; }));
    if (failed) break;
    bare = std::min(bare, shortestTime(1, [&] { job.moveBytes(); }));
    if (ffmpeg) peer = std::min(peer, shortestTime(1, [&] { peerFailed |= !job.transcodeWith(*ffmpeg); }));
  }
  if (failed) return state.SkipWithError("the job failed");
  std::string remark =
      ovFormat("which take %.2f s; the job %.2f s, less %.2f s of opening wait", bare, seconds, kStartWait);
  if (peerFailed) {
    remark += "; ffmpeg's job failed";
  } else if (ffmpeg) {
    // Its wait is part of the job to the user, and ffmpeg has none.
    const double times = seconds / peer;
    remark += ovFormat("\n    ffmpeg's job, with a final sync, takes %.2f s: the whole job of ours %.2f times that%s",
                       peer, times, times > 1 ? "  MISSED" : "");
  }
  report(state, seconds, (seconds - kStartWait) / bare, {Target::kAtMost, 1.2, "times the bare input and output"},
         remark);
}

void jobMemory(benchmark::State& state) {
  const Job job;
  const double shorter = job.transcode();
  job.lengthen(4 * kFrames);
  double longer = 0;
  const double seconds = shortestTime(state, [&] { longer = job.transcode(); });
  if (shorter == 0 || longer == 0) return state.SkipWithError("the job failed");
  report(state, seconds, longer, {Target::kAtMost, 200, "MiB"},
         ovFormat("%.0f MiB for a quarter of the frames", shorter));
}

const bool kAdded = [] {
  addBenchmark("job/time of 500 frames", jobTime)->Iterations(3);
  addBenchmark("job/peak memory of 2000 frames", jobMemory)->Iterations(1);
  return true;
}();

}  // namespace
