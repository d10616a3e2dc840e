/*
 * Checks the queries and edits of OvTaskState, mostly on tasks built by hand. The helpers write
 * the nested keys directly: a list of files and, for each slot, a list of sources in which
 * position i belongs to segment i. Tests then add, swap, replace, remove and disable segments and
 * read the outcome as one short text. Refused edits are checked by comparing the whole task with a
 * copy taken earlier. The last test instead takes its task from a transcoder, to see how the
 * stored encoder is described.
 */
#include "core/batch/task_state.h"

#include <gmock/gmock.h>

#include <utility>

#include "core/base/status.h"
#include "core/preset/profile.h"
#include "tests/core/batch/fixture.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"

namespace {

AnyDict source(const char* file, int type, int number = 0) { return {{"file", file}, {"stream", Pair(type, number)}}; }

// The position in this list is the slot: 0 for video, 1 for audio. The audio source has stream
// number 1 although it feeds audio slot 0, so confusing the two numbers shows up.
AnyVector segmentOf(const char* file) { return {source(file, OV_STREAM_VIDEO), source(file, OV_STREAM_AUDIO, 1)}; }

AnyVector fileList(const char* file) {
  return AnyVector(Any(AnyDict("filename", file, "decoder", AnyDict("name", "x"))));
}

// A video and an audio slot, with one segment for each file.
OvTaskState stateOf(std::initializer_list<const char*> files) {
  // For {"a", "b"}, both slots get one source from a and one from b, and "files" gets two entries.
  // No enabled flags are written, and order() reads such segments as enabled.
  OvTaskState state;
  for (int slot = 0; const int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    state.ensureDict("encoder").ensureVector("streams").append(AnyDict("type", type));
    AnyVector& sources = state.ensureVector("streams").append(AnyDict("type", type)).ensureVector("sources");
    for (const char* file : files) sources.append(segmentOf(file)[slot]);
    ++slot;
  }
  for (const char* file : files) state.ensureVector("files").extend(fileList(file));
  return state;
}

// Hands out the live list, so a test can resize or clear it without going through the task's own
// edits. The slot must exist.
AnyVector& sourcesIn(OvTaskState& state, int slot) { return state.descendant("streams.%d.sources", slot)->asVector(); }

// The file of each segment, with a minus sign when that is disabled.
std::string order(const OvTaskState& state) {
  // Three segments of a, a and b with the first disabled give "-aab". Both slots must name the
  // same file in a segment.
  std::string text;
  for (int i = 0; i < state.nrSegments(); ++i) {
    EXPECT_EQ(state.source(0, i).filename(), state.source(1, i).filename());
    text += (state.isSegmentEnabled(i) ? "" : "-") + state.source(0, i).filename().utf8();
  }
  return text;
}

TEST(TaskState, CountsTheSegmentsThatAllFedSlotsHaveOnce) {
  // An empty slot is left out of the count, so 2 and 0 give 2, while fed slots of unequal length,
  // 2 and 3, give -1.
  const struct { int video, audio, segments; } cases[] = {{2, 2, 2}, {2, 0, 2}, {2, 3, -1}, {0, 0, 0}};
  for (const auto [video, audio, segments] : cases) {
    OvTaskState state = stateOf({"a", "b", "c"});
    sourcesIn(state, 0).resize(video);
    sourcesIn(state, 1).resize(audio);
    // Through a const task the count and the flags are worked out and nothing is kept.
    const AnyDict before = state;
    EXPECT_EQ(std::as_const(state).nrSegments(), segments);
    if (segments >= 1) {
      EXPECT_TRUE(std::as_const(state).isSegmentEnabled(segments - 1));
    }
    EXPECT_EQ(state, before);
    EXPECT_EQ(state.nrSegments(), segments);
    sourcesIn(state, 0).clear();
    // The count from the non-const call above is kept. In the case of 2 and 0, both slots are
    // empty by now, yet the answer is still 2.
    EXPECT_EQ(state.nrSegments(), segments);
    if (segments < 1) {
      EXPECT_ASSERTION(state.segments());
    }
  }
}

TEST(TaskState, ReadsSlotsAndFilesAndDropsUnfedSlots) {
  OvTaskState state = stateOf({"a", "b"});
  EXPECT_EQ(state.source(Pair(OV_STREAM_AUDIO, 0), 1).number(), 1);
  EXPECT_TRUE(state.source(Pair(OV_STREAM_AUDIO, 1), 0).isNull());
  EXPECT_TRUE(state.processParams(0, 0).isNull());
  EXPECT_EQ(state.streamsForFile("a"), AnyVector(Pair(OV_STREAM_VIDEO, 0), Pair(OV_STREAM_AUDIO, 1)));
  // File b feeds only the second segment, and its list is empty here although it has sources
  // there.
  EXPECT_TRUE(state.streamsForFile("b").empty());
  EXPECT_EQ(state.fileForSource(state.source(0, 1)), 1);
  TRefList<OvTaskState::File> files;
  state.getFilesForSegment(1, &files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0]->filename(), "b");

  // An emptied slot keeps its place in a segment: slot 0 gives a null source and index -1, while
  // slot 1 still gives index 1.
  sourcesIn(state, 0).clear();
  OvTaskState::Segment segment;
  AnyVector indexes;
  ASSERT_EQ(state.getSegment(1, &segment, &indexes), OV_OK);
  EXPECT_TRUE(segment[0]->isNull());
  EXPECT_EQ(indexes, AnyVector(-1, 1));
  for (const int outside : {-1, 2}) EXPECT_EQ(state.getSegment(outside, &segment), OV_ERR_INVALID_ARG);

  OvAVS3plet<int> counts;
  EXPECT_EQ(state.nrValidStreams(&counts), 1);
  EXPECT_EQ(std::pair(counts.video, counts.audio), std::pair(0, 1));
  // Dropping the unfed video slot moves the audio slot up to index 0.
  state.removeSlots();
  EXPECT_EQ(state.nrStreams(0), 1);
  EXPECT_EQ(state.nrStreams(OV_STREAM_AUDIO), 1);
  EXPECT_EQ(state.source(0, 0).type(), OV_STREAM_AUDIO);
}

TEST(TaskState, FlagsAndFilesFollowTheirSegments) {
  OvTaskState state = stateOf({"a"});
  ASSERT_EQ(state.addSegment(segmentOf("b"), fileList("b"), -1), OV_OK);
  state.setEnabled(false);
  // File a is already listed, so the task has three segments but still two input files.
  ASSERT_EQ(state.addSegment(segmentOf("a"), fileList("a"), 0), OV_OK);
  EXPECT_EQ(order(state), "-aab");
  EXPECT_EQ(state.inputFilenames(), AnyVector("a", "b"));

  // The flag travels with its segment: "-aab" becomes "ba-a". Setting a flag outside 0 to 2 is
  // ignored.
  ASSERT_EQ(state.swapSegments(0, 2), OV_OK);
  for (const int outside : {-1, 3}) state.setSegmentEnabled(outside, false);
  EXPECT_EQ(order(state), "ba-a");
  // Replacing segment 1 gives "bc-a", and removing segment 0 gives "c-a". File b then has no
  // segment left and leaves the input files, while a is still in use.
  ASSERT_EQ(state.updateSegment(segmentOf("c"), fileList("c"), 1), OV_OK);
  state.removeSegment(0);
  EXPECT_EQ(order(state), "c-a");
  EXPECT_EQ(state.inputFilenames(), AnyVector("a", "c"));

  OvTaskState other = stateOf({"d"});
  other.update({{"filename", "out"}, {"muxerName", "new"}});
  state.update({{"presetName", "kept"}, {"muxerName", "old"}});
  // Segment 1 takes its source from `other` but stays disabled. Of the output keys, those in
  // `other` win, and presetName, which it lacks, survives.
  ASSERT_EQ(state.update(other, 1), OV_OK);
  EXPECT_EQ(order(state), "c-d");
  EXPECT_EQ(AnyVector(state.outputFilename(), state["presetName"], state["muxerName"]),
            AnyVector("out", "kept", "new"));
}

TEST(TaskState, AnEditThatFailsChangesNothing) {
  const OvTaskState before = stateOf({"a", "b"});
  OvTaskState state = before;
  // Two video sources do not fit a video and an audio slot.
  const AnyVector twoVideos(source("c", OV_STREAM_VIDEO), source("c", OV_STREAM_VIDEO));
  LogCapture log;

  EXPECT_ASSERTION(state.addSegment(twoVideos, fileList("c"), 0));
  EXPECT_ASSERTION(state.addSegment(AnyVector(twoVideos[0]), fileList("c"), 0));
  EXPECT_ASSERTION(state.updateSegment(twoVideos, fileList("c"), 0));
  EXPECT_ASSERTION(state.updateSegment(segmentOf("c"), AnyVector(), 0));
  EXPECT_EQ(log.count("[TaskState]"), 4);
  // With two segments, new ones may go to 0, 1 or 2, or to the end with -1. The values tried lie
  // just outside that range and return an error without an assertion.
  for (const int pos : {-2, 3}) EXPECT_EQ(state.addSegment(segmentOf("c"), fileList("c"), pos), OV_ERR_INVALID_ARG);
  OvTaskState other = stateOf({"c"});
  other.setOutputFilename("other");
  for (const int outside : {-2, 2}) {
    EXPECT_ASSERTION(state.updateSegment(segmentOf("c"), fileList("c"), outside), "invalid segment index");
    EXPECT_ASSERTION(state.update(other, outside));
    EXPECT_ASSERTION(state.swapSegments(0, outside));
    EXPECT_ASSERTION(state.removeSegment(outside));
  }
  EXPECT_ASSERTION(state.updateOutput(AnyDict(), "other"));
  // One comparison covers all the refused edits above.
  EXPECT_EQ(state, before);

  // A new segment with an audio source is refused once the audio slot is empty while the video
  // slot still has two.
  sourcesIn(state, 1).clear();
  const OvTaskState unfed = state;
  EXPECT_EQ(state.addSegment(segmentOf("c"), fileList("c"), -1), OV_ERR_INVALID_ARG);
  EXPECT_EQ(state, unfed);
  EXPECT_EQ(OvTaskState().swapSegments(0, 0), OV_ERR_FAILED);
}

using EncodePipeState = BatchTest;

TEST_F(EncodePipeState, DescribesWhatAPipeHasStored) {
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {{{"width", 96}, {"height", 64}}}, {{{"samplerate", 44100}}});
  OvTaskState state = savedTask();
  // A reference into `state`, so the removals further down are seen through it.
  const OvEncodePipeState& encoder = state.encoder();
  EXPECT_EQ(encoder.nrStreams(OV_STREAM_AUDIO), 1);
  EXPECT_EQ(encoder.muxerName(), "rawavimux");
  EXPECT_EQ(encoder.muxerDisplayName(), pipe->muxer()->displayName());
  EXPECT_EQ(encoder.stream(0).codecName(), "rawvenc");
  EXPECT_EQ(encoder.stream(0).height(), 64);
  EXPECT_EQ(encoder.stream(0).channels(), -1);
  EXPECT_EQ(encoder.stream(Pair(OV_STREAM_AUDIO, 0)).samplerate(), 44100);
  EXPECT_ASSERTION(encoder.stream(2), "Invalid list index");

  // Without a stored preset name, the name follows from the profile, and once that is gone too,
  // the result is invalid.
  state["encoder"].asDict().remove("presetName");
  EXPECT_EQ(encoder.presetName(), "Uncompressed AVI");
  state["encoder"].asDict().remove("profile");
  EXPECT_FALSE(encoder.presetName().isValid());
}

}  // namespace
