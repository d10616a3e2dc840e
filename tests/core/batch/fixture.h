#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/batch/task_state.h"
#include "core/codec/decode_pipe.h"
#include "core/media/frame.h"
#include "core/preset/profile.h"
#include "tests/plugin/signal.h"
#include "tests/support/job.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

/// Makes saved tasks, and tells what the test plug-in's decoder puts into them.
class BatchTest : public JobTest {
 protected:
  /// As `testInput`, with the durations that segments need and a file, so that it can be opened again.
  OvDecodePipe* clip(const std::string& name, std::vector<AnyDict> video = {AnyDict()},
                     std::vector<AnyDict> audio = {AnyDict()}) {
    AnyVector videoStreams;
    for (AnyDict& stream : video) {
      const double rate = stream.contains("framerate") ? stream["framerate"].asFramerate().rate().ratio() : 25.0;
      stream.set("duration", stream.getInt32("frames", 10) / rate);
      videoStreams.append(stream);
    }
    AnyVector audioStreams;
    for (AnyDict& stream : audio) {
      stream.set("duration", double(stream.getInt64("samples", 19200)) / stream.getInt32("samplerate", 48000));
      audioStreams.append(stream);
    }
    return keepInput(opened<OvDecodePipe>(
        "testdec",
        {{"filename", dir.write(name, "clip")}, {"videoStreams", videoStreams}, {"audioStreams", audioStreams}}));
  }

  /// The task that the transcoder holds.
  OvTaskState savedTask() {
    OvTaskState state;
    transcoder.task()->store(state);
    return state;
  }

  /// The task that sends this input to `pipe`.
  OvTaskState taskOf(OvDecodePipe* input, const ProcessParams& params = ProcessParams()) {
    transcoder.unlink();
    linkStreams(input, params);
    return savedTask();
  }

  /// The first task, with the inputs of the others as further segments.
  static OvTaskState joined(const std::vector<OvTaskState>& tasks) {
    OvTaskState state = tasks.front();
    for (size_t i = 1; i < tasks.size(); ++i) {
      EXPECT_EQ(state.addSegment(sourcesOf(tasks[i]), tasks[i].inputFiles()), OV_OK);
    }
    return state;
  }

  static AnyVector sourcesOf(const OvTaskState& state, int segment = 0) {
    AnyVector sources;
    for (int slot = 0; slot < state.streams_in().size(); ++slot) sources.append(state.source(slot, segment));
    return sources;
  }

  /// The bytes of `count` 16-bit samples of the test signal from position `first` on, with the channels in this order.
  static std::string signal(int64_t first, int count, const std::vector<int>& channels = {0, 1}) {
    std::vector<int16_t> samples;
    for (int i = 0; i < count; ++i) {
      for (const int channel : channels) samples.push_back(testSample(first + i, channel));
    }
    return {reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t)};
  }

  static std::string silence(int count) { return std::string(4 * size_t(count), '\0'); }

  /// Which frame of the test signal this is, or was before it was scaled.
  static int sourceFrame(const OvFrame& frame) { return frame.plane()[0] - testPixel(0); }

  static std::vector<int> encodedFrames() {
    std::vector<int> numbers;
    for (const OvFrame& frame : control().frames(kVideoEncoder)) numbers.push_back(sourceFrame(frame));
    return numbers;
  }

  /// Names the first byte that differs, where a comparison of the strings would print them whole.
  static testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.size() << " bytes for " << expected.size() << ", differing from byte "
                                       << std::ranges::mismatch(actual, expected).in1 - actual.begin();
  }
};
