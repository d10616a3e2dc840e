// A whole job with velmora-transcode: raw 1080p UYVY to a 720p I420 AVI. It needs 6 GB in the temporary folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
    const std::string input = _input(), output = _output();
    const char* arguments[] = {VELMORA_TRANSCODE, "-i",       input.c_str(), "--raw", "UYVY:1920x1080@25", "--size",
                               "1280x720",        "--fourcc", "I420",        "-o",    output.c_str(),      nullptr};
    fs::remove(output);
    pid_t child;
    if (posix_spawn(&child, arguments[0], nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) return 0;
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

void jobTime(benchmark::State& state) {
  const Job job;
  bool failed = false;
  const double seconds = shortestTime(state, [&] { failed |= job.transcode() == 0; });
  if (failed) return state.SkipWithError("the job failed");
  const double bare = shortestTime(3, [&] { job.moveBytes(); });
  report(state, seconds, (seconds - kStartWait) / bare, {Target::kAtMost, 1.2, "times the bare input and output"},
         ovFormat("which take %.2f s", bare));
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
