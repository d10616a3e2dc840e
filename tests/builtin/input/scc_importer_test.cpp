/*
 * Plays small Scenarist SCC caption files through the "sccdec" decoder and compares the caption
 * pairs that its frames carry. The fixture writes the files; a test opens a pipe over them, and
 * next() reads one frame and turns the pairs in its metadata into text. The current frame is state
 * held in the pipe, so readFrame must come before the metadata is read.
 */
#include "core/captions/cc_data.h"
#include "core/codec/factory.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

const OvFramerate kNtsc = OvFramerate::f29p();

MediaTime timeOf(int frame) { return {frame, kNtsc, OV_TIMESCALE}; }

/// The current frame's pairs as "field:data@frame".
std::string captions(OvDecodePipe& pipe) {
  AnyDict meta;
  OvCcData data;
  EXPECT_EQ(pipe.readMeta(7, 7, meta), OV_OK);
  EXPECT_EQ(data.restore(meta), OV_OK);
  std::string text;
  for (const OvCcBytePair* pair : data) {
    // The blank after a pair makes a frame without pairs an empty string. Positions are counted at
    // 29.97 whatever the rate of the pipe.
    text += ovFormat("%d:%02x%02x@%lld ", pair->type() + 1, pair->d1, pair->d2, pair->time.position(kNtsc));
  }
  return text;
}

std::string next(OvDecodePipe& pipe) {
  EXPECT_EQ(pipe.readFrame(0), OV_OK);
  return captions(pipe);
}

struct SccImporter : EngineTest {
  std::string sccFile(const char* name, const std::string& lines) const {
    return dir.write(name, "Scenarist_SCC V1.0\r\n\r\n" + lines);
  }

  // The line for frame 4 stands before the one for frame 2, so the importer must order pairs by
  // time itself.
  const std::string one = sccFile("one.scc", "00:00:00;01\t1111 1112\n00:00:00;04\t4444\n00:00:00;02\t2222\n");
  const std::string two = sccFile("two.scc", "00:00:00;01\taaaa\n00:00:00;03\tcccc\n");
};

TEST_F(SccImporter, AFrameHasTheSamePairsWhateverWasReadBefore) {
  // Indexed by frame number: the first file feeds field 1 and the second field 2. The seventh
  // entry is there for the read after frame 5.
  const std::string frames[] = {"", "1:1111@1 1:1112@1 2:aaaa@1 ", "1:2222@2 ", "2:cccc@3 ", "1:4444@4 ", "", ""};
  const auto pipe = opened<OvDecodePipe>("sccdec", {{"filename", one + "," + two}});
  EXPECT_EQ(pipe->nrSubpicStreams(), 1);
  for (const std::string& expected : frames) EXPECT_EQ(next(*pipe), expected);
  for (int from = 0; from < 6; ++from) {
    for (int to = 0; to < 6; ++to) {
      pipe->seekToFrame(from, 0);
      pipe->seekToFrame(to, 0);
      EXPECT_EQ(next(*pipe), frames[to]);
      EXPECT_EQ(next(*pipe), frames[to + 1]);
    }
  }
  EXPECT_EQ(pipe->getParam("inOut"),
            Any(AnyDict("inField1", timeOf(1), "outField1", timeOf(2), "inField2", timeOf(1), "outField2", timeOf(3))));
}

TEST_F(SccImporter, AnOffsetOrANewRateStartsOver) {
  const auto pipe = opened<OvDecodePipe>("sccdec", {{"filenameField1", one}});
  pipe->seekToFrame(4, 0);
  pipe->setParam("offset", timeOf(2));
  EXPECT_EQ(pipe->getParam("timeOffset"), timeOf(2));
  // Times move back by the offset: 2222 goes from frame 2 to 0, while 1111 and 1112 would fall at
  // -1 and are gone. Reading starts over at frame 0 despite the seek.
  EXPECT_EQ(next(*pipe), "1:2222@0 ");

  pipe->setParam("framerate", OvFramerate(OvRatio(10000, 1001)));
  // At 10000/1001, a third of 29.97, frame 0 spans the old frames 0 to 2 and takes in 4444, now at
  // 4 - 2 = 2.
  EXPECT_EQ(next(*pipe), "1:2222@0 1:4444@2 ");
  EXPECT_EQ(next(*pipe), "");
}

TEST_F(SccImporter, TakesItsFilesAndRateInSeveralForms) {
  // Frame number 45 needs a rate above 45, so 59.94 is detected. The comma belongs to the file
  // name and must not split it.
  const std::string fast = sccFile("a,b.scc", "00:00:00:02\tffff\n00:00:00:45\tffff\n");
  const struct {
    AnyDict params;
    OvFramerate rate;
    const char* firstPairs;
    bool warns = false;
  } cases[] = {
      {{{"filename", "x," + two}}, kNtsc, "2:aaaa@1 "},
      {{{"filename", fast}}, OvFramerate::f59p(), "1:ffff@1 "},
      {{{"filenames", AnyVector(two, fast)}}, OvFramerate::f59p(), "1:aaaa@1 2:ffff@1 ", true},
      {{{"filenames", AnyVector(two, OvFramerate::f25p())}}, OvFramerate::f25p(), "1:aaaa@1 "},
      {{{"filenameField2", two}, {"framerate", OvFramerate::f24p()}}, OvFramerate::f24p(), "2:aaaa@1 "},
  };
  for (const auto& [params, rate, firstPairs, warns] : cases) {
    const LogCapture log;
    const auto pipe = opened<OvDecodePipe>("sccdec", params);
    EXPECT_EQ(pipe->getParam("framerate"), rate);
    EXPECT_EQ(log.contains("Detected framerates differ, using higher one"), warns);
    std::string pairs;
    // Frame 2 at 59.94 is frame 1 at 29.97, so the first pairs may need a third read.
    for (int i = 0; i < 3 && pairs.empty(); ++i) pairs = next(*pipe);
    EXPECT_EQ(pairs, firstPairs);
  }
  EXPECT_TRUE(CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(fast)));
}

TEST_F(SccImporter, StaysClosedWithoutCaptions) {
  const auto pipe = configured<OvDecodePipe>("sccdec");
  const LogCapture log;
  // In the first round the second file does not exist; in the second it lacks the SCC header.
  for (const std::string& second : {dir / "none.scc", dir.write("text.scc", "text")}) {
    pipe->setParam("filenames", AnyVector(sccFile("empty.scc", ""), second));
    EXPECT_EQ(pipe->open(), OV_ERR_FILE_READ);
  }
  EXPECT_THAT(log.lines(OV_LOG_ERROR), testing::ElementsAre("No input files found, exiting",
                                                            "Failed to open field 2 scc file " + dir / "text.scc"));
  AnyDict meta;
  EXPECT_EQ(pipe->readMeta(OV_STREAM_SUBPIC, 0, meta), OV_ERR_FAILED);
  EXPECT_EQ(pipe->readFrame(0), OV_ERR_STATE);
  EXPECT_EQ(pipe->setParam("filenames", one), OV_ERR_FAILED);
  EXPECT_ASSERTION(pipe->setParam("offset", MediaTime()));
  EXPECT_ASSERTION(pipe->getParam("inOut"));
}

}  // namespace
