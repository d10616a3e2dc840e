/*
 * Checks what codecs and modules get from their bases: the last error, state checks, parameters,
 * stored settings, the link between a codec and its module, and the functions handed out by name
 * to libraries in C. BareCodec and BareModule leave nearly everything to those bases, while codecs
 * from the registry show the same rules on real modules. In the tests with "testaenc", control()
 * makes the setting of a named parameter fail or throw, and the captured log shows what was
 * reported.
 */
#include "core/codec/codec.h"

#include "core/base/log_buffer.h"
#include "core/codec/audio_filter.h"
#include "core/codec/sink.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

using testing::ElementsAre;
using testing::StartsWith;

namespace {

// Adds nothing to the base, and opens its protected side to the tests.
struct BareCodec : OvCodec {
  // Without a module the codec is unbound and goes by the name "unnamed".
  explicit BareCodec(const OvModule* module = nullptr) : OvCodec(module) {}
  int setParam(const char* name, const Any& value) override { return OvCodec::setParam(name, value); }
  int open() override { return OV_OK; }
  int close() override { return OV_OK; }
  void* getInterface(int) const override { return nullptr; }
  using OvCodec::_setErr;
  using OvCodec::assertInited;
  using OvCodec::assertOpen;
  using OvCodec::requireInited;
  using OvCodec::setError;
};

struct BareModule : OvModule {
  BareModule(const char* name, const char* displayName) : OvModule(OV_INTERFACE_SINK, name, nullptr, displayName) {}
  // Passing this enters the codec in the module's list; the caller owns the object and has to
  // delete it.
  OvCodec* create() override { return new BareCodec(this); }
  using OvModule::_setAttrs;
};

class Codec : public EngineTest {
 protected:
  // Declared before log, so that nothing logged while the encoder is made can turn up in the exact
  // lines that the tests expect.
  CodecPtr<> encoder{ov_registry()->newCodec("testaenc")};
  LogCapture log;
};

TEST_F(Codec, KeepsAndLogsItsLastError) {
  BareModule module("bare", "Bare codec");
  BareCodec codec(&module);
  EXPECT_EQ(codec._setErr(OV_ERR_FAILED, "bad %d", 7), OV_ERR_FAILED);
  // A code without a text replaces the code alone: the description stays "bad 7", though the log
  // line says just "Error".
  EXPECT_EQ(codec.setError(OV_ERR_NO_MEMORY), OV_ERR_NO_MEMORY);
  EXPECT_STREQ(codec.errorDesc(), "bad 7");
  EXPECT_EQ(codec.errorCode(), OV_ERR_NO_MEMORY);
  // The old description is an argument of the new one, so it must be read before it is
  // overwritten.
  codec.setError(OV_ERR_FAILED, "still %s", codec.errorDesc());
  // OV_OK empties the description and adds no line to the log.
  codec.setError(OV_OK);
  EXPECT_STREQ(codec.errorDesc(), "");
  EXPECT_THAT(log.lines(OV_LOG_ERROR),
              ElementsAre("[Bare codec] bad 7 (-1)", "[Bare codec] Error (-3)", "[Bare codec] still bad 7 (-1)"));

  // The description is cut to 1023 characters instead of running over.
  codec.setError(OV_ERR_FAILED, "%s", std::string(2000, 'x').c_str());
  EXPECT_EQ(codec.errorDesc(), std::string(1023, 'x'));
}

TEST_F(Codec, StateChecksNameTheirCaller) {
  BareCodec codec;
  EXPECT_ASSERTION(codec.assertInited(), "tests/core/codec/codec_test(");
  // Besides asserting, the check leaves OV_ERR_STATE as the codec's error; the name in the message
  // is the one passed in.
  EXPECT_ASSERTION(codec.requireInited("count"), "count: illegal state");
  EXPECT_EQ(codec.errorCode(), OV_ERR_STATE);

  EXPECT_EQ(codec.init(), OV_OK);
  codec.assertInited();
  codec.requireInited("count");
  // Being initialized is not being open: init satisfies the two checks above but not this one.
  EXPECT_ASSERTION(codec.assertOpen(), "Not opened");
  EXPECT_EQ(codec.init(), OV_ERR_FAILED);
  EXPECT_STREQ(codec.errorDesc(), "Already initialized");
}

TEST_F(Codec, ARejectedParameterThrowsUnlessExceptionsAreDisabled) {
  control().fail("testaenc.set.a", OV_ERR_INVALID_PARAM);
  control().fail("testaenc.set.b", OV_ERR_INVALID_VALUE);
  const AnyDict params("a", 1, "b", 2, "c", 3);
  EXPECT_THROW(encoder->setParam("a", 1), OvParamException);
  EXPECT_THAT(log.lines(), ElementsAre("Exception: testaenc::setParam - invalid parameter \"a\""));
  // The dictionary form does not throw for "a", and its result holds the code of "b" alone. The
  // failures do not stop the loop: "c" is still set.
  EXPECT_EQ(encoder->setParamDict(params), OV_ERR_INVALID_VALUE);
  EXPECT_EQ(encoder->getParam("c"), Any(3));

  ov_registry()->setConfig(AnyDict("disable_exceptions", 1));
  EXPECT_EQ(encoder->setParam("a", 1), OV_ERR_INVALID_PARAM);
  // With exceptions disabled both failures are codes, and the result combines their bits.
  EXPECT_EQ(encoder->setParamDict(params), OV_ERR_INVALID_PARAM | OV_ERR_INVALID_VALUE);

  control().raise("testaenc.set.c");
  // The option covers rejected parameters only; another exception still passes through
  // setParamDict.
  EXPECT_THROW(encoder->setParamDict(params), OvFileException);
}

TEST_F(Codec, AnUnknownParameterLeavesTheValueAlone) {
  const BareCodec codec;
  Any value = 5;
  // An unknown name leaves the caller's value as it was, so the form that returns a value gives an
  // invalid one. Each of the two requests for "other" logs a warning.
  codec.getParam("other", value);
  EXPECT_EQ(value, Any(5));
  EXPECT_EQ(codec.getParam("displayName"), "unnamed");
  EXPECT_FALSE(codec.getParam("other").isValid());
  EXPECT_EQ(log.lines(OV_LOG_WARNING).size(), 2u);
}

TEST_F(Codec, BuiltinCodecsTraceParametersUnlessTheOptionIsOff) {
  const auto sink = createCodec<OvSink>("nullsink");
  sink->setParam("bufsize", 4096);
  ov_registry()->setDbgOption("log_setparam", 0);
  // Set after the option is off, so the single line expected below is the one for 4096.
  sink->setParam("bufsize", 8192);
  EXPECT_THAT(log.lines(), ElementsAre(StartsWith("nullsink.setParam: bufsize")));
  EXPECT_TRUE(log.contains("4096"));
}

TEST_F(Codec, AnyModuleGivesAPlainCodec) {
  const CodecPtr<> delay = createCodec<OvCodec>("adelay");
  ASSERT_NE(delay, nullptr);
  EXPECT_STREQ(delay->name(), "adelay");
  EXPECT_EQ(delay->getState(), OvCodec::State::Initialized);
  // Asking for the plain base type loses nothing: the object can still be cast to the filter that
  // it is.
  EXPECT_NE(codecCast<OvAudioFilter>(delay.get()), nullptr);
  EXPECT_EQ(createCodec<OvCodec>("no such module"), nullptr);
}

TEST_F(Codec, StoredSettingsComeBackOnACodecOfTheSameName) {
  encoder->setParam("channels", 6);
  AnyDict state("stale", 1);
  encoder->store(state);
  // store replaces the dictionary's contents, so "stale" is gone.
  EXPECT_EQ(state, AnyDict("name", "testaenc", "settings", encoder->getParam("settings")));

  const CodecPtr<> copy(ov_registry()->newCodec("testaenc"));
  EXPECT_EQ(copy->restore(state), OV_OK);
  EXPECT_EQ(copy->getParam("channels"), Any(6));
  control().fail("testaenc.set.settings", OV_ERR_INVALID_PARAM);
  // A failure to set the settings does not make restore fail; only the name decides, as the codec
  // named "unnamed" shows below.
  EXPECT_EQ(copy->restore(state), OV_OK);

  BareCodec other;
  EXPECT_EQ(other.restore(state), OV_ERR_FAILED);
  EXPECT_STREQ(other.errorDesc(), "restore - invalid name");
  other.store(state);
  EXPECT_EQ(state, AnyDict("name", "unnamed"));
}

TEST_F(Codec, ModulesCheckTheirBookkeeping) {
  BareModule module(nullptr, nullptr);
  EXPECT_STREQ(module.displayName(), "<unnamed>");
  EXPECT_STREQ(module.desc(), "");
  BareCodec unbound;
  EXPECT_ASSERTION(module._setAttrs(nullptr), "null object passed");
  EXPECT_ASSERTION(module.codecCreated(&unbound), "invalid object.");
  {
    // The constructor has already bound the codec and listed it, so doing either again by hand
    // must assert.
    BareCodec codec(&module);
    EXPECT_ASSERTION(module._setAttrs(&codec), "instance already has _module.");
    EXPECT_ASSERTION(module.codecCreated(&codec), "object already in list!");
    // Taken off the list by hand, the codec is missing from it when its destructor runs at the end
    // of the block, which logs the error expected below.
    module.codecDeleted(&codec);
  }
  EXPECT_TRUE(log.contains("OvModule.releaseCodec: object not found.", OV_LOG_ERROR));
}

TEST_F(Codec, OutlivesItsModuleSafely) {
  auto module = std::make_unique<BareModule>("bare", "Bare codec");
  const CodecPtr<> first(module->create());
  const CodecPtr<> second(module->create());
  // The module goes first while two codecs still point to it. It has to clear their links, or the
  // calls below and the codecs' own destructors would reach a deleted module.
  module.reset();
  EXPECT_THAT(log.lines(OV_LOG_WARNING), ElementsAre("Bare codec: *** 2 instances still alive"));
  EXPECT_STREQ(first->name(), "unnamed");
  EXPECT_EQ(second->module(), nullptr);
}

TEST_F(Codec, OffersServicesToLibrariesInC) {
  using Print = void (*)(const char*, ...);
  using PrintEx = void (*)(void*, const char*, ...);
  using PrintDebug = void (*)(void*, int, const char*, ...);
  ov_log()->clear();
  // The text is formatted once: the "%s" that comes in as an argument stays as it is.
  reinterpret_cast<Print>(OvCodec::get_rc("err_printf"))("%d%% %s", 5, "%s");
  // Adds no message to the log, as the list below shows.
  reinterpret_cast<Print>(OvCodec::get_rc("prg_printf"))("nothing");
  // The functions from get_rc_ex take a context pointer before the format, also under a name
  // without "_ex".
  reinterpret_cast<PrintEx>(OvCodec::get_rc_ex(nullptr, "wrn_printf_ex"))(this, "%.1f", 0.5);
  reinterpret_cast<PrintEx>(OvCodec::get_rc_ex(nullptr, "inf_printf"))(this, "%s", "info");
  reinterpret_cast<PrintDebug>(OvCodec::get_rc_dbg("dbg_printf"))(this, 1, "%s", "debug");
  AnyVector messages;
  ov_log()->getAll(messages);
  EXPECT_EQ(messages,
            AnyVector(AnyDict("text", "5% %s", "type", OV_LOG_ERROR), AnyDict("text", "0.5", "type", OV_LOG_WARNING),
                      AnyDict("text", "info", "type", OV_LOG_INFO)));
  // Debug text reaches the capture but not the messages that ov_log keeps.
  EXPECT_THAT(log.lines(OV_LOG_DEBUG), ElementsAre("debug"));

  void* block = reinterpret_cast<void* (*)(uint32_t)>(OvCodec::get_rc("malloc"))(16);
  EXPECT_NE(block, nullptr);
  // Allocated through one table and freed through another, so both must use the same heap.
  reinterpret_cast<void (*)(void*)>(OvCodec::get_rc_dbg("free"))(block);
  EXPECT_EQ(reinterpret_cast<int (*)()>(OvCodec::get_rc_ex(nullptr, "prompt_index_mode"))(), 1);
  // Each table knows its own names: one that belongs to another gives null.
  EXPECT_EQ(OvCodec::get_rc("err_printf_ex"), nullptr);
  EXPECT_EQ(OvCodec::get_rc_ex(nullptr, "malloc"), nullptr);
}

}  // namespace
