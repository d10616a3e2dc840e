// A set of representative operations that write files, with each of their calls to the file system made to fail in
// turn. A failure must be reported; where the operation may rightly recover, it must end wholly right, and the
// recovery is named below. Files that are promised to survive a failure must keep every byte, no output may claim to
// be complete when it is not, and no descriptor or thread may be left behind.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <ranges>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/base/file.h"
#include "core/base/fourcc.h"
#include "core/batch/batch_list.h"
#include "core/batch/watch_folder_input.h"
#include "core/batch/watch_processor.h"
#include "core/batch/watch_task.h"
#include "core/codec/decoder_state.h"
#include "core/codec/file_mux.h"
#include "core/preset/user_presets.h"
#include "core/xml/metafile.h"
#include "core/xml/xml_parser.h"
#include "tests/core/batch/fixture.h"
#include "tests/faults/injection.h"
#include "tests/support/frames.h"
#include "tests/support/pcm.h"
#include "tests/support/remux.h"
#include "tests/support/riff.h"
#include "tests/support/streams.h"

namespace {

namespace fs = std::filesystem;

/// Every file under the folder with its bytes, by its path inside it.
std::map<std::string, std::string> filesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = readFile(entry.path().string());
  }
  return files;
}

int entries(const char* folder) {
  const fs::directory_iterator list(folder);
  return int(std::distance(fs::begin(list), fs::end(list)));
}

int openDescriptors() { return entries("/proc/self/fd"); }

/// The threads of the process, once those that have been told to end have ended.
int threadsAfter(int before) {
  for (int tries = 0; tries < 100; ++tries) {
    if (entries("/proc/self/task") <= before) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return entries("/proc/self/task");
}

/// Whether the WAV file holds the first of the samples and nothing else, as a job that failed ends it.
bool holdsTheStartOf(const std::string& path, const std::string& samples) {
  try {
    const std::string held = readWav(path).samples;
    return held.size() <= samples.size() && samples.compare(0, held.size(), held) == 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

/// True when the file is a well-formed AVI or WAV file, whose headers therefore say that it is whole.
bool claimsToBeWhole(const std::string& path) {
  try {
    if (path.ends_with(".avi"))
      readAvi(path);
    else if (path.ends_with(".wav"))
      readWav(path);
    else
      return false;
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

/// One operation in a fresh library and folder. The bases prepare it and then run it under faults.
class Operation : public BatchTest {
 public:
  void TestBody() override {}

  /// The result code of the operation.
  virtual int run() = 0;
  /// After a success: all that it wrote is right.
  virtual void checkSuccess() = 0;
  /// After a failure: what must survive did, and nothing claims to be whole that is not.
  virtual void checkFailure() {}

  /// The files that the operation was to make, as a run without faults made them.
  std::map<std::string, std::string> made() const {
    std::map<std::string, std::string> files = filesIn(dir.path());
    for (const auto& [name, bytes] : before) files.erase(name);
    return files;
  }

  std::map<std::string, std::string> before;
};

/// A job through the transcoder. After a success its outputs are those of a clean run, each right; after a failure,
/// none that is well formed may be wrong: a WAV file holds the start of its sound, and the files of one for each
/// channel hold as many samples.
class Job : public Operation {
 public:
  /// A clip of 25 frames a second, with as long a sound of 48000 samples a second.
  explicit Job(std::vector<OvFrame> frames = noiseClip(10, OV_FCC_I420, 64, 48, OvFramerate::f25p()))
      : clip(std::move(frames)), sound(noisePcm(int(clip.size()) * 1920)) {}
  int run() override {
    const int status = transcoder.transcode(true);
    // A failure before the job starts reaches only the caller.
    const std::vector<std::string> events = transcoder.events();
    EXPECT_TRUE(events.empty() ? status < 0 : events.back() == "done " + std::to_string(status));
    return status;
  }
  void checkSuccess() override {
    std::set<std::string> names;
    for (const auto& [name, bytes] : made()) {
      names.insert(name);
      EXPECT_TRUE(holdsTheInputs(name, bytes)) << name << " is wrong";
    }
    EXPECT_TRUE(!outputs || names == *outputs) << "other outputs than those of a clean run";
  }
  void checkFailure() override {
    std::set<size_t> soundLengths;
    for (const auto& [name, bytes] : made()) {
      if (!claimsToBeWhole(dir / name)) continue;
      const bool sound = name.ends_with(".wav");
      EXPECT_TRUE(sound ? holdsTheStartOf(dir / name, expectedSamples(name)) : holdsTheInputs(name, bytes))
          << name << " looks whole but is not";
      if (sound) soundLengths.insert(readWav(dir / name).samples.size());
    }
    EXPECT_LE(soundLengths.size(), 1u) << "the sound files end at different samples";
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& [name, bytes] : made()) found.insert(name);
    return found;
  }

  /// Set from the clean run.
  const std::set<std::string>* outputs = nullptr;

 private:
  bool holdsTheInputs(const std::string& name, const std::string& bytes) {
    try {
      return isRight(name, bytes);
    } catch (const std::runtime_error&) {
      return false;
    }
  }

 protected:
  /// Whether the output of that name holds exactly what the inputs gave.
  virtual bool isRight(const std::string& name, const std::string& bytes) = 0;

  static bool holdsSamples(const std::string& path, const std::string& samples) {
    return readWav(path).samples == samples;
  }
  /// The samples that the WAV output of that name is to hold.
  virtual std::string expectedSamples(const std::string&) const { return pcmBytes(sound); }

  const std::vector<OvFrame> clip;
  const OvPcm sound;
};

class AviJob : public Job {
 public:
  AviJob() : AviJob(noiseClip(10, OV_FCC_I420, 64, 48, OvFramerate::f25p())) {}
  explicit AviJob(std::vector<OvFrame> frames) : Job(std::move(frames)) {
    useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(clip[0])}, {formatOf(sound)});
    linkStreams(rawInput(clip));
    linkStreams(wavInput(sound));
    before = filesIn(dir.path());
  }
  void checkClean() { EXPECT_THAT(names(), testing::ElementsAre("out.avi")); }
  void checkFailure() override {
    Job::checkFailure();
    // One that the job made and could not finish goes.
    EXPECT_TRUE(!fs::exists(dir / "out.avi") || claimsToBeWhole(dir / "out.avi")) << "out.avi stays unfinished";
  }

 protected:
  bool isRight(const std::string& name, const std::string&) override {
    const AviFile avi = readAvi(dir / name);
    return avi.video->joined() == clipBytes(clip) && avi.audio->joined() == pcmBytes(sound);
  }
};

/// More than the writer holds in its first two buffers, so that frames still arrive when a write of its thread fails.
class LongAviJob : public AviJob {
 public:
  LongAviJob() : AviJob(noiseClip(70, OV_FCC_I420, 720, 576, OvFramerate::f25p())) {}
};

class RawAndWavJob : public Job {
 public:
  RawAndWavJob() {
    useOutput(OV_PROFILE_RAW, "out.x", {formatOf(clip[0])}, {formatOf(sound)});
    linkStreams(rawInput(clip));
    linkStreams(wavInput(sound));
    before = filesIn(dir.path());
  }
  void checkClean() { EXPECT_THAT(names(), testing::ElementsAre("out.raw", "out.wav")); }

 protected:
  bool isRight(const std::string& name, const std::string& bytes) override {
    return name == "out.raw" ? bytes == clipBytes(clip) : holdsSamples(dir / name, pcmBytes(sound));
  }
};

/// Each channel of the sound in a file of its own.
class SplitJob : public Job {
 public:
  SplitJob() {
    useOutput(OV_PROFILE_RAW, "out.x", {}, {formatOf(sound)});
    pipe->muxer()->setParam("splitAudio", 1);
    linkStreams(wavInput(sound));
    before = filesIn(dir.path());
  }
  void checkClean() { EXPECT_THAT(names(), testing::ElementsAre("out#00.wav", "out#01.wav")); }

 protected:
  bool isRight(const std::string& name, const std::string&) override {
    return holdsSamples(dir / name, expectedSamples(name));
  }
  std::string expectedSamples(const std::string& name) const override {
    const std::string both = pcmBytes(sound);
    const size_t channel = name == "out#01.wav";
    std::string samples;
    for (size_t i = 2 * channel; i < both.size(); i += 4) samples += both.substr(i, 2);
    return samples;
  }
};

/// Replaces a file; the old one must stay whole when that fails, and nothing else may be left in the folder.
class Save : public Operation {
 public:
  void checkSuccess() override {
    checkSaved();
    const auto names = [](const std::map<std::string, std::string>& files) { return std::views::keys(files); };
    EXPECT_TRUE(std::ranges::equal(names(filesIn(dir.path())), names(before))) << "more than the saved file";
  }
  void checkFailure() override {
    EXPECT_TRUE(filesIn(dir.path()) == before) << "the previous file or its folder changed";
  }

 protected:
  /// Reads the file back.
  virtual void checkSaved() = 0;
  void keep() { before = filesIn(dir.path()); }
  std::string file = dir / "saved.xml";
};

class BatchListSave : public Save {
 public:
  BatchListSave() {
    for (const char* output : {"a"}) shorter.append(AnyDict("filename", output));
    for (const char* output : {"b", "c", "d"}) longer.append(AnyDict("filename", output));
    EXPECT_EQ(shorter.save(file), OV_OK);
    keep();
  }
  int run() override { return longer.save(file); }
  void checkSaved() override {
    OvBatchList loaded;
    ASSERT_EQ(loaded.load(file), OV_OK);
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[2].outputFilename(), "d");
  }

  OvBatchList shorter;
  OvBatchList longer;
};

class PresetFileSave : public Save {
 public:
  PresetFileSave() {
    useOutput(OV_PROFILE_RAW, "unused", {}, {formatOf(noisePcm(10))});
    EXPECT_EQ(presets.create("First", pipe.get()), OV_OK);
    EXPECT_EQ(presets.save(file), OV_OK);
    EXPECT_EQ(presets.create("Second", pipe.get()), OV_OK);
    keep();
  }
  int run() override { return presets.save(file); }
  void checkSaved() override {
    OvUserPresets loaded;
    ASSERT_EQ(loaded.load(file), OV_OK);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_STREQ(loaded[1].name(), "Second");
  }

  OvUserPresets presets;
};

class TaskStateSave : public Save {
 public:
  TaskStateSave() {
    useTestOutput();
    EXPECT_EQ(XmlParser::storeDict(file, taskOf(clip("first.tst")), "TranscodeTask", "2.0"), OV_OK);
    state = taskOf(clip("second.tst"), between(0.1, 0.3));
    keep();
  }
  int run() override { return XmlParser::storeDict(file, state, "TranscodeTask", "2.0"); }
  void checkSaved() override {
    AnyDict loaded;
    Any root;
    Any version;
    ASSERT_EQ(XmlParser::restoreDict(file, loaded, root, version), OV_OK);
    EXPECT_EQ(OvTaskState(loaded).inputFiles(), state.inputFiles());
  }

  OvTaskState state;
};

class MetafileSave : public Save {
 public:
  MetafileSave() {
    metafile.addElement("First", AnyDict("note", "old"));
    EXPECT_EQ(metafile.save(file), OV_OK);
    metafile.addElement("Second", AnyDict("note", std::string(5000, 'n')));
    keep();
  }
  int run() override { return metafile.save(file); }
  void checkSaved() override {
    OvMetafile loaded;
    ASSERT_EQ(loaded.open(file), OV_OK);
    EXPECT_TRUE(loaded.contains("First") && loaded.contains("Second"));
  }

  OvMetafile metafile;
};

/// A decoder's state, with a block that gets a file of its own: after a failure there is none.
class DecoderStateStore : public Operation {
 public:
  DecoderStateStore() { before = filesIn(dir.path()); }
  int run() override { return cache.storeState(input, state); }
  void checkSuccess() override {
    OvDecoderState restored;
    ASSERT_EQ(cache.restoreState(input, restored), OV_OK);
    EXPECT_EQ(Any(restored), Any(state));
  }
  void checkFailure() override {
    OvDecoderState restored;
    EXPECT_EQ(cache.restoreState(input, restored), OV_ERR_FAILED);
    EXPECT_TRUE(filesIn(dir.path()) == before) << "a part of the state was left";
  }

  const Any input = dir.write("clip.mpg", "footage");
  const std::string blob = patternBytes(200000);
  const OvDecoderState state{{"frames", 250}, {"frame_index", Any(static_cast<const void*>(blob.data()), blob.size())}};
  OvDecoderStateManager cache{"mpeg", dir.path()};
};

/// A source that is to be deleted once its target is made: it stays, whole, unless the target is right.
class WatchFolderJob : public Operation {
 public:
  WatchFolderJob() {
    fs::create_directory(dir / "in");
    useOutput(OV_PROFILE_RAW, "unused", {}, {formatOf(sound)});
    OvPreset preset(pipe.get(), "wav");
    preset.set("__target__", AnyDict("outputFolder", dir / "out"));
    task.append(preset);
    dir.write("in/a.wav", wavOf(sound));
    before = filesIn(dir.path());
    EXPECT_EQ(input.open(dir / "in", OV_WFINPUT_DELETE), OV_OK);
  }
  int run() override { return OvWatchProcessor().process(input, task); }
  void checkClean() { EXPECT_FALSE(fs::exists(dir / "in/a.wav")); }
  // A source that cannot be checked just before its deletion stays.
  void checkSuccess() override {
    EXPECT_TRUE(!fs::exists(dir / "in/a.wav") || filesIn(dir.path()).at("in/a.wav") == before.at("in/a.wav"));
    EXPECT_TRUE(holdsSound(dir / "out/a.wav"));
  }
  void checkFailure() override {
    EXPECT_TRUE(filesIn(dir.path()).at("in/a.wav") == before.at("in/a.wav")) << "the source changed";
    EXPECT_TRUE(!claimsToBeWhole(dir / "out/a.wav") || holdsTheStartOf(dir / "out/a.wav", pcmBytes(sound)))
        << "the target is wrong";
  }

  bool holdsSound(const std::string& path) {
    try {
      return readWav(path).samples == pcmBytes(sound);
    } catch (const std::runtime_error&) {
      return false;
    }
  }

  const OvPcm sound = noisePcm(3000);
  OvWatchFolderInput input;
  OvWatchTask task;
};

class Remux : public Operation {
 public:
  struct Remuxer : OvFileMux {
    ~Remuxer() override { stop(); }
    void cbDone(int status) override { done.push_back(status); }
    std::vector<int> done;
  };

  Remux() { before = filesIn(dir.path()); }
  int run() override {
    EXPECT_EQ(remuxer.remux(config, true), OV_OK);
    EXPECT_EQ(remuxer.done.size(), 1u);
    return remuxer.done.empty() ? OV_ERR_FAILED : remuxer.done.back();
  }
  void checkSuccess() override { EXPECT_TRUE(readFile(output) == patternRemuxJoined(kInputBytes)); }

  static constexpr size_t kInputBytes = 100000;
  const std::string output = dir / "out.tst";
  OvFileMuxConfig config = patternRemux(dir, output, kInputBytes);
  Remuxer remuxer;
};

/// A move onto a file of another file system copies, then removes the source: after a failure both are as they were.
class MoveAcrossFileSystems : public Operation {
 public:
  MoveAcrossFileSystems() {
    elsewhere.write("a.bin", "older");
    dir.write("a.bin", patternBytes(kBytes));
    before = filesIn(dir.path());
    beforeElsewhere = filesIn(elsewhere.path());
  }
  int run() override { return OvFile::mv(dir / "a.bin", elsewhere / "a.bin", true); }
  void checkSuccess() override {
    EXPECT_TRUE(filesIn(dir.path()).empty());
    std::map<std::string, std::string> moved = filesIn(elsewhere.path());
    // The old target's second name stays when it cannot be removed, hidden as every temporary file is.
    if (faults::failedCall() == "unlink") {
      std::erase_if(moved, [](const auto& file) { return file.first.starts_with(".ov_") && file.second == "older"; });
    }
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_TRUE(moved.contains("a.bin") && moved.at("a.bin") == patternBytes(kBytes));
  }
  void checkFailure() override {
    EXPECT_TRUE(filesIn(dir.path()) == before) << "the source changed";
    EXPECT_TRUE(filesIn(elsewhere.path()) == beforeElsewhere) << "the target's folder changed";
  }

  static constexpr size_t kBytes = 3 << 20;
  const TempDir elsewhere{"/dev/shm"};
  std::map<std::string, std::string> beforeElsewhere;
};

/// A recovery that an operation may make from a failed call: it ends as if the call had not failed.
struct Recovery {
  const char* call;
  const char* why;
};

struct Kind {
  const char* name;
  std::function<std::unique_ptr<Operation>()> make;
  /// Checks the outputs of the clean run against the inputs.
  std::function<void(Operation&)> checkClean;
  std::vector<Recovery> recoveries;
  /// False where the operation cannot be made here.
  bool (*possible)() = [] { return true; };
  /// Into how many tests its fault points are dealt, each taking every so many in turn, for one that takes long.
  int shares = 1;
};

template <typename T>
Kind kind(const char* name, std::vector<Recovery> recoveries = {}) {
  Kind made{name, [] { return std::make_unique<T>(); }, [](Operation&) {}, std::move(recoveries)};
  if constexpr (requires(T & job) { job.checkClean(); }) {
    made.checkClean = [](Operation& operation) { static_cast<T&>(operation).checkClean(); };
  }
  return made;
}

// A file written beside its target, which then takes the target's place unless another writer holds it.
const std::vector<Recovery> kReplacing = {
    {"open", "a target that cannot be opened to look for another writer's lock is taken as held by none"},
    {"close", "the target, opened only to look for that lock, fails to close"}};

const Kind kinds[] = {
    kind<AviJob>("AviJob"),
    kind<LongAviJob>("LongAviJob"),
    kind<RawAndWavJob>("RawAndWavJob"),
    kind<SplitJob>("SplitJob"),
    kind<BatchListSave>("BatchList", kReplacing),
    kind<PresetFileSave>("PresetFile", kReplacing),
    kind<TaskStateSave>("TaskState", kReplacing),
    kind<MetafileSave>("Metafile", kReplacing),
    kind<DecoderStateStore>("DecoderState", {{"rmdir", "an earlier state, of which there is none, cannot be removed"}}),
    [] {
      Kind watch = kind<WatchFolderJob>(
          "WatchFolder",
          {{"mkdir", "a folder on the way to the output folder, which is there already, is made again in vain"},
           {"fopen",
            "a placeholder for the target name that cannot be made is left for the muxer, which writes the "
            "target itself"},
           {"fopen", "the length of a placeholder that cannot be read keeps it, and it is the target by then"},
           {"fopen", "a source whose length cannot be read before its deletion stays"},
           {"fseeko", "the same lengths, when the end of the file cannot be found"},
           {"fclose",
            "a source, a placeholder or a target that was synced, each opened only to read or to reserve, "
            "fails to close"},
           {"unlink", "a source that cannot be deleted stays, which the log says, and a later scan takes it again"},
           {"open", "a placeholder that cannot be held before the job opens it is left to the muxer, which holds it"},
           {"close",
            "a placeholder held before the job opens it, which nothing wrote through that hold, fails to close"}});
      // Each run waits for the source to settle.
      watch.shares = 4;
      return watch;
    }(),
    [] {
      Kind move = kind<MoveAcrossFileSystems>(
          "MoveAcrossFileSystems",
          {{"fclose", "the source, which was only read, fails to close"},
           {"close", "the target's folder, opened only to sync it, fails to close"},
           {"unlink", "the copy's temporary name, which its rename took away, is removed again in vain"},
           {"unlink", "the old target's second name, a temporary file, cannot be removed once the move is done"}});
      move.possible = faults::secondFileSystem;
      return move;
    }(),
    kind<Remux>("Remux", {{"fopen", "an input whose length cannot be read only leaves the progress estimate short"},
                          {"fseeko", "the same, when the end of the input cannot be found"},
                          {"fclose", "an input that was only read for its length fails to close"}}),
};

int failuresSoFar() {
  const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
  int failures = 0;
  for (int i = 0; i < result.total_part_count(); ++i) failures += result.GetTestPartResult(i).failed();
  return failures;
}

struct Case {
  const Kind* kind;
  int error;
  int share = 0;
};

std::string nameOf(const Case& entry) {
  std::string name = std::string(entry.kind->name) + (entry.error == ENOSPC ? "OnAFullDisk" : "OnAFailingDisk");
  return entry.kind->shares > 1 ? name + std::to_string(entry.share + 1) : name;
}

void PrintTo(const Case& entry, std::ostream* out) { *out << nameOf(entry); }

class InjectedFaults : public testing::TestWithParam<Case> {};

TEST_P(InjectedFaults, AreReportedOrRecoveredFromAndLoseNothing) {
  const Kind& kind = *GetParam().kind;
  const int error = GetParam().error;
  const int share = GetParam().share;
  if (!kind.possible()) GTEST_SKIP() << "Not possible on this machine";

  int calls = 0;
  std::set<std::string> outputs;
  {
    const std::unique_ptr<Operation> clean = kind.make();
    faults::arm(0, 0);
    const int status = clean->run();
    calls = faults::disarm();
    ASSERT_EQ(status, OV_OK);
    kind.checkClean(*clean);
    clean->checkSuccess();
    if (auto* job = dynamic_cast<Job*>(clean.get())) outputs = job->names();
  }
  ASSERT_GT(calls, 0);

  int tried = 0;
  int handled = 0;
  std::set<std::string> recovered;
  for (int point = 1 + share; point <= calls; point += kind.shares) {
    ++tried;
    const int failuresBefore = failuresSoFar();
    const int descriptors = openDescriptors();
    const int threads = entries("/proc/self/task");
    std::string call;
    {
      const std::unique_ptr<Operation> operation = kind.make();
      if (auto* job = dynamic_cast<Job*>(operation.get())) job->outputs = &outputs;
      faults::arm(point, error);
      const int status = operation->run();
      faults::disarm();
      call = faults::failedCall();
      SCOPED_TRACE(testing::Message() << "fault " << point << " of " << calls << ", " << (call.empty() ? "none" : call)
                                      << " failing with " << std::strerror(error) << ", result " << status);
      if (status == OV_OK) {
        operation->checkSuccess();
        if (!call.empty()) {
          const bool named = std::ranges::any_of(kind.recoveries, [&](const Recovery& r) { return call == r.call; });
          EXPECT_TRUE(named) << "succeeded through a failed " << call << " that no recovery names";
          recovered.insert(call);
        }
      } else {
        EXPECT_LT(status, 0);
        EXPECT_FALSE(call.empty()) << "failed without a fault";
        operation->checkFailure();
      }
    }
    EXPECT_EQ(openDescriptors(), descriptors) << "fault " << point << " (" << call << ") left descriptors open";
    EXPECT_EQ(threadsAfter(threads), threads) << "fault " << point << " (" << call << ") left threads running";
    handled += failuresSoFar() == failuresBefore;
  }
  std::printf("%s: %d of %d fault points tried, %d handled", nameOf(GetParam()).c_str(), tried, calls, handled);
  for (const std::string& call : recovered) std::printf(", recovered from a failed %s", call.c_str());
  std::printf("\n");
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (const Kind& kind : kinds) {
    for (const int error : {ENOSPC, EIO}) {
      for (int share = 0; share < kind.shares; ++share) cases.push_back({&kind, error, share});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, InjectedFaults, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& info) { return nameOf(info.param); });

}  // namespace
