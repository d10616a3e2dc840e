// Operations on whole frames, on one thread, and the audio pipe.

#include <cstdlib>
#include <vector>

#include "bench/figures.h"
#include "core/base/fourcc.h"
#include "core/base/status.h"
#include "core/codec/audio_filter.h"
#include "core/codec/codec_ptr.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"

namespace {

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
    OvFrame target = source;
    if (operation(target, source) != OV_OK) return state.SkipWithError("the operation was refused");
    const double seconds = shortestTime(state, [&] { operation(target, source); });
    report(state, seconds, seconds / copyTime(source.total_bytes()), atMostCopies(copies));
  });
}

void addFilter(OvAProcessPipe& pipe, const char* name, const AnyDict& params) {
  CodecPtr<OvAudioFilter> filter = createCodec<OvAudioFilter>(name);
  for (const auto& [key, value] : params) filter->setParam(key.c_str(), value);
  pipe.insertFilter(filter.release());
}

/// A second of 16-bit samples, in the pieces that a job at 25 frames a second asks for.
void audioPipe(benchmark::State& state) {
  constexpr int kInputRate = 44100, kOutputRate = 48000, kPieces = 25;
  const CodecPtr<OvAProcessPipe> pipe(OvAProcessPipe::create());
  addFilter(*pipe, "aquant", {{"outBitsPerSample", 32}});
  addFilter(*pipe, "srconvert", {{"inSamplerate", kInputRate}, {"outSamplerate", kOutputRate}});
  addFilter(*pipe, "aquant", {{"outBitsPerSample", 16}});
  pipe->open();
  OvPcm input;
  input.init(kInputRate / kPieces, 2, 2, kInputRate);
  input.write(input.capacity, Noise(input.sizeBytes()).data());
  int produced = 0;
  const double seconds = shortestTime(state, [&] {
    produced = 0;
    for (int piece = 0; piece < kPieces; ++piece) {
      pipe->writePcm(&input);
      pipe->process(nullptr, 0, kOutputRate / kPieces / 2);
      produced += pipe->samplesReady();
      pipe->consume(pipe->samplesReady());
    }
  });
  if (std::abs(produced - kOutputRate) > kOutputRate / kPieces) return state.SkipWithError("samples are missing");
  report(state, seconds, 1 / seconds, {Target::kAtLeast, 1000, "times real time"});
}

const bool kAdded = [] {
  for (const auto& [name, fourcc] : {std::pair{"I420", OV_FCC_I420}, {"YUY2", OV_FCC_YUY2}, {"BGR4", OV_FCC_BGR4}}) {
    addFrameBenchmark(std::string("blend, ") + name, fourcc, 4,
                      [](OvFrame& target, const OvFrame& source) { return target.blend(0, 0, source, 0.3); });
    addFrameBenchmark(std::string("bob, ") + name, fourcc, 4, &OvFrame::copyBob);
  }
  addBenchmark("audio/stereo 44100 to 48000 Hz", audioPipe);
  return true;
}();

}  // namespace
