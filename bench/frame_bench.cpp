// Operations on whole frames, on one thread, and the audio pipe.

#include <climits>
#include <cstdlib>
#include <vector>

#include "bench/figures.h"
#include "core/base/fourcc.h"
#include "core/base/status.h"
#include "core/codec/audio_filter.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"

namespace {

// Fills only the visible bytes of each row and leaves any padding as it is. The noise starts
// afresh at each call, so all rows of a plane are equal.
OvFrame noiseFrame(unsigned int fourcc) {
  OvFrame frame;
  frame.init(fourcc, 1920, 1080);
  for (int plane = 0; plane < frame.planes(); ++plane) {
    for (int y = 0; y < frame.planeRows(plane); ++y) fillWithNoise(frame.row(y, plane), frame.rowBytes(plane));
  }
  return frame;
}

using Operation = std::function<int(OvFrame& target, const OvFrame& source)>;

void addFrameBenchmark(const std::string& name, unsigned int fourcc, double copies, Operation operation) {
  addBenchmark("frame/" + name, [=](benchmark::State& state) {
    const OvFrame source = noiseFrame(fourcc);
    // Copying the source gives the target the same format and size.
    OvFrame target = source;
    // This trial run is the only one whose status is checked, and it keeps first-time costs out of
    // the measurement. The timed runs ignore what the operation returns.
    if (operation(target, source) != OV_OK) return state.SkipWithError("the operation was refused");
    const double seconds = shortestTime(state, [&] { operation(target, source); });
    // The unit is a copy of the whole source frame, so formats of different sizes can share one
    // limit.
    report(state, seconds, seconds / copyTime(source.total_bytes()), atMostCopies(copies));
  });
}

/// A filter that works in place does so; the others make their own frame.
void addFilterBenchmark(const std::string& name, unsigned int fourcc, double copies, const char* module,
                        const std::vector<std::pair<const char*, Any>>& params) {
  addBenchmark("frame/" + name, [=](benchmark::State& state) {
    OvFrame frame = noiseFrame(fourcc);
    const CodecPtr<OvVideoFilter> filter = createCodec<OvVideoFilter>(module);
    // The parameters are set before the filter is opened, as a job would configure it. They were
    // copied into the closure, since the list passed at registration is gone by now.
    for (const auto& [key, value] : params) filter->setParam(key, value);
    filter->open();
    // In place, each run works on the result of the one before, so a flip undoes the last flip.
    // That does not matter here, as only the time counts.
    const auto run = [&] { return filter->applySupported() ? filter->apply(frame) : filter->writeFrame(&frame); };
    if (run() != OV_OK) return state.SkipWithError("the frame was refused");
    const double seconds = shortestTime(state, run);
    report(state, seconds, seconds / copyTime(frame.total_bytes()), atMostCopies(copies));
  });
}

void addFilter(OvAProcessPipe& pipe, const char* name, const AnyDict& params) {
  CodecPtr<OvAudioFilter> filter = createCodec<OvAudioFilter>(name);
  for (const auto& [key, value] : params) filter->setParam(key.c_str(), value);
  // Ownership goes to the pipe; without the release, the smart pointer would also let go of the
  // filter at the end of this function.
  pipe.insertFilter(filter.release());
}

/// A second of 16-bit samples, in the pieces that a job at 25 frames a second asks for.
void audioPipe(benchmark::State& state) {
  // Both rates divide evenly by the number of pieces: 1764 samples go in and 1920 are expected out
  // for each.
  constexpr int kInputRate = 44100, kOutputRate = 48000, kPieces = 25;
  const CodecPtr<OvAProcessPipe> pipe(OvAProcessPipe::create());
  // The samples are widened to 32 bits, resampled, and narrowed again to the 16 bits they came
  // with.
  addFilter(*pipe, "aquant", {{"outBitsPerSample", 32}});
  addFilter(*pipe, "srconvert", {{"inSamplerate", kInputRate}, {"outSamplerate", kOutputRate}});
  addFilter(*pipe, "aquant", {{"outBitsPerSample", 16}});
  pipe->open();
  OvPcm input;
  input.init(kInputRate / kPieces, 2, 2, kInputRate);
  input.write(input.capacity, Noise(input.sizeBytes()).data());
  int produced = 0;
  const double seconds = shortestTime(state, [&] {
    // Starts again with each run, so the check after the timing sees only the last one.
    produced = 0;
    for (int piece = 0; piece < kPieces; ++piece) {
      pipe->writePcm(&input);
      pipe->process(nullptr, 0, kOutputRate / kPieces / 2);
      // Has to be counted before consume takes the samples out of the pipe.
      produced += pipe->samplesReady();
      pipe->consume(pipe->samplesReady());
    }
  });
  // The count may be off by one piece in either direction, as a resampler can hold samples back:
  // 46080 to 49920 pass. The check keeps a pipe that drops its input from looking fast.
  if (std::abs(produced - kOutputRate) > kOutputRate / kPieces) return state.SkipWithError("samples are missing");
  // A run handles one second of sound, so 1 / seconds is the speed relative to playing it; 1 ms
  // gives 1000.
  report(state, seconds, 1 / seconds, {Target::kAtLeast, 1000, "times real time"});
}

const bool kAdded = [] {
  // The first element names std::pair so that the type of the list can be deduced; the bare braces
  // after it convert to that type.
  for (const auto& [name, fourcc] : {std::pair{"I420", OV_FCC_I420},
                                     {"YUY2", OV_FCC_YUY2},
                                     {"BGR4", OV_FCC_BGR4},
                                     {"BGR3", OV_FCC_BGR3},
                                     {"Y216", OV_FCC_Y216},
                                     {"W016", OV_FCC_W016},
                                     {"b64a", OV_FCC_B64A}}) {
    addFrameBenchmark(std::string("blend, ") + name, fourcc, 4,
                      [](OvFrame& target, const OvFrame& source) { return target.blend(0, 0, source, 0.3); });
    // A pointer to a member function fits Operation, which then calls it on the target with the
    // source as its argument.
    addFrameBenchmark(std::string("bob, ") + name, fourcc, 4, &OvFrame::copyBob);
    const std::string format = std::string(", ") + name;
    addFilterBenchmark("flip" + format, fourcc, 4, "flipper", {});
    addFilterBenchmark("mirror" + format, fourcc, 4, "flipper", {{"horizontal", 1}});
    addFilterBenchmark("crop" + format, fourcc, 4, "cropper",
                       {{"inputWidth", 1920}, {"inputHeight", 1080}, {"mode", 5}});
    addFilterBenchmark("brightness" + format, fourcc, 4, "brightness", {{"gamma", 0.2}});
    addFilterBenchmark("fade" + format, fourcc, 4, "videofade", {{"fade_in", INT_MAX}});
  }
  // A quarter turn reads along the columns of its source, which is harder on the cache than going
  // row by row, and gets a limit of 10 instead of 4.
  addFilterBenchmark("quarter turn, BGR4", OV_FCC_BGR4, 10, "rotate", {{"angle", 90}});
  addBenchmark("audio/stereo 44100 to 48000 Hz", audioPipe);
  return true;
}();

}  // namespace
