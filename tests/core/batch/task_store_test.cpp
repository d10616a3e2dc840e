/*
 * Saves transcoding tasks into an OvTaskState and restores them, both as a plain OvTask and as an
 * OvBatchTask, then compares links, encoders, error codes and messages. A test links inputs on the
 * fixture's transcoder, takes the state with savedTask() or taskOf(), and restores it, in several
 * tests after damaging it in memory or in a saved queue file. Both kinds of restore fill the same
 * `decoders` and `restored` members, so what one handed over has to be freed before the next;
 * restoreBatch() sees to that by calling drop() first. After a failure both members and the task
 * itself must be empty.
 */
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/base/log_level.h"
#include "core/batch/batch_list.h"
#include "core/batch/batch_task.h"
#include "tests/core/batch/fixture.h"
#include "tests/support/assertions.h"
#include "tests/support/frames.h"
#include "tests/support/pcm.h"
#include "tests/support/riff.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

// The fixture checks at the end that no codec is left, and so that every failure has freed what it made.
class TaskStore : public BatchTest {
 protected:
  // Runs ahead of the base fixture's destructor, so that what a test restored is gone by the time
  // the fixture counts the codecs that are left.
  ~TaskStore() override { drop(); }

  // Links and pointers go before the codecs they lead to: the tasks let go of the decoders and of
  // the encoder first, and only then are the pipe and the decoders destroyed.
  void drop() {
    task.unlink();
    batchTask.reset();
    task.setEncoder(nullptr);
    // The member is null before the pipe is destroyed, so the next drop(), at the latest the one
    // in the destructor, cannot destroy the same pipe twice.
    OvCodec::destroy(std::exchange(restored, nullptr));
    decoders.deleteAll();
  }

  // Starts from a new OvBatchTask each time, so nothing of an earlier restore shows in the result.
  // The task is kept after a failure too, since tests read its errorDesc() and its links.
  int restoreBatch(const OvTaskState& state, int flags) {
    drop();
    batchTask = std::make_unique<OvBatchTask>();
    return batchTask->restore(state, &decoders, &restored, flags);
  }

  // Needs a restoreBatch() before it, as `batchTask` is null until then. The list has one entry
  // for each segment in the order of the state, disabled and failed ones included.
  std::vector<int> statuses() const {
    std::vector<int> all;
    for (int i = 0; i < batchTask->nrSegments(); ++i) all.push_back(batchTask->segment(i)->status);
    return all;
  }

  // What a failed restore owes its caller: no encoder and no decoders to free, and a task without
  // links or encoder that could point to something already destroyed.
  void expectNothingHandedOver(const OvTask& failed) const {
    EXPECT_EQ(restored, nullptr);
    EXPECT_TRUE(decoders.empty());
    EXPECT_EQ(failed.nrLinks(), 0);
    EXPECT_EQ(failed.encoder(), nullptr);
  }

  // Raw video and PCM into an uncompressed AVI file, whose encoders are the built-in ones.
  OvTaskState savedRawTask() {
    // The output formats are taken from the clips themselves. The video is output stream 0 and the
    // sound is stream 1, and the tables of cases below rely on these numbers.
    const std::vector<OvFrame> frames = noiseClip(2, OV_FCC_BGR3, 16, 8, OvFramerate::f25p());
    const OvPcm pcm = rampPcm(3840);
    useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(frames[0])}, {formatOf(pcm)});
    linkStreams(rawInput(frames));
    linkStreams(wavInput(pcm));
    return savedTask();
  }

  // Neither kind of task restores from the state, and both give the encode pipe's `reason`.
  void expectRefusedByAnEncoder(const OvTaskState& state, const std::string& reason) {
    // The plain task goes first and has to hand nothing over, so the drop() in restoreBatch()
    // finds nothing of it to free. The two messages differ only in the "Task.restore: " that the
    // plain task puts in front.
    EXPECT_EQ(task.restore(state, &decoders, &restored), OV_ERR_INVALID_VALUE);
    EXPECT_EQ(task.errorDesc(), "Task.restore: " + reason);
    expectNothingHandedOver(task);
    EXPECT_EQ(restoreBatch(state, 0), OV_ERR_INVALID_VALUE);
    EXPECT_EQ(batchTask->errorDesc(), reason);
    expectNothingHandedOver(*batchTask);
  }

  OvTask task;
  std::unique_ptr<OvBatchTask> batchTask;
  // Filled by a restore and owned by the test from then on; drop() deletes the decoders.
  OvDPipeList decoders;
  OvEncodePipe* restored = nullptr;
};

// The first file feeds the video and audio output 0, the second feeds audio output 2, and audio
// output 1 gets nothing. Two decoders for three links show that a file is opened once for all its
// streams, and the plain task has to keep the gap at output 1.
TEST_F(TaskStore, RestoresTheSameLinksOpeningEachFileOnce) {
  useTestOutput({AnyDict()}, {AnyDict(), AnyDict(), AnyDict()});
  OvDecodePipe* first = clip("a.tst", {AnyDict()}, {AnyDict(), AnyDict()});
  transcoder.link(first, OV_STREAM_VIDEO, 0, 0, between(0.1, 0.3));
  transcoder.link(first, OV_STREAM_AUDIO, 1, 0, withFilter("testafilter"));
  transcoder.link(clip("b.tst"), OV_STREAM_AUDIO, 0, 2);
  transcoder.task()->setPostprocessCommand("true");
  const OvTaskState state = savedTask();
  // The third link reads audio stream 0, and its entry holds the type alone, so a stream number of
  // 0 is not stored.
  EXPECT_EQ(state.stream_in(2), AnyDict("type", OV_STREAM_AUDIO));

  ASSERT_EQ(task.restore(state, &decoders, &restored), OV_OK);
  ASSERT_EQ(decoders.size(), 2);
  EXPECT_EQ(task.linkedTo(decoders[0], OV_STREAM_AUDIO, 1), 0);
  EXPECT_EQ(task.linkedTo(decoders[1], OV_STREAM_AUDIO, 0), 2);
  EXPECT_EQ(task.getLink(0)->processParams(), between(0.1, 0.3));
  // Storing the restored task must give an equal state, which also covers whatever the checks
  // above do not look at.
  OvTaskState again;
  task.store(again);
  EXPECT_EQ(again, state);

  // A batch task leaves the unfed output out.
  ASSERT_EQ(restoreBatch(state, 0), OV_OK);
  // With the gap closed two audio outputs remain, and the second file moves from output 2 to
  // output 1.
  EXPECT_EQ(restored->nrAudioStreams(), 2);
  EXPECT_EQ(batchTask->linkedTo(decoders[1], OV_STREAM_AUDIO, 0), 1);
  EXPECT_EQ(batchTask->postprocessCommand(), "true");
}

// Here both links want the same stream of the same file. In the test above one decoder served two
// different streams; this time each link needs a decoder of its own.
TEST_F(TaskStore, AStreamThatFeedsTwoOutputsIsOpenedTwice) {
  useTestOutput({}, {AnyDict(), AnyDict()});
  linkStreams(clip("a.tst"));
  linkStreams(clip("a.tst"));
  const OvTaskState state = savedTask();
  ASSERT_EQ(task.restore(state, &decoders, &restored), OV_OK);
  EXPECT_NE(task.getLink(0)->decoder(), task.getLink(1)->decoder());
  ASSERT_EQ(restoreBatch(state, 0), OV_OK);
  EXPECT_NE(batchTask->getLink(0)->decoder(), batchTask->getLink(1)->decoder());
}

TEST_F(TaskStore, AFailedRestoreLeavesNothingBehind) {
  useTestOutput();
  linkStreams(clip("a.tst", {AnyDict()}, {}));
  linkStreams(clip("b.tst"));
  const OvTaskState state = savedTask();
  const auto restore = [&](const OvTaskState& from) { return task.restore(from, &decoders, &restored); };

  // Without any one of these keys the state is no task at all, which is reported by an assertion
  // as well as by an error code.
  for (const char* key : {"__version__", "__class__", "encoder", "files"}) {
    OvTaskState damaged = state;
    damaged.remove(key);
    EXPECT_ASSERTION(restore(damaged), "task state structure");
    EXPECT_EQ(task.errorCode(), OV_ERR_INVALID_ARG);
  }
  OvTaskState unknown = state;
  *unknown.descendant("encoder.muxer.name") = "gone";
  EXPECT_LT(restore(unknown), 0);
  EXPECT_THAT(task.errorDesc(), testing::StartsWith("Task.restore: "));
  // The static functions have no error code to return, so they answer the same state with null.
  EXPECT_EQ(OvTask::fromStateWithSource(unknown, inputs[1].get()), nullptr);
  EXPECT_EQ(OvBatchTask::fromState(unknown, &decoders, &restored), nullptr);

  // The video is linked by then.
  control().fail("testdec.select", OV_ERR_FAILED, 1);
  EXPECT_EQ(restore(state), OV_ERR_FAILED);
  EXPECT_THAT(task.errorDesc(), testing::HasSubstr("select() failed"));
  expectNothingHandedOver(task);
  EXPECT_ASSERTION(restoreBatch(state, 0), "unhandled condition");
  expectNothingHandedOver(*batchTask);
  // Without this the restores below would still fail in select(), and not for the missing files.
  control().clearRule("testdec.select");

  // The files go one at a time because the outcome differs: with only the second file gone the
  // restore asserts that there are no available decoders, with both gone it returns
  // OV_ERR_FILE_READ.
  std::filesystem::remove(dir / "b.tst");
  EXPECT_ASSERTION(restore(state), "no available decoders");
  expectNothingHandedOver(task);
  std::filesystem::remove(dir / "a.tst");
  EXPECT_EQ(restore(state), OV_ERR_FILE_READ);
  EXPECT_EQ(OvTask::fromState(state, &decoders, &restored), nullptr);
}

// The saved file with the value of the first `key` after `within` replaced by `element`, as a hand or a tool might.
void editSaved(const std::string& path, const std::string& within, const std::string& key, const std::string& element) {
  std::string text = readFile(path);
  // The search for `key` begins at `within`, since the same key may stand earlier in the file for
  // another part of the task. If `within` is missing, the outer search starts at npos and finds
  // nothing, so the check below catches both.
  const size_t keyAt = text.find("<key>" + key + "</key>", text.find("<key>" + within + "</key>"));
  // A failed ASSERT leaves this function only: the calling test is marked as failed but goes on
  // with the file unedited.
  ASSERT_NE(keyAt, std::string::npos);
  // The value is expected on the line after its key, and on one line: it is cut from its '<' up to
  // the '\r' that ends the line.
  const size_t from = text.find('<', text.find('\n', keyAt));
  const size_t to = text.find('\r', from);
  text.replace(from, to - from, element);
  // Binary mode keeps the line ends as they were read, and the temporary stream closes with the
  // statement, so a load() that follows sees the whole file.
  std::ofstream(path, std::ios::binary) << text;
}

// A saved queue is a file, which may say anything: a decoder state that its decoder refuses is never played as another.
TEST_F(TaskStore, ATaskWhoseSavedDecoderStateIsRefusedDoesNotRestore) {
  // Zero, negative, huge and non-numeric values. A framerate may be a plain number or an element
  // of its own; -25 over 1 is reported as -25.
  const struct {
    const char* key;
    const char* element;
    const char* reason;
  } cases[] = {{"width", "<i32>0</i32>", "The value of 'width' is out of range: 0"},
               {"width", "<i32>-320</i32>", "The value of 'width' is out of range: -320"},
               {"width", "<i32>2147483647</i32>", "The value of 'width' is out of range: 2147483647"},
               {"height", "<str>tall</str>", "The value of 'height' is not a number"},
               {"framerate", "<i32>0</i32>", "The value of 'framerate' is out of range: 0"},
               {"framerate", "<framerate denom=\"1\" num=\"-25\" />", "The value of 'framerate' is out of range: -25"}};
  useTestOutput();
  OvDecodePipe* raw = rawInput(noiseClip(2, OV_FCC_I420, 64, 48, OvFramerate::f25p()));
  linkStreams(raw);
  const OvTaskState alone = savedTask();
  // The other input opens, and feeds the audio.
  linkStreams(clip("b.tst", {}, {AnyDict()}));
  const OvTaskState withAnother = savedTask();
  ASSERT_EQ(withAnother.inputFiles().size(), 2);
  // With a second input that opens, the task could still play something, yet it has to be refused
  // just as it is with the raw input alone.
  for (const OvTaskState& saved : {alone, withAnother}) {
    for (const auto& [key, element, reason] : cases) {
      SCOPED_TRACE(ovFormat("%d files, %s %s", saved.inputFiles().size(), key, element));
      OvBatchList list;
      list.append(saved);
      ASSERT_EQ(list.save(dir / "queue.xml"), OV_OK);
      // The raw input was linked first, so the first match after "files" belongs to in.yuv in both
      // states.
      editSaved(dir / "queue.xml", "files", key, element);
      ASSERT_EQ(list.load(dir / "queue.xml"), OV_OK);

      const std::string refusal =
          "The task for '" + dir / "out.tst" + "' cannot open '" + dir / "in.yuv" + "': " + reason;
      EXPECT_EQ(task.restore(list[0], &decoders, &restored), OV_ERR_INVALID_VALUE);
      EXPECT_EQ(task.errorDesc(), "Task.restore: " + refusal);
      expectNothingHandedOver(task);
      // The last test of this file shows a batch restore that goes on past a missing file. A
      // refused decoder state ends the restore with either value of the flags.
      for (const int flags : {0, OV_RESTORE_ALL_OR_NONE}) {
        EXPECT_EQ(restoreBatch(list[0], flags), OV_ERR_INVALID_VALUE);
        EXPECT_EQ(batchTask->errorDesc(), refusal);
        expectNothingHandedOver(*batchTask);
      }
    }
  }
}

// A setting of the wrong kind is refused as one out of range is, never raised.
TEST_F(TaskStore, AnEncoderSettingOfTheWrongKindIsRefusedAndNamed) {
  const OvTaskState saved = savedRawTask();
  // "2" and "16" would read as numbers, but they are stored as text and count as the wrong kind.
  // `stream` tells whose encoder the message has to name.
  const struct {
    const char* key;
    const char* element;
    int stream;
  } cases[] = {{"channels", "<str>2</str>", 1},
               {"samplerate", "<vec />", 1},
               {"width", "<str>16</str>", 0},
               {"framerate", "<pt x=\"25\" y=\"1\" />", 0}};
  for (const auto& [key, element, stream] : cases) {
    SCOPED_TRACE(key);
    OvBatchList list;
    list.append(saved);
    ASSERT_EQ(list.save(dir / "queue.xml"), OV_OK);
    editSaved(dir / "queue.xml", "streams", key, element);
    ASSERT_EQ(list.load(dir / "queue.xml"), OV_OK);

    const std::string encoder = list[0].descendant("encoder.streams.%d.codec.name", stream)->utf8();
    expectRefusedByAnEncoder(list[0], ovFormat("%s: The value of '%s' is not a number", encoder.c_str(), key));
  }
}

// A setting of its kind that the encoder cannot take, from a state of today or of an older layout, is refused too.
TEST_F(TaskStore, AnEncoderSettingThatItsEncoderCannotTakeIsRefusedAndNamed) {
  const OvTaskState saved = savedRawTask();
  const uint32_t unknown = ovFourCC("ZZZZ");
  // Seven values of 4 bytes make 28. "ZZZZ" completes a block of 32 bytes, which is read and
  // refused for its pixel format; "BGR" gives 31, which fits neither accepted size.
  const std::string rest = le32(16) + le32(8) + le32(25) + le32(1) + le32(0) + le32(0) + le32(0);
  const struct {
    int stream;
    AnyDict codec;
    const char* reason;
  } cases[] = {
      {0, AnyDict("name", "rawvenc", "settingsDict", AnyDict("width", 16, "height", 8, "type", unknown)),
       "rawvenc: Unknown pixel format 'ZZZZ'"},
      {0, AnyDict("name", "rawvenc", "settings", blockOf(rest + "ZZZZ")), "rawvenc: Unknown pixel format 'ZZZZ'"},
      {0, AnyDict("name", "rawvenc", "settings", blockOf(rest + "BGR")),
       "rawvenc: The value of 'settings' is not a block of 32 or 24 bytes"},
      {1, AnyDict("name", "rawaenc", "settings", blockOf("short")),
       "rawaenc: The value of 'settings' is not a block of 12 bytes"}};
  for (const auto& [stream, codec, reason] : cases) {
    SCOPED_TRACE(reason);
    // A fresh copy for each case, so that the codec replaced in one case does not stay damaged in
    // the next.
    OvTaskState damaged = saved;
    *damaged.descendant("encoder.streams.%d.codec", stream) = codec;
    OvBatchList list;
    list.append(damaged);
    ASSERT_EQ(list.save(dir / "queue.xml"), OV_OK);
    ASSERT_EQ(list.load(dir / "queue.xml"), OV_OK);

    expectRefusedByAnEncoder(list[0], reason);
  }
}

TEST_F(TaskStore, AnAudioOutputThatNoFileCouldHoldIsNotRestored) {
  useTestOutput();
  OvTaskState state = taskOf(clip("a.tst"));
  // Makes sure that stream 1 is the audio before the path below writes into it by that number.
  ASSERT_EQ(*state.descendant("encoder.streams.1.type"), OV_STREAM_AUDIO);
  *state.descendant("encoder.streams.1.codec.settings.channels") = INT_MAX;

  EXPECT_EQ(task.restore(state, &decoders, &restored), OV_ERR_INVALID_VALUE);
  EXPECT_STREQ(task.errorDesc(),
               "Task.restore: Invalid number of channels (2147483647), an output holds 1 to 65535 channels");
  expectNothingHandedOver(task);
  EXPECT_EQ(restoreBatch(state, 0), OV_ERR_INVALID_VALUE);
  expectNothingHandedOver(*batchTask);
}

// The template comes from a file with two audio streams and the new source has one, so the new
// task gets one audio output. The filter is kept, while the in and out points, which belong to the
// first file's timeline, are dropped.
TEST_F(TaskStore, ATemplateTakesTheFiltersButNotThePointsToAnotherSource) {
  useTestOutput({AnyDict()}, {AnyDict(), AnyDict()});
  ProcessParams params = withFilter("testvfilter");
  params.update(between(0.1, 0.3));
  const OvTaskState state = taskOf(clip("a.tst", {AnyDict()}, {AnyDict(), AnyDict()}), params);

  OvDecodePipe* other = clip("b.tst");
  std::unique_ptr<OvTask> made(OvTask::fromStateWithSource(state, other, OV_STREAM_ALL));
  ASSERT_TRUE(made);
  // Handing the encoder to `restored` lets drop() destroy it; `made` deletes the task alone.
  restored = made->encoder();
  EXPECT_EQ(restored->nrAudioStreams(), 1);
  EXPECT_EQ(made->linkedTo(other, OV_STREAM_AUDIO, 0), 0);
  EXPECT_EQ(made->getLink(0)->processParams(), withFilter("testvfilter"));

  // This source has no audio stream although audio is asked for, so no task is made and the reason
  // goes to the user's log.
  EXPECT_EQ(OvTask::fromStateWithSource(state, clip("mute.tst", {AnyDict()}, {}), OV_STREAM_AUDIO), nullptr);
  EXPECT_THAT(userMessages(OV_LOG_ERROR),
              ElementsAre("Can not create task, input file does not contain enough streams"));
}

TEST_F(TaskStore, TheFlagsOfABatchTaskDecideWhichSegmentsPlay) {
  useTestOutput();
  OvTaskState state = joined({taskOf(clip("a.tst")), taskOf(clip("b.tst")), taskOf(clip("c.tst"))});
  state.setSegmentEnabled(1, false);

  // Without flags the disabled segment is opened like the others.
  ASSERT_EQ(restoreBatch(state, 0), OV_OK);
  EXPECT_THAT(statuses(), ElementsAre(OV_SEGMENT_OPENED, OV_SEGMENT_OPENED, OV_SEGMENT_OPENED));
  ASSERT_EQ(restoreBatch(state, OV_RESTORE_SKIP_DISABLED), OV_OK);
  EXPECT_THAT(statuses(), ElementsAre(OV_SEGMENT_OPENED, OV_SEGMENT_DISABLED, OV_SEGMENT_OPENED));
  // Counts only the segments that play: with segment 1 disabled, 0 and 2 are left, so the second
  // one that plays is segment 2 and there is no third.
  EXPECT_EQ(batchTask->indexOfActualSegment(1), 2);
  EXPECT_EQ(batchTask->indexOfActualSegment(2), -1);
  EXPECT_TRUE(batchTask->usesBatchDecoder());
  batchTask->setPostprocessCommand("echo %i");
  EXPECT_THAT(batchTask->currentPostprocessCommand().utf8(), testing::HasSubstr("N/A"));

  // With the first file gone and the second segment disabled, one segment is left to play. No
  // batch decoder is needed for that, and the link leads straight to the decoder of c.tst.
  std::filesystem::remove(dir / "a.tst");
  ASSERT_EQ(restoreBatch(state, OV_RESTORE_SKIP_DISABLED), OV_OK);
  EXPECT_THAT(statuses(), ElementsAre(OV_SEGMENT_FAILED, OV_SEGMENT_DISABLED, OV_SEGMENT_OPENED));
  EXPECT_FALSE(batchTask->usesBatchDecoder());
  EXPECT_EQ(batchTask->getLink(0)->decoder()->getParam("filename"), dir / "c.tst");

  // The same missing file that was one failed segment above now fails the whole restore, and the
  // message names the segment, counted from 0.
  EXPECT_EQ(restoreBatch(state, OV_RESTORE_ALL_OR_NONE), OV_ERR_SYNTAX);
  EXPECT_EQ(batchTask->errorDesc(), "Failed to open file '" + dir / "a.tst" + "' in input segment 0");
  expectNothingHandedOver(*batchTask);
}

}  // namespace
