/*
 * Sends hand-made encoder records through a stream that a PSNR logger observes, and reads back the
 * text reports. A frame takes two records: its statistics first, then its video unit, which brings
 * the timestamps and completes it. A report sorts the frames by PTS, cuts them into segments and
 * lets a threshold choose which segments to write. The fixture attaches the logger before each
 * test and numbers the frames it sends, and that numbering runs on across calls.
 */
#include "core/transcode/psnr_logger.h"

#include <atomic>
#include <thread>

#include "core/base/log_buffer.h"
#include "core/stream/buf_stream_fifo.h"
#include "core/stream/null_buf_stream.h"
#include "tests/support/job.h"
#include "tests/support/streams.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

const std::string kRule = "-----------------------------\n";

class PsnrLogger : public testing::Test {
 protected:
  PsnrLogger() {
    // Messages left by an earlier test would otherwise show up in the exact lists that
    // userMessages is compared with.
    ov_log()->clear();
    stream.init(AnyDict());
    EXPECT_EQ(logger.startLogging(&stream), OV_OK);
  }

  void sendStatistics(double psnr, double minQp = 1, double averageQp = 2, double maxQp = 3) {
    OvAuxStatistics statistics{};
    statistics.framesEncoded = ++encoded;
    statistics.psnrY = psnr;
    statistics.minQp = minQp;
    statistics.averageQp = averageQp;
    statistics.maxQp = maxQp;
    sendInfo(stream.input(), STATISTIC_INFO, statistics);
  }
  void sendUnit(int64_t pts) {
    OvAuxVideoUnit unit{};
    unit.pts = pts;
    unit.dts = pts - 1;
    sendInfo(stream.input(), VIDEO_AU_CODE, unit);
  }
  void sendFrames(const std::vector<double>& psnrs) {
    for (const double psnr : psnrs) {
      sendStatistics(psnr);
      // sendStatistics has just raised encoded, so the PTS starts at 1 while the report numbers
      // frames from 0.
      sendUnit(encoded);
    }
  }
  std::string report(OvPSNRLogThresholdType type, double threshold, int segment) {
    OvEncodingQualityStatsSetup requests;
    requests.addQcLog(dir / "report", OV_PSNR_LOG_TEXT, type, threshold, segment);
    EXPECT_EQ(logger.writeLog(requests), OV_OK);
    return readFile(dir / "report");
  }
  /// The lines that do not describe a frame and are no rule.
  static std::vector<std::string> outline(const std::string& text) {
    std::vector<std::string> lines;
    for (const Any& line : Any(text).split("\n")) {
      // Splitting leaves an empty piece after the last newline, so emptiness is tested before the
      // first character is read.
      if (line && line.asString()[0] != '\t' && line.asString()[0] != '-') lines.push_back(line.utf8());
    }
    return lines;
  }

  TempDir dir;
  OvBufStreamFifo stream;
  OvPSNRLogger logger;
  int encoded = 0;
};

// The two records at PTS 20 become one frame: PSNR (40 + 42) / 2 = 41, lowest QP 1, mean QP 4.5,
// highest QP 9. The average is taken over merged frames, (35 + 41) / 2 = 38, although the total
// still says 3. A segment size of 0 counts as 1.
TEST_F(PsnrLogger, ListsFramesInDisplayOrderAndMergesFields) {
  sendStatistics(40, 2, 4, 9);
  sendUnit(20);
  sendStatistics(35);
  sendUnit(10);
  sendStatistics(42, 1, 5, 7);
  sendUnit(20);
  EXPECT_EQ(report(OV_PSNR_THRESHOLD_NONE, 0, 0),
            "Total frames: 3, average PSNR: 38.00dB, StdDev:  4.24,  threshold set to N/A. Segment size =1.\n" + kRule +
                "segment 0: avg=35.00\n\t0. PTS=10 DTS=9 PSNR Y = 35.00, qp = ( 1.00/ 2.00/ 3.00) \n" + kRule +
                "segment 1: avg=41.00\n\t1. PTS=20 DTS=19 PSNR Y = 41.00, qp = ( 1.00/ 4.50/ 9.00) \n" + kRule + kRule +
                "Total segments written: 2\n");
}

TEST_F(PsnrLogger, ThresholdsChooseTheSegments) {
  // In pairs these average 43, 36, 34, 43 and 30, the last segment holding a single frame. The
  // nine values average 38.
  sendFrames({44, 42, 35, 37, 33, 35, 42, 44, 30});
  const std::string head = "Total frames: 9, average PSNR: 38.00dB, StdDev:  5.15,  threshold set to ";
  // A segment must lie below the threshold to be written: the one at exactly 34 is left out, as is
  // the one at exactly 36 in the relative case.
  EXPECT_THAT(outline(report(OV_PSNR_THRESHOLD_ABSOLUTE, 34, 2)),
              ElementsAre(head + "absolute value of  34.00dB. Segment size =2.", "segment 4: avg=30.00",
                          "Total segments written: 1"));
  EXPECT_THAT(outline(report(OV_PSNR_THRESHOLD_RELATIVE, 2, 2)),
              ElementsAre(head + "relative value of  average -  2.00dB = 36.00dB.Segment size =2.",
                          "segment 2: avg=34.00", "segment 4: avg=30.00", "Total segments written: 2"));
  // Here the written segments are numbered from 0, not by their places 2 and 4 in the clip.
  EXPECT_THAT(outline(report(OV_PSNR_THRESHOLD_WORST, 2.7, 2)),
              ElementsAre(head + "N/A. logging 3 worst segments. Segment size =2.", "segment 0: avg=34.00",
                          "segment 1: avg=30.00", "Total segments written: 2"));
  EXPECT_EQ(outline(report(OV_PSNR_THRESHOLD_WORST, -1, 2)).back(), "Total segments written: 0");
  // A request for more segments than exist writes all five.
  EXPECT_EQ(outline(report(OV_PSNR_THRESHOLD_WORST, 99, 2)).back(), "Total segments written: 5");

  // This makes 1000 frames, so frame numbers are padded to three digits. Only the frame with 30 dB
  // is below 31.
  sendFrames(std::vector<double>(991, 40));
  EXPECT_THAT(report(OV_PSNR_THRESHOLD_ABSOLUTE, 31, 1), HasSubstr("\t008. PTS=9 "));
}

TEST_F(PsnrLogger, SurvivesRecordsThatAreOutOfOrderOrShort) {
  sendUnit(1);
  sendStatistics(10);
  // Replaces the pending statistics, so the unit sent at the end is joined with 20 and not with
  // 10.
  sendStatistics(20);
  char cut[31] = {};
  // Records that are too short or have no data are dropped without a warning and leave the pending
  // statistics alone.
  logger.auxCb(0, VIDEO_AU_CODE, cut, sizeof cut);
  logger.auxCb(0, STATISTIC_INFO, cut, sizeof cut);
  logger.auxCb(0, STATISTIC_INFO, nullptr, sizeof(OvAuxStatistics));
  sendUnit(2);
  EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre("Repeated VIDEO AU CODE", "Repeated STATISTICS_INFO"));
  EXPECT_THAT(outline(report(OV_PSNR_THRESHOLD_NONE, 0, 1)),
              ElementsAre(HasSubstr("Total frames: 2,"), "segment 0: avg=20.00", "Total segments written: 1"));
}

TEST_F(PsnrLogger, FailuresGoToTheMessageBuffer) {
  OvEncodingQualityStatsSetup requests;
  requests.addQcLog(dir / "other", static_cast<OvPSNRLogType>(1), OV_PSNR_THRESHOLD_NONE, 0, 1);
  // One request fails to open and the next opens but cannot be written, since /dev/full refuses
  // all data. Neither stops the requests after it, and writeLog still returns OV_OK.
  for (const std::string& file : {dir / "no/folder", std::string("/dev/full"), dir / "good"}) {
    requests.addQcLog(file, OV_PSNR_LOG_TEXT, OV_PSNR_THRESHOLD_NONE, 0, 1);
  }
  EXPECT_EQ(logger.writeLog(requests), OV_OK);
  EXPECT_THAT(userMessages(OV_LOG_ERROR), ElementsAre("[OvPSNRLogger] Only text log supported", "Failed to open file",
                                                      "Failed to write file /dev/full"));
  EXPECT_THAT(dir.names(), ElementsAre("good"));
  // With no statistics received the total is -1 and the average is 0.
  EXPECT_THAT(readFile(dir / "good"), HasSubstr("Total frames: -1, average PSNR:  0.00dB"));

  OvNullBufStream unobservable;
  EXPECT_EQ(logger.startLogging(&unobservable), OV_ERR_UNSUPPORTED);
  // The failed start has still detached the logger from the stream it observed before.
  EXPECT_TRUE(stream.observers()->empty());
}

TEST_F(PsnrLogger, ReportsAndStopsWhileTheEncoderWritesOn) {
  std::atomic<int> sent = 0;
  // The thread is joined when the test body ends, before the fixture destroys the stream and the
  // logger it uses.
  std::jthread encoder([&] {
    for (; sent < 5000; ++sent) {
      const OVThreads::OvLock lock(stream.criticalSection());
      sendFrames({40});
    }
  });
  while (sent == 0) std::this_thread::yield();
  // Every frame has 40 dB, so the average is the same however many have arrived. No segment is
  // below 0, which keeps the report short.
  EXPECT_THAT(report(OV_PSNR_THRESHOLD_ABSOLUTE, 0, 1), HasSubstr("average PSNR: 40.00dB"));
  logger.stopLogging();
}

}  // namespace
