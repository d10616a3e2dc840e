/*
 * Tests how the registry finds, orders, lists and creates modules, and what it does when a plug-in
 * fails. Tests add modules under names of their own, backed by those of the test plug-in. Through
 * control() they make a named event such as testvenc.init fail, throw or wait, and count how often
 * an event occurred.
 */
#include "core/codec/registry.h"

#include <string_view>
#include <thread>

#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/encoder.h"
#include "core/codec/plugin_names.h"
#include "core/codec/video_filter.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace {

class Registry : public EngineTest {
 protected:
  // Adds a decoder for one extension that is backed by testdec. The attributes are a copy, so
  // setting exts does not change the caller's dictionary.
  void addDecoder(const char* name, const char* ext, AnyDict attrs = AnyDict()) {
    attrs.set("exts", AnyVector(Any(ext)));
    addModule(name, "testdec", attrs);
  }

  OvRegistry& registry = *ov_registry();
};

TEST_F(Registry, TheFirstModuleOfANameWinsAndAloneReportsOverrides) {
  OvModule* winner = registry.module("testdec");
  // A second module of the same name can be reached by its index but not by its name.
  OvModule* hidden = addModule("testdec", "testvenc");
  EXPECT_EQ(registry.module("testdec"), winner);
  EXPECT_EQ(registry.module(registry.nrModules() - 1), hidden);
  EXPECT_EQ(registry.module(registry.nrModules()), nullptr);
  EXPECT_EQ(registry.module(-1), nullptr);
  EXPECT_EQ(registry.module("TestDec"), nullptr);

  // Overrides are keyed by name, so a report of this change would be read as one of the winner.
  // The stale entry shows that the dictionary is emptied before it is filled.
  hidden->setAttr("disabled", 1);
  AnyDict overrides("stale", 1);
  registry.getModuleOverrides(overrides);
  EXPECT_EQ(overrides, AnyDict());
  EXPECT_FALSE(registry.isOverriden(winner));
  EXPECT_FALSE(registry.isOverriden(hidden));
}

TEST_F(Registry, TheScalerHasThreeNames) {
  ASSERT_NE(registry.module("scaler"), nullptr);
  EXPECT_EQ(registry.module("colorconv"), registry.module("scaler"));
  EXPECT_EQ(registry.module("scaler2"), registry.module("scaler"));
}

TEST_F(Registry, ListsModulesByType) {
  const auto entry = [&](const char* name) {
    return Any(AnyDict("name", name, "desc", name, "module", Any::pointer(registry.module(name))));
  };
  EXPECT_THAT(registry.modules(OV_INTERFACE_MUXER), Contains(entry("testmux")));
  EXPECT_THAT(registry.modules(OV_INTERFACE_MUXER), Not(Contains(entry("testdec"))));
  EXPECT_THAT(registry.modules(AnyVector(OV_INTERFACE_MUXER, OV_INTERFACE_DECODE_PIPE)), Contains(entry("testdec")));
  // Type 0 selects modules of every type.
  EXPECT_EQ(registry.modules(0).size(), registry.nrModules());
}

TEST_F(Registry, OrdersDecodersByEffectivePriorityThenByRegistration) {
  addDecoder("any", "*");
  addDecoder("late", "abc", AnyDict("priority", 150));
  // No priority counts as 99: plain and mistyped stand on either side of tie, which sets 99, in
  // the order they were added. A decoder for any file has a weaker default, since any comes after
  // late with its 150.
  addDecoder("plain", "abc");
  addDecoder("tie", "abc", AnyDict("priority", 99));
  addDecoder("eager", "*", AnyDict("priority", -150));
  addDecoder("last", "*", AnyDict("priority", INT32_MAX));
  // A 64-bit priority, a text and a double are not the plain integers expected, so all three
  // attributes count as unset.
  addDecoder("mistyped", "abc", AnyDict("priority", 1LL, "disabled", "yes", "skipAuto", 1.0));
  addDecoder("off", "abc", AnyDict("disabled", 1));
  addDecoder("manual", "abc", AnyDict("skipAuto", 1));
  addDecoder("upper", "ABC");
  addModule("encoder", "testvenc", AnyDict("exts", AnyVector(Any("abc"))));

  // Besides the disabled and the skipped decoder, upper is left out because extensions are matched
  // by case, and encoder because it is no decoder.
  EXPECT_EQ(registry.decoders("abc"), AnyVector("eager", "plain", "tie", "mistyped", "late", "any", "last"));
  EXPECT_EQ(registry.decoders(" "), AnyVector("eager", "any", "last"));
  EXPECT_TRUE(registry.isModuleEnabled("mistyped"));
  EXPECT_FALSE(registry.isModuleEnabled("off"));
  EXPECT_FALSE(registry.isModuleEnabled("missing"));
}

TEST_F(Registry, ListsTheExtensionsOfEnabledDecodersOnce) {
  // Only the modules added here change: the built-in ones, and their attributes, outlive the library's stop.
  const auto exts = [&](bool dot, bool star) { return *std::unique_ptr<AnyVector>(registry.inputExts(dot, star)); };
  // The modules added below are listed after those already present, so what lies past this size is
  // theirs.
  const int before = exts(true, true).size();
  // The repeated ts and the m2t shared with another module are each listed once, and the star is
  // dropped. skipAuto does not hide a module from this list.
  addModule("ts", "testdec", AnyDict("exts", AnyVector("ts", "*", "ts", "m2t"), "disabled", 0, "skipAuto", 1));
  addModule("off", "testdec", AnyDict("exts", AnyVector("off"), "disabled", 1));
  addModule("mts", "testdec", AnyDict("exts", AnyVector("m2t", "mts")));
  const auto added = [&](bool dot, bool star) {
    const AnyVector all = exts(dot, star);
    AnyVector tail;
    for (int i = before; i < all.size(); ++i) tail.append(all[i]);
    return tail;
  };
  EXPECT_EQ(added(true, true), AnyVector("*.ts", "*.m2t", "*.mts"));
  EXPECT_EQ(added(false, true), AnyVector("*ts", "*m2t", "*mts"));
  EXPECT_EQ(added(true, false), AnyVector(".ts", ".m2t", ".mts"));
  EXPECT_EQ(added(false, false), AnyVector("ts", "m2t", "mts"));
}

TEST_F(Registry, AppliesOverridesAndReportsOnlyWhatDiffers) {
  const LogCapture log;
  // The entry for testmux is a number where a dictionary is needed. The displayName given for
  // testdec equals its default, so only the priority is reported as an override.
  registry.setModuleOverrides(AnyDict("gone", AnyDict("disabled", 1), "testmux", 5, "testdec",
                                      AnyDict("priority", 3, "displayName", "testdec")));
  AnyDict overrides;
  registry.getModuleOverrides(overrides);
  EXPECT_EQ(overrides, AnyDict("testdec", AnyDict("priority", 3)));
  EXPECT_FALSE(registry.moduleDefaults("testdec")->contains("priority"));
  EXPECT_THAT(log.lines(), ElementsAre("Found overrides for module gone, but it is not loaded, skipping.",
                                       "Found overrides for module testmux, error in format, skipping."));
}

TEST_F(Registry, HandsOutOnlyInitialisedCodecsOfTheKindAskedFor) {
  EXPECT_EQ(createCodec<OvVideoEncoder>("testvenc")->getState(), OvCodec::State::Initialized);
  EXPECT_FALSE(createCodec<OvAudioEncoder>("testvenc"));
  EXPECT_FALSE(createCodec<OvVProcessPipe>("testvfilter"));
  EXPECT_FALSE(createCodec<OvVideoEncoder>("missing"));
  control().fail("testvenc.init");
  EXPECT_EQ(registry.newCodec("testvenc"), nullptr);
  // The three are the first codec at the end of its statement, the one of the wrong kind and the
  // one whose init failed. The filter counts under its own name, and no codec was made for the
  // missing module.
  EXPECT_EQ(control().count("testvenc.destroy"), 3);
}

TEST_F(Registry, AnExceptionOfThePluginIsCaughtByItsType) {
  const CodecPtr<OvVideoEncoder> codec = createCodec<OvVideoEncoder>("testvenc");
  control().raise("testvenc.open");
  // The exception leaves the plug-in and is caught outside it, which works only if both sides
  // share the identity of its type.
  EXPECT_THROW(codec->open(), OvFileException);
}

TEST_F(Registry, AModuleThatThrowsGivesNoCodec) {
  for (const char* event : {"testvenc.create", "testvenc.init"}) {
    SCOPED_TRACE(event);
    // Clears the counts of the round before, so that destroy is counted for this event alone.
    control().clearRecords();
    control().raise(event);
    EXPECT_EQ(registry.newCodec("testvenc"), nullptr);
    // Without this the rule for create would still hold in the second round, and init would never
    // be reached.
    control().clearRule(event);
    // A throw from create leaves no codec to destroy, while one from init leaves a finished object
    // that has to be destroyed once.
    EXPECT_EQ(control().count("testvenc.destroy"), std::string_view(event).ends_with("init") ? 1 : 0);
    EXPECT_TRUE(registry.module("testvenc")->codecList().empty());
  }
  EXPECT_TRUE(createCodec<OvVideoEncoder>("testvenc"));
}

TEST_F(Registry, AnswersNullAndInvalidArgumentsWithoutRaising) {
  ov_log()->clear();
  EXPECT_EQ(registry.loadPlugin(Any()), OV_ERR_PLUGIN_LOAD);
  EXPECT_EQ(registry.loadPlugin(Any(5)), OV_ERR_PLUGIN_LOAD);
  EXPECT_THAT(userMessages(OV_LOG_WARNING), testing::Each(testing::EndsWith(" refused: its path is not text")));
  // Each also accepts an empty list, so the number of warnings is checked as well.
  EXPECT_EQ(userMessages(OV_LOG_WARNING).size(), 2u);
  EXPECT_FALSE(registry.getDbgOption(nullptr).isValid());
  EXPECT_EQ(registry.module(nullptr), nullptr);
  EXPECT_EQ(registry.newCodec(nullptr), nullptr);
  // No extension is an empty one, for which only the decoders of any file are tried.
  EXPECT_EQ(registry.decoders(nullptr), registry.decoders(""));
}

TEST_F(Registry, CodecsOfOneModuleComeAndGoOnManyThreads) {
  const CodecPtr<> kept(registry.newCodec("nullsink"));
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 500; ++n) {
        const CodecPtr<> codec(registry.newCodec("nullsink"));
        // The module's list is read here while other threads add and remove their codecs, so it
        // has to be guarded against them.
        EXPECT_TRUE(codec->module()->codecList().contains(codec.get()));
      }
    });
  }
  // Destroying the threads joins them. Only then is it certain that each of their codecs has left
  // the list and kept is alone in it.
  threads.clear();
  EXPECT_THAT(kept->module()->codecList(), ElementsAre(kept.get()));
}

TEST_F(Registry, ABlockedCodecHoldsUpNoOther) {
  const auto gate = control().block("testvenc.init");
  std::jthread blocked([] { EXPECT_TRUE(createCodec<OvVideoEncoder>("testvenc")); });
  gate->waitUntilReached();
  // The rule may go only once the first thread is held at it; cleared sooner, that thread might
  // pass without waiting. The second codec then finds no rule and is created at once.
  control().clearRule("testvenc.init");
  EXPECT_TRUE(createCodec<OvVideoEncoder>("testvenc"));
  // The one left is the blocked codec, which is listed before its init has finished; the second is
  // already destroyed.
  EXPECT_EQ(registry.module("testvenc")->codecList().size(), 1);
  // The thread is joined at the end of the test, so without the release the test would never
  // finish.
  gate->release();
}

TEST_F(Registry, TellsTheQuickTimeReaderAboutTheStopOnRequest) {
  const OvModule* reader = addModule(OV_PLUGIN_QUICKTIME_DECODER, "testdec");
  registry.setDbgOption("terminateQTOnCleanup", 1);
  registry.cleanup();
  EXPECT_EQ(reader->getAttr("_doCleanup"), Any(1));
}

TEST_F(Registry, KeepsTheExternalRecordWhileItsFourthEntryIsSet) {
  OvExternalIO io;
  io.entries[8] = &io;
  registry.setExternalDecoderIO(&io);
  EXPECT_EQ(registry.externalDecoderIO(), nullptr);
  // Entries count from 0, so this is the fourth. With entry 8 alone the registry gave null, and
  // passing null later clears the record.
  io.entries[3] = &io;
  registry.setExternalDecoderIO(&io);
  EXPECT_EQ(registry.externalDecoderIO()->entries[8], &io);
  registry.setExternalDecoderIO(nullptr);
  EXPECT_EQ(registry.externalDecoderIO(), nullptr);
}

}  // namespace
