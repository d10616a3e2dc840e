/*
 * Opens inputs through OvDecFactory and checks which decoder modules are tried, in which order,
 * and what the host is told about each attempt. Tests add modules with chosen priorities and
 * extensions, make steps of them fail through control(), and then compare the callbacks in the
 * recorder with the captured log. Restoring a decoder from a stored state and creating an encode
 * pipe through OvEncFactory are covered as well.
 */
#include "core/codec/factory.h"

#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/library.h"
#include "core/codec/plugin_names.h"
#include "core/xml/xml_parser.h"
#include "tests/plugin/test_module.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Both callbacks return a failure on purpose: files still open with this recorder attached, which
// shows that the factory does not let these results stop it.
struct OpenRecorder : OvFileOpenCb {
  int fileOpenStarted(const OvFileOpenCbData& data) override {
    calls.push_back("started " + data.decoder.utf8());
    return OV_ERR_FAILED;
  }
  int fileOpenFinished(int status, const OvFileOpenCbData& data) override {
    // Gives lines such as "0 100% Successfully opened ...", made of the status, the progress and
    // the message.
    calls.push_back(ovFormat("%d %d%% %s", status, data.progress, data.message.asString()));
    return OV_ERR_FAILED;
  }

  std::vector<std::string> calls;
};

class DecFactory : public EngineTest {
 protected:
  using Decoder = CodecPtr<OvDecodePipe>;

  Decoder open(const Any& file) { return Decoder(OvDecFactory::decodePipe(file, Any(), &recorder)); }
  Decoder restore(const Any& file, const AnyDict& state) {
    return Decoder(OvDecFactory::restoreDecoder(file, state, &recorder));
  }

  OpenRecorder recorder;
  LogCapture log;
};

TEST_F(DecFactory, TriesTheCandidatesInOrderUntilOneOpens) {
  // Lower priority numbers are tried first: stillborn at 1, impostor at 2, picky at 3, then the
  // stock testdec. The one at 100 comes after testdec and must not be touched at all.
  addModule("unused", "testdec", AnyDict("priority", 100));
  addModule("stillborn", "testdec", AnyDict("priority", 1));
  // Claims to be a decode pipe for tst files but creates a video encoder, so no decoder can be had
  // from its instance.
  addModule("impostor", "testvenc",
            AnyDict("priority", 2, "type", OV_INTERFACE_DECODE_PIPE, "exts", AnyVector(Any("tst"))));
  addModule("picky", "testdec", AnyDict("priority", 3));
  control().fail("stillborn.init");
  control().fail("picky.open");

  // The upper-case extension has to match the modules' "tst".
  const Decoder decoder = open(u"Clip.TST");
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->getState(), OvCodec::State::Open);
  EXPECT_EQ(decoder->getParam("filename"), u"Clip.TST");
  EXPECT_THAT(recorder.calls,
              ElementsAre("started stillborn", "-1 0% Failed to create instance of decoder 'stillborn'.",
                          "started impostor", "-1 0% Failed to create instance of decoder 'impostor'.", "started picky",
                          "-1 0% Failed to open file 'Clip.TST' using 'picky'.", "started testdec",
                          "0 100% Successfully opened file 'Clip.TST' with decoder 'testdec'."));
  EXPECT_THAT(control().events("unused."), IsEmpty());
}

// The decoder of a plug-in may throw anything; the host only learns that it did not open, and why.
TEST_F(DecFactory, ADecoderThatThrowsIsOneThatDidNotOpen) {
  const std::string file = dir / "clip.mxf";
  // An int carries no text, hence the generic wording. The other kinds bring their own message,
  // which must reach both the callback and the log.
  const struct {
    const char* kind;
    const char* text;
  } cases[] = {{"int", "unknown exception"},
               {"std", "open was told to throw"},
               {"ov", "open was told to throw"},
               {"assertion", "open was told to throw"}};
  for (const auto [kind, text] : cases) {
    SCOPED_TRACE(kind);
    // The test decoder reads from this document what it shall throw when opened.
    ASSERT_EQ(XmlParser::storeDict(file, AnyDict("throwsAtOpen", kind), "Media", Any()), OV_OK);
    const std::string warning = "Decoder testmxf could not open " + file + ", as it threw: " + text;
    const std::string failure = "-1 0% Failed to open file '" + file + "' using 'testmxf'. " + text;
    ov_log()->clear();
    recorder.calls.clear();
    EXPECT_FALSE(open(file));
    EXPECT_THAT(recorder.calls, ElementsAre("started testmxf", failure));
    EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre(warning));

    // Restoring names the module directly instead of searching by extension, but has to treat a
    // throw in the same way.
    ov_log()->clear();
    EXPECT_FALSE(restore(file, AnyDict("name", "testmxf")));
    EXPECT_EQ(recorder.calls.back(), failure);
    EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre(warning));
  }

  // The file still holds the last kind, so testmxf throws again. At priority 1000 the new module
  // comes after it and shows that a throw only moves the search on to the next candidate.
  addModule("fallback", "testdec", AnyDict("exts", AnyVector(Any("mxf")), "priority", 1000));
  recorder.calls.clear();
  const Decoder decoder = open(file);
  ASSERT_TRUE(decoder);
  EXPECT_STREQ(decoder->name(), "fallback");
  EXPECT_THAT(
      recorder.calls,
      ElementsAre("started testmxf", "-1 0% Failed to open file '" + file + "' using 'testmxf'. open was told to throw",
                  "started fallback", "0 100% Successfully opened file '" + file + "' with decoder 'fallback'."));
}

TEST_F(DecFactory, AFileWithoutAKnownExtensionNeedsADecoderForAny) {
  EXPECT_FALSE(open("clip.unknown"));
  // With no candidate there is no decoder to name, so the first call ends in an empty name.
  EXPECT_THAT(recorder.calls,
              ElementsAre("started ", "-1 0% Cannot find appropriate decoder for extension 'unknown'."));

  // The "*" entry also takes a name that has no extension at all, which is logged only as
  // information.
  addModule("anything", "testdec", AnyDict("exts", AnyVector(Any("*"))));
  EXPECT_STREQ(open("clip")->name(), "anything");
  EXPECT_TRUE(log.contains("Cannot determine file extension from filename 'clip'", OV_LOG_INFO));
}

TEST_F(DecFactory, RefusesAPipeAtOnce) {
  // Each is a name that some decoder takes, and would open.
  for (const char* name : {"a.tst", "a.xml", "a.qlx", "a.mvf", "a.srt", "a.scc", "a.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    EXPECT_EQ(openOfPipe(
                  path, [&] { return open(path) ? OV_OK : OV_ERR_FAILED; }, 2),
              OV_ERR_FAILED);
    EXPECT_EQ(recorder.calls.back(),
              "-1 0% Cannot open '" + path + "': it is a pipe, and inputs are read only from files.");
  }
  // The path a.tst is still the pipe left by the loop. One pipe among several inputs is enough to
  // refuse the whole list, and restoring has to refuse it too.
  EXPECT_FALSE(open(AnyVector("left.tst", dir / "a.tst")));
  EXPECT_FALSE(restore(dir / "a.tst", AnyDict("name", "testdec")));
  EXPECT_EQ(recorder.calls.back(),
            "-1 0% Cannot open '" + dir / "a.tst" + "': it is a pipe, and inputs are read only from files.");
  // Refusal comes before a decoder is asked to open anything.
  EXPECT_THAT(control().events("testdec.open"), IsEmpty());
}

TEST_F(DecFactory, AListOfFilesIsPassedOnWhole) {
  // "left" has no extension, so the one that leads to testdec can only come from the last entry.
  // The decoder receives the whole list with its frame rate, while the message names only the
  // files.
  const AnyVector files(OvFramerate(25.0), "left", "right.tst");
  ASSERT_TRUE(open(files));
  EXPECT_EQ(control().lastSet("testdec", "filenames"), Any(files));
  EXPECT_EQ(recorder.calls.back(), "0 100% Successfully opened file 'left, right.tst' with decoder 'testdec'.");
}

TEST_F(DecFactory, OnlyTheFileNameMayNotBeRejected) {
  addModule(OV_PLUGIN_MPEG_DECODER, "testdec", AnyDict("removeIMXTopBlanking", 0, "priority", 1));
  const std::string prefix = std::string(OV_PLUGIN_MPEG_DECODER) + ".set.";
  // A decoder may reject the open parameters and the FOURCC as unknown and is still opened. The
  // events below show the order in which they are set, with the file name between the two.
  control().fail(prefix + "openParameters", OV_ERR_INVALID_PARAM);
  control().fail(prefix + "FOURCC", OV_ERR_INVALID_PARAM);
  const Any openParameters = AnyDict("fast", 1);
  EXPECT_TRUE(Decoder(OvDecFactory::decodePipe("a.tst", OV_FCC_UYVY, nullptr, &openParameters)));
  EXPECT_THAT(control().events(prefix), ElementsAre(prefix + "removeIMXTopBlanking", prefix + "openParameters",
                                                    prefix + "filename", prefix + "FOURCC"));

  // Without its file name a decoder is of no use, so this rejection is thrown on to the caller.
  control().fail(prefix + "filename", OV_ERR_INVALID_PARAM);
  EXPECT_THROW(open("a.tst"), OvParamException);
}

TEST_F(DecFactory, AnUnknownModuleEndsTheAttempts) {
  // The unknown name comes first and ends the search before testdec is tried or a callback is
  // made.
  EXPECT_EQ(OvDecFactory::decodePipeUsing("a.bin", AnyVector("missing", "testdec"), Any(), &recorder), nullptr);
  EXPECT_THAT(recorder.calls, IsEmpty());
  EXPECT_THAT(log.lines(OV_LOG_ERROR), ElementsAre("Non-existing module 'missing' specified"));
  // Behind a decoder that opens, the same unknown name does no harm.
  EXPECT_TRUE(Decoder(OvDecFactory::decodePipeUsing("a.bin", AnyVector("testdec", "missing"))));
}

TEST_F(DecFactory, AStoredStateGivesAnEqualDecoder) {
  const Decoder original = createCodec<OvDecodePipe>("testdec");
  original->setParam("audioStreams", AnyVector(AnyDict(), AnyDict("language", "en")));
  original->open();
  // Overriding keeps the former value, which the restored decoder shows as "language_orig".
  original->setOverride(OV_STREAM_AUDIO, 1, "language", "de");
  AnyDict state;
  original->store(state);
  // A third override, although the decoder has only two audio streams. Restoring must drop it
  // rather than fail.
  state["audsOverride"].asVector().append(AnyDict("language", "of a stream that has gone"));

  const std::string file = dir.write("moved.tst", "");
  const Decoder restored = restore(file, state);
  ASSERT_TRUE(restored);
  // The path handed to restore is the one that counts, so footage that has been moved can be found
  // again.
  EXPECT_EQ(restored->getParam("filename"), Any(file));
  EXPECT_EQ(restored->overrides(OV_STREAM_AUDIO),
            AnyVector(AnyDict(), AnyDict("language", "de", "language_orig", "en")));
  EXPECT_THAT(recorder.calls,
              ElementsAre("started testdec", "0 100% Successfully opened file '" + file + "' with decoder 'testdec'."));
}

TEST_F(DecFactory, RestoringFailsWithoutTouchingTheFile) {
  const std::string file = dir.write("footage.tst", "precious");
  // Affects only the last case, since the others fail before a decoder is opened.
  control().fail("testdec.open");
  const struct {
    std::string file;
    const char* module;
    std::string message;
  } cases[] = {{dir / "gone.tst", "testdec", "Cannot find file '" + dir / "gone.tst" + "'."},
               {file, "missing", "Failed to create instance of decoder 'missing'."},
               {file, "filesink", "Failed to create instance of decoder 'filesink'."},
               {file, "testdec", "Failed to open file '" + file + "' using 'testdec'. open was told to fail"}};
  for (const auto& [path, module, message] : cases) {
    EXPECT_FALSE(restore(path, AnyDict("name", module)));
    EXPECT_EQ(recorder.calls.back(), "-1 0% " + message);
  }
  EXPECT_EQ(readFile(file), "precious");
  // A state that names no module is a mistake of the caller and asserts instead of being reported
  // as a failed open.
  EXPECT_ASSERTION(restore(file, AnyDict()), "no module name given");
}

TEST_F(DecFactory, TheGeneratorIsRestoredWithoutAFile) {
  // Under this module name the input is not looked for on disk, so a name that does not exist
  // raises no complaint about a missing file.
  addModule("testgen", "testdec");
  restore("no such file", AnyDict("name", "testgen"));
  EXPECT_FALSE(log.contains("Cannot find file"));
  EXPECT_TRUE(log.contains("'testgen'"));
}

struct MinimalPipe : OvCodec {
  // Reads an attribute that the test sets on the module, so one module can first give a working
  // pipe and later a failing one.
  int init() override { return getAttr("broken") ? OV_ERR_FAILED : OvCodec::init(); }
  int setParam(const char*, const Any&) override { return OV_OK; }
  int open() override { return OV_OK; }
  int close() override { return OV_OK; }
  // Hands out the address of the object itself as an untyped pointer, which is why the test may
  // cast the factory's result back to MinimalPipe.
  void* getInterface(int id) const override {
    return id == OV_INTERFACE_ENCODE_PIPE ? const_cast<MinimalPipe*>(this) : nullptr;
  }
};

TEST(EncFactory, HandsOutOnlyAnInitialisedPipe) {
  const LogCapture log;
  // Nothing has registered an encode pipe yet, so the result is null and an error is logged.
  EXPECT_EQ(OvEncFactory::encodePipe(), nullptr);
  EXPECT_TRUE(log.contains("there is no encode pipe module", OV_LOG_ERROR));

  OvPlugin plugin("pipes", "Pipes");
  plugin.addModule(
      new TestModule("encpipe", OV_INTERFACE_ENCODE_PIPE, []() -> OvCodec* { return new MinimalPipe; }, {}));
  ov_registry()->addPlugin(&plugin);
  const CodecPtr<> pipe(reinterpret_cast<MinimalPipe*>(OvEncFactory::encodePipe(AnyDict())));
  EXPECT_TRUE(pipe && pipe->getState() == OvCodec::State::Initialized);

  plugin.module(0)->setAttr("broken", 1);
  EXPECT_EQ(OvEncFactory::encodePipe(), nullptr);
  // Only the first pipe is still listed, so the instance whose init failed has been destroyed and
  // not leaked.
  EXPECT_EQ(plugin.module(0)->codecList().size(), 1);
  // Has to run while the plug-in, a local of this test, still exists, because the registry was
  // given its address.
  cleanup_wrapper();
}

}  // namespace
