// velmora-load: many transcodes at once in one process, paused and stopped at random moments, to be run under the
// thread and the address sanitizers; scripts/load does so for CI.
//
//     velmora-load [--jobs N] [--concurrency N] [--seed N] [--verbose]
//
// Each job reads raw frames, a WAV file or the test generator, and writes raw files or an uncompressed AVI, with and
// without scaling, resampling and in- and out-points. Some run on a thread of their own and are paused, stopped or
// destroyed at random moments; others run synchronously on the load's threads and are stopped from another. A job that
// ends in success must have written exactly what a formula, or a reference run made alone, gives; a stopped one must
// say so and leave a well-formed start of it, and the debug log, which takes every job's lines, must hold no error.
// Once cleanup_wrapper has run, the debug log is closed and the shared worker pool is stopped, the process must hold
// the file descriptors and threads that it began with. The exit code is 0 when all of that holds, 1 when not, and 2 on
// wrong usage.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/pcm.h"
#include "tests/support/riff.h"
#include "velmora.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A run that has not ended after this long counts as hung.
constexpr auto kHangLimit = std::chrono::seconds(300);
// A resampler that is stopped early ends its output without the input that would have followed.
constexpr size_t kResampledTailFrames = 64;
constexpr int kAudioRate = 48000;
constexpr int kResampledRate = 44100;
#ifdef __SANITIZE_THREAD__
// The thread sanitizer starts a thread of its own along with the first other one.
constexpr int kSanitizerThreads = 1;
#else
constexpr int kSanitizerThreads = 0;
#endif

struct Options {
  int jobs = 300;
  int concurrency = 8;
  unsigned seed = 1;
  bool verbose = false;
};

// What the process holds, from /proc.

struct Usage {
  int fds = 0;
  int threads = 0;
  long rssKb = 0;

  static Usage now() {
    Usage usage;
    usage.fds = entries("/proc/self/fd");
    usage.threads = entries("/proc/self/task");
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) usage.rssKb = std::atol(line.c_str() + 6);
    }
    return usage;
  }

  // Less the listing's own descriptor.
  static int entries(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return std::string_view(folder) == "/proc/self/fd" ? count - 1 : count;
  }
};

void printUsage(const char* when, const Usage& usage) {
  std::printf("  %-40s fds %3d  threads %3d  rss %7ld kB\n", when, usage.fds, usage.threads, usage.rssKb);
}

// The media and what each kind of job must write from it.

enum class VideoSource { Clip0, Clip1, Generator };
enum class AudioSource { None, Wav, ResampledWav, Generator };

struct Variant {
  VideoSource video;
  AudioSource audio;
  int profile;  // OV_PROFILE_RAW or OV_PROFILE_AVI_RAW
  bool scaled;
  bool cut = false;  // Between kCutIn and kCutOut.

  std::string name() const {
    static const char* const videos[] = {"clip0", "clip1", "generator"};
    static const char* const audios[] = {"silent", "wav", "wav44k", "generated"};
    return std::string(videos[int(video)]) + "/" + audios[int(audio)] + (profile == OV_PROFILE_RAW ? "/raw" : "/avi") +
           (scaled ? "/scaled" : "") + (cut ? "/cut" : "");
  }
};

struct Expected {
  std::vector<std::string> frames;  // The bytes of each output frame.
  std::string audio;                // The bytes of the output's samples.
  size_t frameBytes = 0;
  bool resampled = false;
};

struct Clip {
  std::vector<OvFrame> frames;
  std::string path;
  std::string wav;           // As long as the frames, at 48 kHz.
  std::string resampledWav;  // The same length at 44.1 kHz.
  OvPcm sound;
};

constexpr int kGeneratorFrames = 30;
// The in- and out-points of a cut, in frames at 25 a second.
constexpr int kCutIn = 10;
constexpr int kCutOut = 30;
constexpr int kGeneratorWidth = 96;
constexpr int kGeneratorHeight = 64;

struct OutputFormat {
  uint32_t fourcc;
  int width;
  int height;
  OvFramerate rate;
};

class Media {
 public:
  explicit Media(const TempDir& dir) {
    const std::pair<uint32_t, std::pair<int, int>> formats[] = {{OV_FCC_I420, {128, 96}}, {OV_FCC_YV12, {96, 64}}};
    const int counts[] = {60, 36};
    for (int i = 0; i < 2; ++i) {
      Clip& clip = _clips[i];
      const auto [fourcc, size] = formats[i];
      clip.frames = noiseClip(counts[i], fourcc, size.first, size.second, OvFramerate::f25p());
      clip.path = dir.write(ovFormat("clip%d.yuv", i), clipBytes(clip.frames));
      clip.sound = noisePcm(counts[i] * kAudioRate / 25, {.sampleRate = kAudioRate}, 10 + i);
      clip.wav = dir.write(ovFormat("clip%d.wav", i), wavOf(clip.sound));
      const OvPcm slower = noisePcm(counts[i] * kResampledRate / 25, {.sampleRate = kResampledRate}, 20 + i);
      clip.resampledWav = dir.write(ovFormat("clip%d-44k.wav", i), wavOf(slower));
    }
  }

  const Clip& clip(VideoSource source) const { return _clips[source == VideoSource::Clip1]; }

  OutputFormat outputFormat(const Variant& variant) const {
    if (variant.video == VideoSource::Generator) {
      const int divisor = variant.scaled ? 2 : 1;
      return {OV_FCC_I420, kGeneratorWidth / divisor, kGeneratorHeight / divisor, OvFramerate::f25p()};
    }
    const OvFrame& first = clip(variant.video).frames[0];
    if (!variant.scaled) return {first.four_cc(), first.width(), first.height(), first.framerate};
    // Down to about two thirds, and into the packed format for an AVI. The width stays even: an AVI completes the
    // last pair of an odd row for other readers, while the frames compared here are the engine's own.
    const uint32_t fourcc = variant.profile == OV_PROFILE_AVI_RAW ? OV_FCC_UYVY : OV_FCC_I420;
    return {fourcc, first.width() * 2 / 3 & ~1, first.height() * 2 / 3, first.framerate};
  }

  int frameCount(const Variant& variant) const {
    if (variant.cut) return kCutOut - kCutIn;
    return variant.video == VideoSource::Generator ? kGeneratorFrames : int(clip(variant.video).frames.size());
  }

 private:
  Clip _clips[2];
};

// The streams of finished output files.

struct Written {
  std::vector<std::string> frames;
  std::optional<std::string> audio;
  int audioRate = 0;
};

Written readOutput(const Variant& variant, const std::string& dir, size_t frameBytes) {
  Written written;
  if (variant.profile == OV_PROFILE_AVI_RAW) {
    const AviFile avi = readAvi(dir + "/out.avi");
    if (!avi.video) throw std::runtime_error("the AVI has no video stream");
    written.frames = avi.video->chunks;
    if (avi.audio) {
      written.audio = avi.audio->joined();
      written.audioRate = int(numberAt(avi.audio->format, 4));
    }
    return written;
  }
  const std::string raw = readFile(dir + "/out.raw");
  if (frameBytes == 0 || raw.size() % frameBytes) {
    throw std::runtime_error(ovFormat("out.raw holds %zu bytes, no whole number of frames", raw.size()));
  }
  for (size_t at = 0; at < raw.size(); at += frameBytes) written.frames.push_back(raw.substr(at, frameBytes));
  if (std::filesystem::exists(dir + "/out.wav")) {
    const WavFile wav = readWav(dir + "/out.wav");
    written.audio = wav.samples;
    written.audioRate = wav.format.sampleRate;
  }
  return written;
}

// What a transcoder's runs did. It outlives the transcoder, which a host may destroy during a run.
class RunRecord {
 public:
  void done(int code) {
    const std::scoped_lock lock(_mutex);
    _codes.push_back(code);
  }
  std::vector<int> codes() const {
    const std::scoped_lock lock(_mutex);
    return _codes;
  }
  /// Between runs.
  void clear() {
    const std::scoped_lock lock(_mutex);
    _codes.clear();
    framesSeen = pausesSeen = resumesSeen = 0;
  }

  std::atomic<int> stopAtFrame = 0;  // From cbProcess, at this frame; 0 for never.
  std::atomic<int> framesSeen = 0;
  std::atomic<int> pausesSeen = 0;
  std::atomic<int> resumesSeen = 0;

 private:
  mutable std::mutex _mutex;
  std::vector<int> _codes;
};

class LoadTranscoder final : public OvTranscoder {
 public:
  explicit LoadTranscoder(RunRecord& record) : _record(record) {}
  ~LoadTranscoder() override { stop(); }

  int cbDone(int code) override {
    _record.done(code);
    return 0;
  }
  int cbPaused(bool paused) override {
    (paused ? _record.pausesSeen : _record.resumesSeen) += 1;
    return 0;
  }
  int cbProcess() override {
    const int frame = ++_record.framesSeen;
    return _record.stopAtFrame > 0 && frame >= _record.stopAtFrame;
  }

 private:
  RunRecord& _record;
};

// What a job does.

enum class Mode { Async, Sync };
enum class Action { Wait, Pause, Unpause, Stop };

struct Step {
  int delayMs;
  Action action;
};

struct Run {
  Mode mode = Mode::Async;
  std::vector<Step> steps;  // For Async; Sync uses only a Stop, from another thread.
  int stopAtFrame = 0;
  bool abandon = false;  // Async: destroy the transcoder after the steps.
};

struct Plan {
  int id = 0;
  Variant variant{};
  Run first;
  std::optional<Run> second;  // Of the same transcoder, which nothing stops.
};

struct Outcome {
  enum Kind { Finished, Stopped, Failed, Wrong, Hung } kind = Finished;
  std::string detail;
  bool stopAsked = false;
  int pauses = 0;
  bool reran = false;
};

// One job: the inputs, the output and the transcoder, destroyed in the right order.
class Job {
 public:
  Job(const Media& media, const Variant& variant, const std::string& dir)
      : _media(media), _variant(variant), _dir(dir) {
    _openInputs();
    _makeOutput();
  }

  std::string failure() const {
    if (!transcoder) return "the transcoder is gone";
    return ovFormat("%s (%d)", transcoder->errorDesc(), transcoder->errorCode());
  }
  std::string outputNames() const {
    const Any files = _pipe->muxer()->getParam("filenames");
    return files ? files.asVector().join(" ").utf8() : "none";
  }

 private:
  OvDecodePipe* _keep(OvDecodePipe* decoder, const std::string& what) {
    if (!decoder) throw std::runtime_error("cannot open " + what);
    return _inputs.emplace_back(decoder).get();
  }

  void _openInputs() {
    if (_variant.video == VideoSource::Generator) {
      GeneratorVParams video;
      video.duration = MediaTime(kGeneratorFrames / 25.0, OV_TIMESCALE);
      video.framerate = OvFramerate::f25p();
      video.width = kGeneratorWidth;
      video.height = kGeneratorHeight;
      GeneratorAParams audio;
      audio.duration = video.duration;
      OvDecodePipe* generator = _keep(OvTestGenerator::create(&video, &audio), "the test generator");
      if (generator->open() != OV_OK) throw std::runtime_error("cannot open the test generator");
      _video = generator;
      if (_variant.audio == AudioSource::Generator) _audio = generator;
      return;
    }

    const Clip& clip = _media.clip(_variant.video);
    CodecPtr<OvDecodePipe> reader = createCodec<OvDecodePipe>("rawdec");
    const OvFrame& first = clip.frames[0];
    const AnyDict params{{"filename", clip.path},
                         {"FOURCC", first.four_cc()},
                         {"width", first.width()},
                         {"height", first.height()},
                         {"framerate", first.framerate}};
    for (const auto& [name, value] : params) reader->setParam(name.c_str(), value);
    if (reader->open() != OV_OK) throw std::runtime_error("cannot open " + clip.path);
    _video = _keep(reader.release(), clip.path);
    if (_variant.audio == AudioSource::Wav || _variant.audio == AudioSource::ResampledWav) {
      const std::string& wav = _variant.audio == AudioSource::Wav ? clip.wav : clip.resampledWav;
      _audio = _keep(OvDecFactory::decodePipe(wav), wav);
    }
  }

  void _makeOutput() {
    _pipe.reset(OvEncodePipe::create());
    if (!_pipe || _pipe->applyPreset(_variant.profile) != OV_OK) throw std::runtime_error("cannot apply the preset");
    _pipe->setFilename(_dir + (_variant.profile == OV_PROFILE_RAW ? "/out.raw" : "/out.avi"));
    transcoder->setEncoder(_pipe.get());

    const OutputFormat format = _media.outputFormat(_variant);
    const int video = _pipe->addStream(OV_STREAM_VIDEO);
    if (video < 0) throw std::runtime_error(_pipe->errorDesc());
    _set(*_pipe->encoder(OV_STREAM_VIDEO, video),
         {{"type", format.fourcc}, {"width", format.width}, {"height", format.height}, {"framerate", format.rate}});
    _link(_video, OV_STREAM_VIDEO, video);
    if (!_audio) return;
    const int audio = _pipe->addStream(OV_STREAM_AUDIO);
    if (audio < 0) throw std::runtime_error(_pipe->errorDesc());
    _set(*_pipe->encoder(OV_STREAM_AUDIO, audio), {{"samplerate", kAudioRate}, {"channels", 2}, {"bitsPerSample", 16}});
    _link(_audio, OV_STREAM_AUDIO, audio);
  }

  void _set(OvCodec& encoder, const AnyDict& params) {
    for (const auto& [name, value] : params) {
      if (encoder.setParam(name.c_str(), value) != OV_OK) throw std::runtime_error("the encoder refuses its " + name);
    }
  }

  void _link(OvDecodePipe* input, int type, int stream) {
    const ProcessParams params = _variant.cut ? between(kCutIn / 25.0, kCutOut / 25.0) : ProcessParams();
    if (transcoder->link(input, type, 0, stream, params) < 0) throw std::runtime_error(transcoder->errorDesc());
  }

  const Media& _media;
  const Variant _variant;
  const std::string _dir;
  std::vector<CodecPtr<OvDecodePipe>> _inputs;
  OvDecodePipe* _video = nullptr;
  OvDecodePipe* _audio = nullptr;
  CodecPtr<OvEncodePipe> _pipe;

 public:
  RunRecord record;
  // Last, so that it goes first even when the constructor throws.
  std::unique_ptr<LoadTranscoder> transcoder = std::make_unique<LoadTranscoder>(record);
};

// References, made on one thread before the load begins.

// Frames converted by the library's scaler alone, as the transcoder's would be.
std::vector<std::string> scaledFrames(const std::vector<OvFrame>& frames, const OutputFormat& format) {
  CodecPtr<OvVideoFilter> scaler = createCodec<OvVideoFilter>("scaler");
  for (const auto& [name, value] :
       AnyDict{{"outWidth", format.width}, {"outHeight", format.height}, {"FOURCC", format.fourcc}}) {
    scaler->setParam(name.c_str(), value);
  }
  if (scaler->open() != OV_OK) throw std::runtime_error("cannot open the scaler");
  std::vector<std::string> scaled;
  for (const OvFrame& frame : frames) {
    OvFrame in(frame);
    if (scaler->writeFrame(&in) != OV_OK || scaler->framesReady() != 1) throw std::runtime_error("the scaler failed");
    OvFrame out;
    out.copy(*scaler->getFramePtr());
    scaler->pop();
    scaled.push_back(frameBytes(out));
  }
  return scaled;
}

std::vector<std::string> frameList(const std::vector<OvFrame>& frames) {
  std::vector<std::string> list;
  for (const OvFrame& frame : frames) list.push_back(frameBytes(frame));
  return list;
}

size_t bytesPerFrame(const OutputFormat& format) {
  return blankFrame(format.fourcc, format.width, format.height).total_bytes();
}

// A job run alone and to its end, for what no formula gives.
Written referenceRun(const Media& media, const Variant& variant, const TempDir& work) {
  const std::string dir = work / ("reference-" + std::to_string(std::hash<std::string>()(variant.name())));
  std::filesystem::create_directories(dir);
  Written written;
  {
    Job job(media, variant, dir);
    if (job.transcoder->transcode(true) != OV_OK || job.record.codes() != std::vector<int>{0}) {
      throw std::runtime_error("the reference run of " + variant.name() + " failed: " + job.failure());
    }
    try {
      written = readOutput(variant, dir, bytesPerFrame(media.outputFormat(variant)));
    } catch (const std::exception& error) {
      std::string names;
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        names += " " + entry.path().filename().string();
      throw std::runtime_error("the reference run of " + variant.name() + ": " + error.what() + "; it wrote" + names +
                               " of " + job.outputNames());
    }
  }
  std::filesystem::remove_all(dir);
  return written;
}

Expected expectedOutput(const Media& media, const Variant& variant, const TempDir& work) {
  Expected expected;
  const OutputFormat format = media.outputFormat(variant);
  expected.frameBytes = bytesPerFrame(format);
  expected.resampled = variant.audio == AudioSource::ResampledWav || variant.audio == AudioSource::Generator;
  const bool formulaVideo = variant.video != VideoSource::Generator;
  const bool formulaAudio = variant.audio == AudioSource::None || variant.audio == AudioSource::Wav;

  if (formulaVideo) {
    const Clip& clip = media.clip(variant.video);
    expected.frames = variant.scaled ? scaledFrames(clip.frames, format) : frameList(clip.frames);
    if (variant.audio == AudioSource::Wav) expected.audio = pcmBytes(clip.sound);
    if (variant.cut) {
      constexpr size_t kFrameSamples = kAudioRate / 25 * 4;
      expected.frames = {expected.frames.begin() + kCutIn, expected.frames.begin() + kCutOut};
      if (!expected.audio.empty())
        expected.audio = expected.audio.substr(kCutIn * kFrameSamples, (kCutOut - kCutIn) * kFrameSamples);
    }
  }
  if (formulaVideo && formulaAudio) return expected;

  // The reference run must agree with every formula that there is, and hold the right numbers of frames and samples.
  const Written reference = referenceRun(media, variant, work);
  const int frames = media.frameCount(variant);
  if (int(reference.frames.size()) != frames) {
    throw std::runtime_error(ovFormat("the reference run of %s wrote %zu frames, not %d", variant.name().c_str(),
                                      reference.frames.size(), frames));
  }
  if (formulaVideo && reference.frames != expected.frames) {
    throw std::runtime_error("the reference run of " + variant.name() + " wrote the wrong frames");
  }
  if (!formulaVideo) expected.frames = reference.frames;
  if (!formulaAudio) {
    const size_t samples = size_t(frames) * kAudioRate / 25;
    if (!reference.audio || reference.audio->size() != samples * 4 || reference.audioRate != kAudioRate) {
      throw std::runtime_error("the reference run of " + variant.name() + " wrote the wrong number of samples");
    }
    expected.audio = *reference.audio;
  }
  return expected;
}

// The checks of one job's output.

std::string checkFinished(const Variant& variant, const Expected& expected, const std::string& dir) {
  const Written written = readOutput(variant, dir, expected.frameBytes);
  if (written.frames.size() != expected.frames.size()) {
    return ovFormat("%zu frames, not %zu", written.frames.size(), expected.frames.size());
  }
  for (size_t i = 0; i < written.frames.size(); ++i) {
    if (written.frames[i] != expected.frames[i]) return ovFormat("frame %zu differs", i);
  }
  const bool hasAudio = variant.audio != AudioSource::None;
  if (written.audio.has_value() != hasAudio) return hasAudio ? "no audio" : "audio that was not asked for";
  if (hasAudio && written.audioRate != kAudioRate) return ovFormat("audio at %d Hz", written.audioRate);
  if (hasAudio && *written.audio != expected.audio) {
    return ovFormat("%zu bytes of audio that differ from the %zu expected", written.audio->size(),
                    expected.audio.size());
  }
  return {};
}

// A stopped job leaves a well-formed file that holds the start of what a whole run writes.
std::string checkStopped(const Variant& variant, const Expected& expected, const std::string& dir) {
  const std::string file = dir + (variant.profile == OV_PROFILE_RAW ? "/out.raw" : "/out.avi");
  if (!std::filesystem::exists(file)) return {};
  const Written written = readOutput(variant, dir, expected.frameBytes);
  if (written.frames.size() > expected.frames.size()) return ovFormat("%zu frames, too many", written.frames.size());
  for (size_t i = 0; i < written.frames.size(); ++i) {
    if (written.frames[i] != expected.frames[i]) return ovFormat("frame %zu of a stopped run differs", i);
  }
  if (written.audio) {
    const std::string& audio = *written.audio;
    if (audio.size() > expected.audio.size()) return ovFormat("%zu bytes of audio, too many", audio.size());
    const size_t tail = expected.resampled ? std::min(audio.size(), kResampledTailFrames * 4) : 0;
    if (audio.compare(0, audio.size() - tail, expected.audio, 0, audio.size() - tail) != 0) {
      return "the audio of a stopped run differs";
    }
  }
  return {};
}

// Running the jobs.

Plan makePlan(int id, unsigned seed, const std::vector<Variant>& variants) {
  std::mt19937 random(seed * 1000003u + unsigned(id));
  const auto chance = [&](double p) { return std::uniform_real_distribution<>(0, 1)(random) < p; };
  const auto between = [&](int low, int high) { return std::uniform_int_distribution<>(low, high)(random); };

  Plan plan;
  plan.id = id;
  plan.variant = variants[size_t(between(0, int(variants.size()) - 1))];
  Run& run = plan.first;
  run.mode = chance(0.3) ? Mode::Sync : Mode::Async;
  if (run.mode == Mode::Async) {
    // Every run waits a quarter of a second before its first frame, and then takes about as long again.
    for (int pauses = chance(0.5) ? between(1, 3) : 0; pauses > 0; --pauses) {
      run.steps.push_back({between(run.steps.empty() ? 150 : 0, 300), Action::Pause});
      // Now and then the stop comes while the job is paused.
      if (chance(0.1)) break;
      run.steps.push_back({between(0, 200), Action::Unpause});
    }
    const bool stillPaused = !run.steps.empty() && run.steps.back().action == Action::Pause;
    if (chance(0.1)) {
      run.abandon = true;
      run.steps.push_back({between(0, 800), Action::Wait});
    } else if (chance(0.35) || stillPaused) {
      run.steps.push_back({between(0, 800), Action::Stop});
    }
  } else if (chance(0.3)) {
    run.steps.push_back({between(0, 800), Action::Stop});
  }
  if (chance(0.1)) run.stopAtFrame = between(1, 40);
  if (chance(0.2)) {
    Run& again = plan.second.emplace();
    again.mode = chance(0.5) ? Mode::Sync : Mode::Async;
    if (again.mode == Mode::Async && chance(0.5)) {
      again.steps = {{between(150, 400), Action::Pause}, {between(0, 200), Action::Unpause}};
    }
  }
  return plan;
}

// Asks what any thread may ask during a run, until it ends. A run that looks stalled is a fault, as none should.
bool watchUntilDone(LoadTranscoder& transcoder, RunRecord& record, std::string& stall) {
  const auto until = Clock::now() + kHangLimit;
  while (record.codes().empty()) {
    if (Clock::now() > until) return false;
    Any deadlock;
    transcoder.getParam("deadlock", deadlock);
    if (deadlock.asInt32(0) != 0 && stall.empty()) stall = "the run looked stalled";
    static_cast<void>(transcoder.isPaused());
    static_cast<void>(transcoder.getState());
    std::this_thread::sleep_for(milliseconds(3));
  }
  return true;
}

// One run of the job's transcoder, and the checks of what it wrote.
Outcome runOnce(Job& job, const Run& run, const Variant& variant, const Expected& expected, const std::string& dir) {
  Outcome outcome;
  LoadTranscoder& transcoder = *job.transcoder;
  RunRecord& record = job.record;
  record.clear();
  record.stopAtFrame = run.stopAtFrame;
  outcome.stopAsked = run.stopAtFrame > 0;
  std::string stall;

  int returned = OV_OK;
  if (run.mode == Mode::Async) {
    returned = transcoder.transcode(false);
    if (returned != OV_OK) return {Outcome::Failed, "could not start: " + job.failure()};
    for (const Step& step : run.steps) {
      std::this_thread::sleep_for(milliseconds(step.delayMs));
      if (step.action == Action::Pause) transcoder.pause();
      if (step.action == Action::Unpause) transcoder.unpause();
      if (step.action == Action::Stop) {
        outcome.stopAsked = true;
        transcoder.stop();
      }
    }
    if (run.abandon) {
      // As a host that closes: the transcoder goes during the run, and stops it first.
      outcome.stopAsked = true;
      job.transcoder.reset();
      if (record.codes().empty()) return {Outcome::Wrong, "destroyed without an end"};
    } else {
      if (!watchUntilDone(transcoder, record, stall)) return {Outcome::Hung, "no end after five minutes"};
      transcoder.stop();
    }
  } else {
    // The job runs on this thread, and another may stop it.
    std::atomic<bool> over = false;
    std::thread stopper;
    if (!run.steps.empty()) {
      outcome.stopAsked = true;
      stopper = std::thread([&, delay = run.steps[0].delayMs] {
        const auto until = Clock::now() + milliseconds(delay);
        while (!over && Clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
        if (!over) transcoder.stop();
      });
    }
    returned = transcoder.transcode(true);
    over = true;
    if (stopper.joinable()) stopper.join();
    if (returned != OV_OK && record.codes().empty()) return {Outcome::Failed, "could not start: " + job.failure()};
  }
  outcome.pauses = record.pausesSeen;

  const std::vector<int> codes = record.codes();
  if (codes.size() != 1) return {Outcome::Wrong, ovFormat("cbDone came %zu times", codes.size())};
  if (job.transcoder && job.transcoder->isTranscoding()) return {Outcome::Wrong, "still transcoding after its end"};
  if (job.transcoder && job.transcoder->isPaused()) return {Outcome::Wrong, "still paused after its end"};
  if (!stall.empty()) return {Outcome::Wrong, stall};
  if (record.pausesSeen != record.resumesSeen) {
    return {Outcome::Wrong, ovFormat("%d pauses but %d resumptions", int(record.pausesSeen), int(record.resumesSeen))};
  }
  const int code = codes[0];
  if (run.mode == Mode::Sync && returned != (code < 0 ? code : OV_OK)) {
    return {Outcome::Wrong, ovFormat("transcode(true) gave %d for a run that ended with %d", returned, code)};
  }
  if (code < 0) return {Outcome::Failed, ovFormat("ended with %d: %s", code, job.failure().c_str())};
  if (code == OV_TRANSCODE_STOPPED) {
    if (!outcome.stopAsked) return {Outcome::Wrong, "stopped though nobody asked"};
    outcome.kind = Outcome::Stopped;
    outcome.detail = checkStopped(variant, expected, dir);
  } else if (code == OV_OK) {
    outcome.detail = checkFinished(variant, expected, dir);
  } else {
    return {Outcome::Wrong, ovFormat("cbDone gave %d", code)};
  }
  if (!outcome.detail.empty()) outcome.kind = Outcome::Wrong;
  return outcome;
}

// A transcoder that ran may run again, and the second run must write everything afresh.
Outcome runPlan(const Plan& plan, const Media& media, const Expected& expected, const std::string& dir) {
  Job job(media, plan.variant, dir);
  Outcome outcome = runOnce(job, plan.first, plan.variant, expected, dir);
  if (!plan.second || !job.transcoder || outcome.kind > Outcome::Stopped) return outcome;
  Outcome again = runOnce(job, *plan.second, plan.variant, expected, dir);
  again.pauses += outcome.pauses;
  again.reran = true;
  if (again.kind == Outcome::Stopped) return {Outcome::Wrong, "a second run stopped though nobody asked"};
  if (again.kind != Outcome::Finished) again.detail = "in a second run: " + again.detail;
  return again;
}

struct Tally {
  std::mutex mutex;
  std::array<int, 5> outcomes{};  // By Outcome::Kind.
  int finishedDespiteStop = 0, pauses = 0, sync = 0, reruns = 0, abandoned = 0;
  std::vector<std::string> faults;
  std::vector<std::string> logErrors;  // The error lines of the debug log.
  // What the process holds after each fifth of the jobs, to tell growth from a level.
  std::vector<std::pair<int, Usage>> checkpoints;

  int done() const { return std::accumulate(outcomes.begin(), outcomes.end(), 0); }
};

void runLoad(const Options& options, const Media& media, const std::vector<Variant>& variants,
             const std::map<std::string, Expected>& expected, const TempDir& work, Tally& tally) {
  std::atomic<int> next = 0;
  const auto worker = [&] {
    for (int id; (id = next++) < options.jobs;) {
      const Plan plan = makePlan(id, options.seed, variants);
      const std::string dir = work / ("job" + std::to_string(id));
      std::filesystem::create_directories(dir);
      Outcome outcome;
      const auto started = Clock::now();
      try {
        outcome = runPlan(plan, media, expected.at(plan.variant.name()), dir);
      } catch (const std::exception& error) {
        outcome = {Outcome::Wrong, error.what()};
      } catch (const OvException& error) {
        outcome = {Outcome::Wrong, error.what()};
      }
      std::filesystem::remove_all(dir);
      const auto elapsedMs = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();

      const std::scoped_lock lock(tally.mutex);
      const char* kinds[] = {"finished", "stopped", "FAILED", "WRONG", "HUNG"};
      if (options.verbose || outcome.kind > Outcome::Stopped) {
        std::printf("job %3d %-30s %-5s %5lld ms %d pauses %-8s %s\n", id, plan.variant.name().c_str(),
                    plan.first.mode == Mode::Sync ? "sync"
                    : plan.first.abandon          ? "drop"
                                                  : "async",
                    static_cast<long long>(elapsedMs), outcome.pauses, kinds[outcome.kind], outcome.detail.c_str());
        std::fflush(stdout);
      }
      tally.sync += plan.first.mode == Mode::Sync;
      tally.abandoned += plan.first.abandon;
      tally.pauses += outcome.pauses;
      tally.reruns += outcome.reran;
      ++tally.outcomes[outcome.kind];
      tally.finishedDespiteStop += outcome.kind == Outcome::Finished && outcome.stopAsked;
      if (outcome.kind > Outcome::Stopped) {
        tally.faults.push_back(ovFormat("job %d (%s): %s", id, plan.variant.name().c_str(), outcome.detail.c_str()));
      }
      const int done = tally.done();
      if (done % std::max(1, options.jobs / 5) == 0) tally.checkpoints.emplace_back(done, Usage::now());
      if (outcome.kind == Outcome::Hung) std::_Exit(1);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < options.concurrency; ++i) threads.emplace_back(worker);
  for (std::thread& thread : threads) thread.join();
}

std::vector<Variant> allVariants() {
  std::vector<Variant> variants;
  for (const int profile : {OV_PROFILE_RAW, OV_PROFILE_AVI_RAW}) {
    for (const bool scaled : {false, true}) {
      for (const VideoSource video : {VideoSource::Clip0, VideoSource::Clip1}) {
        for (const AudioSource audio : {AudioSource::None, AudioSource::Wav, AudioSource::ResampledWav}) {
          for (const bool cut : {false, true}) variants.push_back({video, audio, profile, scaled, cut});
        }
      }
      for (const AudioSource audio : {AudioSource::None, AudioSource::Generator}) {
        variants.push_back({VideoSource::Generator, audio, profile, scaled});
      }
    }
  }
  return variants;
}

int parseNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw std::invalid_argument("'" + text + "' is not a number");
  }
  return std::stoi(text);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const auto value = [&] {
      return i + 1 < argc ? parseNumber(argv[++i]) : throw std::invalid_argument(name + " needs a value");
    };
    if (name == "--jobs") {
      options.jobs = value();
    } else if (name == "--concurrency") {
      options.concurrency = std::max(1, value());
    } else if (name == "--seed") {
      options.seed = unsigned(value());
    } else if (name == "--verbose") {
      options.verbose = true;
    } else {
      throw std::invalid_argument("unknown option " + name);
    }
  }
  return options;
}

int run(const Options& options) {
  const Usage start = Usage::now();
  const auto began = Clock::now();
  Tally tally;
  Usage loaded, ended, cleaned;
  int variantCount = 0;
  {
    // The library keeps its settings and temporary files in folders of this run's own.
    const TempDir home, temp;
    setenv("HOME", home.path().c_str(), 1);
    setenv("TMPDIR", temp.path().c_str(), 1);
    const TempDir work;
    // The debug log takes every line of every job, from all their threads.
    const AnyDict config("logfile", work / "debug.log");
    init_wrapper(&config);
    ovPresetMgr()->update();
    {
      const Media media(work);
      const std::vector<Variant> variants = allVariants();
      variantCount = int(variants.size());
      std::map<std::string, Expected> expected;
      for (const Variant& variant : variants) expected.emplace(variant.name(), expectedOutput(media, variant, work));
      loaded = Usage::now();
      runLoad(options, media, variants, expected, work, tally);
    }
    ended = Usage::now();
    cleanup_wrapper();
    // The debug log keeps its file until it is given another target.
    ov_dbg()->setLogfile(nullptr);
    cleaned = Usage::now();
    // No job of the load fails, so nothing in the library should have reported an error.
    std::ifstream debugLog(work / "debug.log");
    for (std::string line; std::getline(debugLog, line);) {
      if (line.starts_with("[ERR]") || line.starts_with("[CRT]")) tally.logErrors.push_back(line);
    }
  }
  // The pool that the whole process shares keeps its workers until it is told to stop them.
  const int poolThreads = ov_parallel()->nrThreads();
  ov_parallel()->cleanup();
  const Usage last = Usage::now();
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

  std::printf("%d jobs of %d kinds, %d at a time, seed %u, in %.1f s\n", options.jobs, variantCount,
              options.concurrency, options.seed, seconds);
  std::printf(
      "  finished %d (%d of them despite a stop), stopped %d, failed %d, wrong %d, hung %d; %d synchronous, "
      "%d pauses seen, %d run twice, %d transcoders destroyed while running\n",
      tally.outcomes[Outcome::Finished], tally.finishedDespiteStop, tally.outcomes[Outcome::Stopped],
      tally.outcomes[Outcome::Failed], tally.outcomes[Outcome::Wrong], tally.outcomes[Outcome::Hung], tally.sync,
      tally.pauses, tally.reruns, tally.abandoned);
  printUsage("at the start", start);
  printUsage("after the references, before the load", loaded);
  for (const auto& [done, usage] : tally.checkpoints) printUsage(ovFormat("after %d jobs", done).c_str(), usage);
  printUsage("after the last job", ended);
  printUsage("after cleanup_wrapper", cleaned);
  printUsage(ovFormat("after the shared pool's %d workers stop", poolThreads).c_str(), last);
  for (const std::string& fault : tally.faults) std::printf("fault: %s\n", fault.c_str());
  for (const std::string& line : tally.logErrors) std::printf("fault: the debug log says %s\n", line.c_str());

  bool sound = tally.faults.empty() && tally.logErrors.empty();
  if (last.fds != start.fds) {
    std::printf("fault: %d file descriptors at the end, %d at the start\n", last.fds, start.fds);
    sound = false;
  }
  if (last.threads != start.threads + kSanitizerThreads) {
    std::printf("fault: %d threads at the end, %d at the start and %d of the sanitizer's\n", last.threads,
                start.threads, kSanitizerThreads);
    sound = false;
  }
  return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velmora-load: %s\nUsage: velmora-load [--jobs N] [--concurrency N] [--seed N] [--verbose]\n",
                 error.what());
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velmora-load: %s\n", error.what());
  } catch (const OvException& error) {
    std::fprintf(stderr, "velmora-load: %s\n", error.what());
  }
  return 1;
}
