/*
 * Takes the library through its start, plug-in scan and stop by way of init_wrapper,
 * cleanup_wrapper and the one registry. The fixture does not start anything; it only stops the
 * library at the end, even when a failed assertion leaves a test early. Registry, logs and
 * environment belong to the whole process, so what one test leaves in them can be seen by the
 * next.
 */
#include "core/codec/library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/base/log_buffer.h"
#include "core/base/util.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/sink.h"
#include "core/transcode/encode_pipe.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

namespace {

bool testPluginIsInMemory() {
  // RTLD_NOLOAD loads nothing and gives a handle only if the library is already mapped. That
  // handle counts as one more reference, so it has to be closed or the check itself would keep the
  // plug-in in memory.
  void* handle = dlopen(testPluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// A host's global that is older than the library's own statics, and so is destroyed after them.
struct LateOwner {
  // Runs while the process exits. The state is read first, because the stop and the release of the
  // sink that follow have to work with the library's statics already gone. The text on stderr is
  // what the death test matches.
  ~LateOwner() {
    const bool outlivedLibrary = !ov_registry() && !sink->module();
    cleanup_wrapper();
    sink.reset();
    std::fputs(outlivedLibrary ? "outlived the library" : "went first", stderr);
  }

  CodecPtr<OvSink> sink;
};

[[noreturn]] void exitWithALiveCodec() {
  // Statics are destroyed in the reverse order of their construction, so the owner has to exist
  // before init_wrapper first touches the library. With the two lines swapped the owner would go
  // first and still hold a living library.
  static LateOwner owner;
  init_wrapper(nullptr);
  owner.sink = createCodec<OvSink>("nullsink");
  owner.sink->open();
  // std::exit runs the destructors of statics, and the sink is still open when they start.
  std::exit(0);
}

TEST(LibraryDeathTest, ACodecMayBeDestroyedAfterTheLibrarysStatics) {
  // This style runs the statement in a fresh process, where the registry does not exist yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitWithALiveCodec(), testing::ExitedWithCode(0), "outlived the library");
}

// For the tests that start the library themselves.
class Library : public testing::Test {
 protected:
  // Also runs after tests that have already stopped the library, so cleanup_wrapper has to accept
  // a call with nothing left to stop.
  ~Library() override { cleanup_wrapper(); }

  // The reference stays valid across stops; several tests go on asking the registry after
  // cleanup_wrapper.
  OvRegistry& registry = *ov_registry();
  TempDir dir;
};

TEST_F(Library, StartsScansCreatesAndStopsTwice) {
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(registry.newCodec("filesink"), nullptr);
    ASSERT_EQ(init_wrapper(nullptr), OV_OK);
    // A second start while running succeeds and is not counted: the single cleanup_wrapper below
    // is enough to empty the registry.
    ASSERT_EQ(init_wrapper(nullptr), OV_OK);
    ASSERT_EQ(registry.scanFolder(testPluginFolder()), OV_OK);

    ASSERT_EQ(registry.nrPlugins(), 2);
    EXPECT_STREQ(registry.plugin(0)->desc(), "Builtin modules");
    EXPECT_EQ(registry.plugin("builtin")->getAttr("filename"), "builtin");
    EXPECT_EQ(registry.plugin("test")->getAttr("filename"), Any(testPluginPath()));
    EXPECT_EQ(registry.module("testdec")->plugin(), registry.plugin(1));
    // Both codecs are temporaries that end with their statement, so none is left from the plug-in
    // when the stop unloads it.
    EXPECT_TRUE(createCodec<OvSink>("filesink"));
    EXPECT_TRUE(createCodec<OvDecodePipe>("testdec"));

    cleanup_wrapper();
    EXPECT_EQ(registry.nrPlugins(), 0);
    EXPECT_FALSE(testPluginIsInMemory());
  }
}

TEST_F(Library, StartLogsItsFoldersAndCreatesTheSettingsFolder) {
  setenv("LD_LIBRARY_PATH", "", 1);
  const AnyDict config("logfile", dir / "debug.log", "temp_dir", "/scratch", "userSettingsDir", dir / "settings");
  init_wrapper(&config);
  // Takes the debug log off the file before it is read, and before the folder goes away with the
  // fixture.
  ov_dbg()->setLogfile(nullptr);

  const std::string log = readFile(dir / "debug.log");
  EXPECT_THAT(log, ContainsRegex("configuration set to:.*Using core library '.*libovplugcore.*Temp dir is '/scratch'\\."
                                 ".*User settings dir is '.*/settings'\\..*Added Builtin modules"));
  EXPECT_THAT(log, Not(HasSubstr("LD_LIBRARY_PATH")));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings"));
}

TEST_F(Library, TheConfiguredReceiverListensUntilTheStop) {
  struct Counter : OvLogBase {
    void logs(int, const char16_t*) override { ++lines; }
    int lines = 0;
  } counter;
  const AnyDict config("log_callback", Any::pointer(&counter));
  init_wrapper(&config);
  EXPECT_GT(counter.lines, 0);
  EXPECT_EQ(registry.logger(), &counter);
  // The registry holds the bare address of a local variable, so the stop has to come inside the
  // test body; the fixture's own stop runs when counter no longer exists.
  cleanup_wrapper();
  EXPECT_EQ(registry.logger(), nullptr);
}

TEST_F(Library, AStartWithoutAConfigurationKeepsTheDebugLogAndItsReceiver) {
  struct Counter : OvLogBase {
    void logs(int, const char16_t*) override { ++lines; }
    int lines = 0;
  } counter;
  const AnyDict config("logfile", dir / "debug.log", "log_callback", Any::pointer(&counter));
  init_wrapper(&config);
  // This start has no configuration and must leave the file and the receiver of the first one in
  // place, so the line logged next raises the count by exactly one.
  init_wrapper(nullptr);
  const int before = counter.lines;
  ov_dbg()->info("still listened to");
  EXPECT_EQ(counter.lines, before + 1);
  EXPECT_EQ(registry.logger(), &counter);
  cleanup_wrapper();
  ov_dbg()->setLogfile(nullptr);
  EXPECT_THAT(readFile(dir / "debug.log"), HasSubstr("still listened to"));
}

TEST_F(Library, StartsAndStopsFromManyThreadsAsIfOneAfterTheOther) {
  const AnyDict config("dbgOpts", AnyDict("log_setparam", 0));
  {
    // The threads are joined when the vector leaves this block, so the checks after it see no more
    // starts or stops.
    std::vector<std::jthread> hosts;
    for (int i = 0; i < 6; ++i) {
      // The threads with an even i, three of the six, also stop the library, so starts and stops
      // meet in changing orders. The shared config is only read and outlives the threads.
      hosts.emplace_back([&config, stops = i % 2 == 0] {
        for (int n = 0; n < 10; ++n) {
          init_wrapper(&config);
          if (stops) cleanup_wrapper();
        }
      });
    }
  }
  // The last call of the threads may have been a stop, so one more start settles the end state.
  // Nothing was scanned, which leaves the built-in plug-in alone; its count below changes with
  // each built-in module added or removed.
  init_wrapper(&config);
  ASSERT_EQ(registry.nrPlugins(), 1);
  EXPECT_EQ(registry.plugin("builtin")->nrModules(), 47);
  EXPECT_EQ(registry.config(), config);
}

TEST_F(Library, AConfigurationReplacesTheDebugOptionsAndNoneKeepsThem) {
  const AnyDict quiet("dbgOpts", AnyDict("log_setparam", 0));
  init_wrapper(&quiet);
  registry.setDbgOption("deadlockPeriod", 2.0);
  init_wrapper(nullptr);
  EXPECT_EQ(registry.getDbgOption("log_setparam"), Any(0));
  EXPECT_EQ(registry.getDbgOption("deadlockPeriod"), Any(2.0));

  const AnyDict other("userSettingsDir", "mine");
  // A configuration without dbgOpts still replaces the options: log_setparam goes from 0 back to 1
  // and deadlockPeriod disappears.
  registry.setConfig(other);
  EXPECT_EQ(registry.config(), other);
  EXPECT_EQ(registry.getDbgOption("log_setparam"), Any(1));
  EXPECT_FALSE(registry.getDbgOption("deadlockPeriod").isValid());

  // A relative settings folder is taken from HOME, and asking for its path does not create it.
  const std::string settings = std::string(std::getenv("HOME")) + "/mine";
  EXPECT_EQ(registry.userSettingsDir(true).utf8(), settings);
  EXPECT_FALSE(std::filesystem::exists(settings));
}

TEST_F(Library, AScanSkipsFilesThatAreNoPluginsAndWarnsOfEach) {
  // The names are in the order of the warnings expected below. The one loadable plug-in,
  // c_plugin.so, stands between the bad files, so a count of 1 shows that the scan went on after a
  // failure.
  dir.write("a_plugin.dll", "not a library");
  std::filesystem::create_symlink(OvUtil::libraryPath().utf8(), dir / "b_plugin.so");
  std::filesystem::create_symlink(testPluginPath(), dir / "c_plugin.so");
  // Reading /dev/zero never comes to an end, so the kind of file has to be checked before its
  // content is read.
  std::filesystem::create_symlink("/dev/zero", dir / "d_plugin.so");
  std::filesystem::create_directory(dir / "e_plugin.so");
  ov_log()->clear();
  const LogCapture log;

  EXPECT_EQ(registry.scanFolder(dir.path()), OV_OK);
  EXPECT_EQ(registry.nrPlugins(), 1);
  EXPECT_TRUE(log.contains("Failed to load " + dir / "a_plugin.dll", OV_LOG_ERROR));
  EXPECT_TRUE(log.contains("Loaded " + dir / "b_plugin.so" + ", failed to initialize", OV_LOG_ERROR));
  EXPECT_TRUE(log.contains("[Registry] Loaded test (1.2 today), containing"));
  const auto refused = [&](const char* name, const std::string& reason) {
    return "Plug-in " + dir / name + " refused: " + reason;
  };
  EXPECT_THAT(userMessages(OV_LOG_WARNING),
              testing::ElementsAre(refused("a_plugin.dll", "it cannot be loaded as a library: file too short"),
                                   refused("b_plugin.so", "it has no entry point plugin_init"),
                                   refused("d_plugin.so", "it is not a regular file"),
                                   refused("e_plugin.so", "it is not a regular file")));

  setenv("TEST_PLUGIN_REFUSES", "1", 1);
  // This has to be a copy: the test plug-in is already loaded through c_plugin.so, and another
  // link to it would be the same library to the loader.
  const std::string copy = dir.write("f_plugin.so", readFile(testPluginPath()));
  EXPECT_EQ(registry.loadPlugin(copy), OV_ERR_PLUGIN_LOAD);
  unsetenv("TEST_PLUGIN_REFUSES");
  EXPECT_THAT(userMessages(OV_LOG_WARNING),
              testing::Contains(refused("f_plugin.so", "its plugin_init gave no plug-in")));
  EXPECT_EQ(registry.loadPlugin(dir / "a_plugin.dll"), OV_ERR_PLUGIN_LOAD);
  EXPECT_ASSERTION(registry.addPlugin(nullptr), "invalid ptr");
}

TEST_F(Library, APluginThatThrowsIsRefusedAndTheScanGoesOn) {
  const struct {
    const char* order;
    const char* reason;
  } cases[] = {
      {"int", "unknown exception"},
      {"std", "plugin_init was told to throw"},
      {"ov", "plugin_init was told to throw"},
      {"constructor", "the test plug-in was told to throw"},
  };
  // A copy is a library of its own, which the loader does not take for the test plug-in that follows it.
  const std::string thrower = dir.write("a_plugin.so", readFile(testPluginPath()));
  std::filesystem::create_symlink(testPluginPath(), dir / "b_plugin.so");
  for (const auto& [order, reason] : cases) {
    SCOPED_TRACE(order);
    ASSERT_EQ(init_wrapper(nullptr), OV_OK);
    ov_log()->clear();
    setenv("TEST_PLUGIN_THROWS", order, 1);
    EXPECT_EQ(registry.scanFolder(dir.path()), OV_OK);
    EXPECT_THAT(userMessages(OV_LOG_WARNING),
                testing::ElementsAre("Plug-in " + thrower + " refused: its plugin_init threw: " + reason));
    // The two are the built-in plug-in and b_plugin.so; the copy that threw is not listed.
    ASSERT_EQ(registry.nrPlugins(), 2);
    EXPECT_EQ(registry.plugin("test")->getAttr("filename"), Any(dir / "b_plugin.so"));
    const CodecPtr<OvEncodePipe> pipe = adoptCodec<OvEncodePipe>(OvEncodePipe::create());
    EXPECT_TRUE(pipe);
    // No handle means that the copy was unloaded after it threw. The exception has to be destroyed
    // before that, since its type and destructor may live in the plug-in.
    void* handle = dlopen(thrower.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr);
    if (handle) dlclose(handle);
    cleanup_wrapper();
  }
}

TEST_F(Library, AScanPassesOverANamedPipe) {
  std::filesystem::create_symlink(testPluginPath(), dir / "b_plugin.so");
  ov_log()->clear();
  // Opening a named pipe for reading normally waits for a writer, so a scan that opened a file to
  // find out its kind would hang here.
  EXPECT_EQ(openOfPipe(dir / "a_plugin.so", [&] { return registry.scanFolder(dir.path()); }), OV_OK);
  EXPECT_NE(registry.plugin("test"), nullptr);
  EXPECT_THAT(userMessages(OV_LOG_WARNING),
              testing::ElementsAre("Plug-in " + dir / "a_plugin.so" + " refused: it is not a regular file"));
}

TEST_F(Library, AScanWithoutAFolderTakesTheRememberedOne) {
  registry.setPluginFolder(Any());
  EXPECT_EQ(registry.scanFolder(), OV_ERR_FAILED);
  // The folder holds no files and its scan fails, yet its path is remembered all the same.
  EXPECT_EQ(registry.scanFolder(dir.path()), OV_ERR_FAILED);
  EXPECT_EQ(registry.getPluginFolder(), Any(dir.path()));
  registry.setPluginFolder(testPluginFolder());
  EXPECT_EQ(registry.scanFolder(""), OV_OK);
  EXPECT_NE(registry.plugin("test"), nullptr);
}

TEST_F(Library, APluginThatRefusesIsUnloaded) {
  setenv("TEST_PLUGIN_REFUSES", "1", 1);
  EXPECT_EQ(registry.loadPlugin(testPluginPath()), OV_ERR_PLUGIN_LOAD);
  // Unset at once, because the environment outlives the test and later loads of the plug-in would
  // be refused too.
  unsetenv("TEST_PLUGIN_REFUSES");
  EXPECT_FALSE(testPluginIsInMemory());
}

TEST_F(Library, ALibraryIsListedOnceUnderAnyOfItsNames) {
  const LogCapture log;
  const Any path = testPluginPath();
  // The same file is named four times: twice alike, once as wide text and once with a detour in
  // its path. The first load lists it and the other three are skipped, but all four return OV_OK.
  for (const Any& name : {path, path, path.toWString(), Any(testPluginFolder() + "/./test_plugin.so")}) {
    EXPECT_EQ(registry.loadPlugin(name), OV_OK);
  }
  EXPECT_EQ(registry.nrPlugins(), 1);
  EXPECT_EQ(log.count("[Registry] Already loaded, skipping"), 3);
  // The loader counts how often a library is opened, so a skipped load that kept its handle would
  // leave the plug-in mapped after this stop.
  cleanup_wrapper();
  EXPECT_FALSE(testPluginIsInMemory());
}

TEST_F(Library, OverridesOfBuiltinModulesSurviveARestart) {
  init_wrapper(nullptr);
  const AnyDict overrides("nullsink", AnyDict("internal", 0));
  registry.setModuleOverrides(overrides);
  cleanup_wrapper();
  init_wrapper(nullptr);

  AnyDict reported;
  registry.getModuleOverrides(reported);
  EXPECT_EQ(reported, overrides);
  // The attributes of built-in modules survive the stop, so the defaults are put back here;
  // otherwise the override would reach later tests in the same process.
  registry.module("nullsink")->setAttrs(*registry.moduleDefaults("nullsink"));
  EXPECT_FALSE(registry.isOverriden(registry.module("nullsink")));
}

}  // namespace
