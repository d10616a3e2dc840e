/*
 * Checks the file sink and the null sink through the buffered stream that a muxer would write
 * into. The fixture holds a configured but unopened sink, and tests put bytes into its writer and
 * then read the file back from disk. Much depends on what still sits in the 8192-byte buffer and
 * which call brings it to the file.
 */
#include <filesystem>

#include "core/codec/sink.h"
#include "core/stream/buf_stream.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/streams.h"
#include "tests/support/values.h"

namespace {

class Sinks : public EngineTest {
 protected:
  // The members below are initialized before this body runs, so sink and path can be used here.
  Sinks() { sink->setParamDict(AnyDict("filename", path, "bufsize", 8192)); }

  bufstream* writer() { return sink->outputStream()->input(); }
  void openAndWrite(std::string_view bytes) {
    ASSERT_EQ(sink->open(), OV_OK);
    ASSERT_TRUE(putBytes(writer(), bytes));
  }

  const std::string path = dir / "out.bin";
  CodecPtr<OvSink> sink = createCodec<OvSink>("filesink");
  LogCapture log;
};

TEST_F(Sinks, AFileGetsEveryByteAndTheyAreCounted) {
  const std::string bytes = patternBytes(20000);
  ASSERT_EQ(sink->open(), OV_OK);
  EXPECT_EQ(sink->outputStream()->owner(), sink.get());
  // 20000 bytes are more than two full buffers of 8192, so the order across buffer changes is
  // tested as well as the rest written by close().
  for (size_t at = 0; at < bytes.size(); at += 1000) ASSERT_TRUE(putBytes(writer(), bytes.substr(at, 1000)));
  EXPECT_EQ(sink->close(), OV_OK);
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_EQ(sink->getParam("bytesWritten"), Any(20000LL));

  // Opening again empties the file and restarts the count.
  ASSERT_EQ(sink->open(), OV_OK);
  EXPECT_EQ(sink->getParam("bytesWritten"), Any(0LL));
  EXPECT_EQ(readFile(path), "");
}

TEST_F(Sinks, FlushWritesTheBufferWhateverSizeIsSetMeanwhile) {
  EXPECT_EQ(sink->flush(), OV_OK);
  openAndWrite("abc");
  EXPECT_EQ(readFile(path), "");
  // 8189 is exactly the room left after three bytes. Taking the fill as this setting minus the
  // free room would give 0 and write nothing.
  sink->setParam("bufsize", 8192 - 3);
  EXPECT_EQ(sink->flush(), OV_OK);
  EXPECT_EQ(readFile(path), "abc");
  EXPECT_EQ(sink->flush(), OV_OK);
  EXPECT_EQ(sink->close(), OV_OK);
}

TEST_F(Sinks, BufferedBytesReachTheFileHoweverTheSinkEnds) {
  openAndWrite("reopened");
  sink->setParam("filename", dir / "second");
  // The sink is still open on the first file here; opening it again must first write out what was
  // buffered for that file.
  openAndWrite("aborted");
  EXPECT_EQ(readFile(path), "reopened");
  EXPECT_EQ(sink->abort(), OV_OK);
  EXPECT_EQ(sink->getState(), OvCodec::State::Initialized);
  EXPECT_EQ(readFile(dir / "second"), "aborted");
  openAndWrite("destroyed");
  sink.reset();
  EXPECT_EQ(readFile(dir / "second"), "destroyed");
}

TEST_F(Sinks, AFullDiskFailsFlushAndClose) {
  const FileSizeLimit limit(100);
  // 8000 bytes fit into the buffer, so the write succeeds and the limit of 100 shows at the flush.
  openAndWrite(patternBytes(8000));
  EXPECT_EQ(sink->flush(), OV_ERR_FAILED);
  EXPECT_EQ(sink->getState(), OvCodec::State::Open);
  EXPECT_EQ(sink->close(), OV_ERR_FAILED);

  openAndWrite(patternBytes(101));
  EXPECT_EQ(sink->close(), OV_ERR_FAILED);

  openAndWrite("fits");
  // The patch lies at offset 200, beyond the limit, though the four bytes before it fit.
  sendPatch(writer(), 200, "does not");
  EXPECT_EQ(sink->close(), OV_ERR_FAILED);
  EXPECT_EQ(sink->getState(), OvCodec::State::Initialized);
  // One failed flush and three failed closes.
  EXPECT_EQ(log.count("FileSink: error, can not flush " + path, OV_LOG_ERROR), 4);

  openAndWrite("fits");
  EXPECT_EQ(sink->close(), OV_OK);
}

TEST_F(Sinks, AFileThatCannotBeCreatedFailsTheOpen) {
  const struct {
    Any filename;
    const char* error;
  } cases[] = {{dir / "missing/out.bin", "Failed to open output file"},
               {Any(), "Failed to open output file"},
               {dir / std::string(300, 'x'), "Failed to open output file (filename possibly too long)"}};
  for (const auto& [filename, error] : cases) {
    sink->setParam("filename", filename);
    EXPECT_EQ(sink->open(), OV_ERR_FAILED);
    EXPECT_STREQ(sink->errorDesc(), error);
    EXPECT_EQ(sink->getState(), OvCodec::State::Initialized);
  }
}

TEST_F(Sinks, AMuxerThatWritesItsOwnFilesSwitchesTheFileOff) {
  // With this set, open, flush and close succeed without creating a file.
  sink->outputStream()->setParam("doNothing", 1);
  EXPECT_EQ(sink->open(), OV_OK);
  EXPECT_EQ(sink->flush(), OV_OK);
  EXPECT_EQ(sink->close(), OV_OK);
  EXPECT_FALSE(std::filesystem::exists(path));

  sink->outputStream()->setParam("doNothing", 0);
  EXPECT_EQ(sink->open(), OV_OK);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(Sinks, NeedInitOnceAndTolerateItTwice) {
  for (const char* name : {"filesink", "nullsink"}) {
    // A codec straight from its module has not been initialized, so it has no stream yet and
    // refuses parameters.
    const auto fresh = adoptCodec<OvSink>(ov_registry()->module(name)->create());
    EXPECT_EQ(fresh->setParam("bufsize", 1), OV_ERR_FAILED);
    EXPECT_EQ(fresh->outputStream(), nullptr);
    EXPECT_ASSERTION(fresh->open(), "not inited");
    EXPECT_ASSERTION(fresh->abort(), "not inited");
    EXPECT_EQ(fresh->init(), OV_OK);
    EXPECT_EQ(fresh->getParam("bufsize"), Any(8388608));
    fresh->setParam("bufsize", 4096);
    // A second init() succeeds and must not put the default buffer size back.
    EXPECT_EQ(fresh->init(), OV_OK);
    EXPECT_EQ(fresh->getParam("bufsize"), Any(4096));
  }
}

TEST_F(Sinks, OnlyTheNullSinkTakesAnything) {
  EXPECT_THROW(sink->setParam("bytesWritten", 1), OvParamException);
  sink = createCodec<OvSink>("nullsink");
  EXPECT_EQ(sink->setParam("filename", path), OV_OK);
  // The null sink accepts the file name but does not keep it.
  EXPECT_FALSE(sink->getParam("filename").isValid());
  openAndWrite("dropped");
  EXPECT_EQ(sink->abort(), OV_OK);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
