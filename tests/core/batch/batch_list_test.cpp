/*
 * Checks how a list of batch tasks is edited, saved as XML, loaded and restored from a dictionary.
 * Two rules run through the tests: a failed save leaves the file as it was, and a failed load or
 * restore leaves the list as it was. Most tests save to `queue.xml` in the fixture's directory and
 * load it again; those that need damaged contents write the XML through the parser directly, or
 * hand the dictionary to the list. Helpers build tasks that hold only an output name and flatten a
 * list to a string, so that order and contents compare at once.
 */
#include "core/batch/batch_list.h"

#include <climits>
#include <functional>
#include <thread>

#include "core/base/format.h"
#include "core/xml/xml_parser.h"
#include "tests/core/batch/fixture.h"
#include "tests/support/allocations.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"
#include "tests/support/pcm.h"

namespace {

using BatchList = BatchTest;

OvBatchList listWriting(std::initializer_list<const char*> outputs) {
  OvBatchList list;
  for (const char* output : outputs) list.append(AnyDict("filename", output));
  return list;
}

// The names are joined without a separator, so tests give one-letter names: "caba" then stands for
// four tasks in that order.
std::string outputsOf(const OvBatchList& list) {
  std::string names;
  for (int i = 0; i < list.size(); ++i) names += list[i].outputFilename().utf8();
  return names;
}

/// A first task that is whole, then one that reads `files`.
AnyDict tasksWithFiles(const AnyVector& files) {
  // The damaged files belong to the second task, so a message about them must say "task 1",
  // counted from 0.
  return AnyDict("taskList", AnyVector(AnyDict("filename", "a"), AnyDict("filename", "b", "files", files)));
}

TEST_F(BatchList, MovesFindsAndRemovesTasks) {
  OvBatchList list = listWriting({"a", "b", "a", "c"});
  // Tasks 0 and 2 both write "a", and the last of them is the one found.
  EXPECT_EQ(list.findByOutputFile("a"), 2);
  EXPECT_EQ(list.findByOutputFile("d"), -1);
  // Task 0 writes "a" besides task 2, whereas "b" is written by task 1 alone.
  EXPECT_TRUE(list.hasOutputFile("a", 2));
  EXPECT_FALSE(list.hasOutputFile("b", 1));

  EXPECT_FALSE(list.moveTaskUp(0) || list.moveTaskDown(3) || list.moveTask(4, -1) || list.moveTask(1, INT_MAX));
  // The first call leaves the names at "abac", as tasks 0 and 2 are both "a". The second exchanges
  // the ends without shifting what lies between, giving "cbaa", and moving task 2 up gives "caba".
  EXPECT_TRUE(list.moveTask(2, 0) && list.moveTask(0, 3) && list.moveTaskUp(2));
  EXPECT_EQ(outputsOf(list), "caba");
  // Removing past the end does nothing, while `at` and `setTaskEnabled` below assert on a bad
  // index and the moves above return false.
  list.remove(4);
  list.remove(1);
  EXPECT_EQ(outputsOf(list), "cba");
  EXPECT_ASSERTION(list.at(3));
  EXPECT_ASSERTION(list.setTaskEnabled(-1, false));
}

TEST_F(BatchList, LoadsWhatItSaved) {
  useTestOutput();
  OvBatchList list;
  // The name holds a letter outside ASCII and characters that are markup in XML, so it comes back
  // whole only if it is encoded and escaped.
  list.append(taskOf(clip("ä & <b>.tst"), between(0.1, 0.3)));
  useOutput(OV_PROFILE_RAW, "out.wav", {}, {AnyDict()});
  list.append(joined({taskOf(wavInput(rampPcm(10), "a.wav")), taskOf(wavInput(rampPcm(10), "b.wav"))}));
  list.setTaskEnabled(0, false);
  list.setSegmentEnabled(1, 0, false);
  ASSERT_EQ(list.save(dir / "queue.xml"), OV_OK);

  // The list starts with a task of its own: a size of 2 after loading shows that `load` replaces
  // the contents and does not append.
  OvBatchList loaded = listWriting({"replaced"});
  ASSERT_EQ(loaded.load(dir / "queue.xml"), OV_OK);
  ASSERT_EQ(loaded.size(), 2);
  {
    // Appended, loaded and restored tasks are records already, so that reading them writes nothing.
    OvBatchList restored;
    ASSERT_EQ(restored.restore(AnyDict("taskList", AnyVector(Any(AnyDict("filename", "x"))))), OV_OK);
    // Counting starts after all the setup, so only the reads below can raise it; `std::as_const`
    // makes them use the const access.
    const AllocationCounter allocations;
    for (const OvBatchList* each : {&std::as_const(list), &std::as_const(loaded), &std::as_const(restored)}) {
      each->at(0);
      each->back();
    }
    // And so are their parts: the encoder's state, the sources with their settings, and the files.
    for (const OvBatchList* each : {&std::as_const(list), &std::as_const(loaded)}) {
      const OvTaskState& task = each->at(0);
      // The address of the source within the stored streams. `source` must return this very
      // dictionary, not a copy, and still do so after the other reads.
      const AnyDict* stored = &task.streams_in()[0].asDict()["sources"].asVector()[0].asDict();
      EXPECT_EQ(&task.source(0, 0), stored);
      EXPECT_EQ(&task.encoder().stream(0), &task.streams_out()[0].asDict());
      EXPECT_NE(task.processParams(0, 0).inOutPoints(), nullptr);
      EXPECT_EQ(task.fileByFilename(task.source(0, 0).filename()), 0);
      EXPECT_EQ(&task.source(0, 0), stored);
    }
    EXPECT_EQ(allocations.count(), 0);
  }
  EXPECT_FALSE(loaded.isTaskEnabled(0));
  EXPECT_EQ(loaded[0].streams_in(), list[0].streams_in());
  EXPECT_EQ(loaded[1].nrSegments(), 2);
  EXPECT_EQ(loaded[1], list[1]);

  // An empty list is valid content: loading it succeeds and drops the two tasks, unlike a failed
  // load, which keeps them.
  ASSERT_EQ(OvBatchList().save(dir / "queue.xml"), OV_OK);
  EXPECT_EQ(loaded.load(dir / "queue.xml"), OV_OK);
  EXPECT_TRUE(loaded.empty());
}

TEST_F(BatchList, TwoThreadsReadALoadedListAtOnce) {
  useTestOutput();
  OvBatchList list;
  list.append(taskOf(clip("a.tst"), between(0.1, 0.3)));
  ASSERT_EQ(list.save(dir / "queue.xml"), OV_OK);
  OvBatchList loaded;
  // Nothing reads the list between this and the threads, so a conversion put off until the first
  // access would be a write that both make at once.
  ASSERT_EQ(loaded.load(dir / "queue.xml"), OV_OK);

  // As a host's window reads the list while its batch thread does.
  const auto read = [&loaded] {
    const OvTaskState& task = std::as_const(loaded).at(0);
    const InOutPoints* points = task.processParams(0, 0).inOutPoints();
    EXPECT_TRUE(points && points->count() == 1);
    EXPECT_EQ(task.encoder().stream(0).type(), OV_STREAM_VIDEO);
    EXPECT_EQ(task.fileByFilename(task.source(0, 0).filename()), 0);
  };
  std::thread other(read);
  read();
  other.join();
}

TEST_F(BatchList, AFailedSaveKeepsThePreviousFile) {
  const std::string file = dir / "queue.xml";
  ASSERT_EQ(listWriting({"a"}).save(file), OV_OK);
  const std::string before = readFile(file);
  const OvBatchList longer = listWriting({"b", "c", "d"});
  LogCapture log;
  {
    // The limit is the size of the file with one task, so the list of three cannot fit. It ends
    // with this block, before the file is read back.
    const FileSizeLimit full(before.size());
    EXPECT_EQ(longer.save(file), OV_ERR_FILE_WRITE);
  }
  EXPECT_TRUE(log.contains("Failed to save batch to '" + file + "'", OV_LOG_ERROR));
  EXPECT_EQ(readFile(file), before);
  // No partly written file may stay behind beside the old one.
  EXPECT_THAT(dir.names(), testing::ElementsAre("queue.xml"));

  // A file's name that is no UTF-8, which the file system takes, would come back as another name.
  useOutput(OV_PROFILE_RAW, "out.wav", {}, {AnyDict()});
  OvBatchList named;
  // Octal 351 is the byte 0xE9, which in UTF-8 opens a sequence of three bytes; the "n" after it
  // cannot continue one.
  named.append(taskOf(wavInput(rampPcm(10), "lat\351n.wav")));
  EXPECT_EQ(named.save(file), OV_ERR_FILE_WRITE);
  EXPECT_TRUE(log.contains("the text of 'taskList.0.files.0.filename' is not one that XML can carry", OV_LOG_ERROR));
  EXPECT_EQ(readFile(file), before);
}

TEST_F(BatchList, AFailedLoadKeepsTheList) {
  const struct {
    const char* root;
    AnyDict content;
    const char* message;
  } cases[] = {{"OvBatch", AnyDict("batchJob", AnyVector()), "old format not supported."},
               {"OvBatch", AnyDict("taskList", AnyVector()), "invalid format"},
               {"Other", AnyDict("taskList", 1), "invalid file contents"},
               {"BatchList", AnyDict("taskList", AnyVector(AnyDict("filename", "b"), 1)), "invalid format"},
               // Segments find their inputs by name: a task that names none could not be asked about its segments.
               {"BatchList", tasksWithFiles(AnyVector(AnyDict("filename", "in.wav"), AnyDict("decoder", AnyDict()))),
                "task 1: input file 1 has no name"},
               {"BatchList", tasksWithFiles(AnyVector(AnyDict("filename", 3))), "task 1: input file 0 has no name"},
               {"BatchList", tasksWithFiles(AnyVector(Any("in.wav"))), "task 1: input file 0 has no name"}};
  // One list serves all the cases. A task let in from any of them would show in the final
  // comparison with "a", even where the first task of the content is whole.
  OvBatchList list = listWriting({"a"});
  for (const auto& [root, content, message] : cases) {
    ASSERT_EQ(XmlParser::storeDict(dir / "queue.xml", content, root, "2.0"), OV_OK);
    // A new capture for each case, so that a message of an earlier one cannot satisfy the check.
    LogCapture log;
    EXPECT_EQ(list.load(dir / "queue.xml"), OV_ERR_FAILED) << root;
    EXPECT_TRUE(log.contains(message, OV_LOG_ERROR)) << message;
  }
  // Text that does not parse gives a read error, whereas XML with the wrong contents gives
  // `OV_ERR_FAILED`.
  EXPECT_EQ(list.load(dir.write("text.xml", "no XML")), OV_ERR_FILE_READ);
  EXPECT_EQ(outputsOf(list), "a");
}

TEST_F(BatchList, RefusesATaskWhoseAudioNoOutputCanHold) {
  useOutput(OV_PROFILE_RAW, "out.wav", {}, {AnyDict()});
  OvTaskState task = taskOf(wavInput(rampPcm(10)));
  // The limit itself: WAV and AVI headers count the channels in 16 bits.
  *task.descendant("encoder.streams.0.codec.settingsDict.channels") = 65535;
  const std::string file = dir / "queue.xml";
  ASSERT_EQ(XmlParser::storeDict(file, AnyDict("taskList", AnyVector(Any(task))), "BatchList", "2.0"), OV_OK);
  const std::string saved = readFile(file);
  OvBatchList list;
  ASSERT_EQ(list.load(file), OV_OK);
  ASSERT_EQ(list.save(file), OV_OK);
  // 65535 channels pass both ways: the saved file equals the one written by the parser, so the
  // value was neither refused nor clamped.
  EXPECT_TRUE(sameBytes(readFile(file), saved));

  // In the raw encoder's state, in its older form, in the default form, and in the older layout of the streams.
  const auto withCodec = [&](const std::function<void(AnyDict & codec)>& change) {
    // Each change works on a copy, so that `task` stays whole as task 0 of every damaged content.
    OvTaskState changed = task;
    change(changed.descendant("encoder.streams.0.codec")->asDict());
    return changed;
  };
  OvTaskState older = withCodec([](AnyDict& codec) { codec["settingsDict"].asDict().set("channels", -2); });
  // Here the streams are a dictionary keyed by "auds" rather than a plain vector, and the count
  // must be found there too.
  older["encoder"].asDict().set("streams", AnyDict("auds", older.encoder()["streams"]));
  const std::pair<OvTaskState, const char*> cases[] = {
      {withCodec([](AnyDict& codec) { codec["settingsDict"].asDict().set("channels", INT_MAX); }), "(2147483647)"},
      {withCodec([](AnyDict& codec) { codec.set("channels", 65536); }), "(65536)"},
      {withCodec([](AnyDict& codec) { codec.set("settings", AnyDict("channels", 0)); }), "(0)"},
      {older, "(-2)"}};
  for (const auto& [damaged, count] : cases) {
    const AnyDict content("taskList", AnyVector(Any(task), Any(damaged)));
    const std::string message = ovFormat(
        "Failed to import batch data, task 1: Invalid number of channels %s, an output holds 1 to 65535 "
        "channels",
        count);
    LogCapture log;
    EXPECT_EQ(list.restore(content), OV_ERR_INVALID_VALUE) << count;
    ASSERT_EQ(XmlParser::storeDict(file, content, "BatchList", "2.0"), OV_OK);
    EXPECT_EQ(list.load(file), OV_ERR_INVALID_VALUE) << count;
    // Exactly two equal lines: one from `restore`, one from `load`.
    EXPECT_THAT(log.lines(OV_LOG_ERROR), testing::ElementsAre(message, message));
    // The one task loaded earlier is still there; the whole task 0 of the content was not taken
    // over on its own.
    EXPECT_EQ(list.size(), 1);
  }
}

TEST_F(BatchList, LoadingSubstitutesEncodersThatAreGone) {
  AnyVector streams;
  for (const char* name : {OV_PLUGIN_H264_BROADCAST_ENCODER, "unknown"}) {
    streams.append(AnyDict("codec", AnyDict("name", name, "settingsDict", AnyDict("profile_id", 1))));
  }
  OvBatchList list;
  list.append(AnyDict("encoder", AnyDict("streams", streams)));
  ASSERT_EQ(list.save(dir / "queue.xml"), OV_OK);
  ASSERT_EQ(list.load(dir / "queue.xml"), OV_OK);
  EXPECT_EQ(list[0].encoder().stream(0).codecName(), OV_PLUGIN_H264_ENCODER);
  // A name without a known substitute is kept and does not make the load fail.
  EXPECT_EQ(list[0].encoder().stream(1).codecName(), "unknown");
}

}  // namespace
