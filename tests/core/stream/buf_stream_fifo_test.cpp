/*
 * Exercises the in-memory FIFO stream, a variant that reports to virtual callbacks and a debug
 * variant with a global lock and tracing. Bytes and records enter through input() and bytes leave
 * through output(), both of which are available once init() or resize() has set up the ring.
 * Progress, records and commands reach observers or callbacks inside the writer's own call, so a
 * callback may drain the stream while the writer is still in it. Two tests add a second thread,
 * one to stop the stream and one to write to it.
 */
#include "core/stream/buf_stream_fifo.h"

#include <gmock/gmock.h>

#include <thread>

#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "tests/support/allocations.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"
#include "tests/support/streams.h"

namespace {

using testing::ElementsAre;

TEST(BufStreamFifo, DefaultsResizeAndReset) {
  OvBufStreamFifo stream;
  EXPECT_ASSERTION(stream.input(), "not inited");
  ASSERT_EQ(stream.init(), OV_OK);
  EXPECT_EQ(stream.size(), 2097152);
  EXPECT_EQ(stream.getParam("chunk").toInt32(), 262145);
  // The largest block is one byte less than the chunk parameter: 262145 gives 262144 here, and
  // 1025 gives 1024 after the resize.
  EXPECT_EQ(stream.input()->chunk_size(stream.input()), 262144u);

  stream.setParamDict({{"mine", 5}});
  putBytes(stream.input(), "lost");
  // Resizing drops the buffered bytes, so all 4096 are usable afterwards, but it keeps parameters
  // such as "mine".
  ASSERT_EQ(stream.resize(4096, 1025), OV_OK);
  EXPECT_EQ(stream.input()->usable(stream.input()), 4096u);
  EXPECT_EQ(stream.output()->chunk_size(stream.output()), 1024u);
  EXPECT_EQ(stream.getParam("mine").toInt32(), 5);

  putBytes(stream.input(), "lost");
  stream.reset();
  putBytes(stream.input(), "dropped");
  stream.flush();
  putBytes(stream.input(), "kept");
  // A copy is all or nothing: five bytes are asked for, four are there, so none is delivered and
  // the four stay for the next read.
  EXPECT_EQ(copyOut(stream.output(), 5), "");
  EXPECT_EQ(takeBytes(stream.output(), 4), "kept");

  EXPECT_ASSERTION(stream.resize(10, 11), "Fifo init failed");
  EXPECT_ASSERTION(stream.resize(-1, 1), "Fifo init failed");
  EXPECT_FALSE(stream.inited());
}

TEST(BufStreamFifo, AllocatesNothingWhileItWorks) {
  OvWriteProgressObserver observer;
  OvBufStreamFifo stream;
  stream.registerObserver(&observer);
  stream.resize(16, 6);
  // Counting starts after the observer is registered and the ring exists, so what the setup
  // allocates is left out.
  const AllocationCounter allocations;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(putBytes(stream.input(), "abcde"));
    sendInfo(stream.input(), AUDIO_AU_CODE, OvAuxAudioUnit{5, i});
    // Five bytes is the limit for a chunk of 6. The block is never confirmed; flush() empties the
    // ring for the next round.
    ASSERT_NE(stream.output()->request(stream.output(), 5), nullptr);
    stream.flush();
  }
  EXPECT_EQ(allocations.count(), 0);
}

TEST(BufStreamFifo, ObserversAreCalledOnceEachInOrder) {
  struct Named : OvAuxInfoObserver {
    Named(char name, std::string& calls) : name(name), calls(calls) {}
    int auxCb(unsigned int, unsigned int, void*, unsigned int) override {
      calls += name;
      // The failure is meant to be ignored: the next observer is still called, and sendCommand()
      // still returns OV_OK.
      return OV_ERR_FAILED;
    }
    char name;
    std::string& calls;
  };
  std::string calls;
  Named a('a', calls), b('b', calls);
  OvBufStreamFifo stream;
  // Registered before init(), which must not lose it.
  stream.registerObserver(&a);
  stream.init();
  stream.registerObserver(&b);
  EXPECT_EQ(stream.registerObserver(&a), OV_ERR_FAILED);
  EXPECT_EQ(sendCommand(stream.input(), STREAM_END_CODE), OV_OK);

  EXPECT_EQ(stream.unregisterObserver(&a), OV_OK);
  EXPECT_EQ(stream.unregisterObserver(&a), OV_ERR_FAILED);
  sendCommand(stream.input(), STREAM_END_CODE);
  stream.unregisterAllObservers();
  sendCommand(stream.input(), STREAM_END_CODE);
  // The first command reaches a and b, the second just b, the third nobody. Had the repeated
  // registration of a been accepted, the string would begin with "aba".
  EXPECT_EQ(calls, "abb");
  EXPECT_EQ(OvBufFifoDbg().registerObserver(&a), OV_ERR_UNSUPPORTED);
}

struct DrainingFifo : OvBufStreamFifoCb {
  void cbProgress(int bytes) override {
    reports.push_back(bytes);
    // Runs inside the writer's call and takes all that is buffered, so the writer finds an empty
    // ring afterwards.
    drained += copyOut(output(), output()->usable(output()));
  }
  void cbAuxinfo(unsigned int, unsigned int id, void*, unsigned int) override { ids.push_back(id); }

  std::vector<int> reports;
  std::vector<uint32_t> ids;
  std::string drained;
};

TEST(BufStreamFifoCb, IsDrainedFromInsideTheWritersCalls) {
  DrainingFifo stream;
  stream.init({{"size", 1000}, {"chunk", 101}});
  const std::string bytes = patternBytes(1300);
  putBytes(stream.input(), bytes.substr(0, 199));
  // 199 pending bytes bring no report. The next byte makes 200, which are reported together; then
  // 199 wait again until another 100 make 299, and the last 801 are reported at once.
  EXPECT_TRUE(stream.reports.empty());
  putBytes(stream.input(), bytes.substr(199, 1));
  copyIn(stream.input(), bytes.substr(200, 199));
  copyIn(stream.input(), bytes.substr(399, 100));
  copyIn(stream.input(), bytes.substr(499));
  sendCommand(stream.input(), STREAM_END_CODE);
  EXPECT_THAT(stream.reports, ElementsAre(200, 299, 801));
  EXPECT_EQ(stream.drained, bytes);
  EXPECT_THAT(stream.ids, ElementsAre(STREAM_END_CODE));
}

TEST(BufStreamFifoCb, StopFromAnotherThreadRefusesAllButTheBlockInHand) {
  const int errorsBefore = ov_log()->nrErrors();
  DrainingFifo stream;
  // With "callback" 0 even a confirmed block of three bytes is reported.
  stream.init({{"size", 100}, {"chunk", 11}, {"callback", 0}});
  bufstream* input = stream.input();
  std::thread stopper;
  while (input->request(input, 3)) {
    // The stopper starts once, after a first block has been granted, so the writer holds a block
    // when the stop arrives. The loop ends when a request is refused.
    if (!stopper.joinable()) stopper = std::thread([&] { stream.stopProcessing(); });
    std::this_thread::yield();
  }
  stopper.join();
  EXPECT_EQ(copyIn(input, "late"), 0u);
  // The block granted before the stop can still be confirmed and is reported, although new
  // requests and copies are refused. The refusals together log one error.
  EXPECT_EQ(input->confirm(input, 3), 3u);
  EXPECT_THAT(stream.reports, ElementsAre(3));
  EXPECT_EQ(ov_log()->nrErrors() - errorsBefore, 1);
}

TEST(BufFifoDbg, GlobalLockLetsTwoThreadsShareItAndLogTracesRecords) {
  OvBufFifoDbg stream;
  stream.init({{"size", 64}, {"chunk", 9}, {"global_lock", 1}, {"log", 1}});
  const std::string bytes = patternBytes(2000);
  std::thread writer([&] {
    for (size_t done = 0; done < bytes.size(); std::this_thread::yield()) {
      // A full ring may take fewer than seven bytes or none, so the writer advances by what was
      // really taken.
      done += copyIn(stream.input(), bytes.substr(done, 7));
    }
  });
  std::string received;
  // Copies of five are all or nothing, so the total must be a multiple of five: with 2001 bytes
  // the last one would never arrive and the loop would not end.
  for (; received.size() < bytes.size(); std::this_thread::yield()) received += copyOut(stream.output(), 5);
  writer.join();
  EXPECT_EQ(received, bytes);

  // The capture begins after the writer thread has ended. The plain byte leaves no trace line, the
  // record leaves one, and the writer id in it is this thread's, although the other thread wrote
  // before.
  LogCapture log;
  putBytes(stream.input(), "x");
  sendInfo(stream.input(), AUDIO_AU_CODE, OvAuxAudioUnit{1, 0});
  OvThreadId self = 0;
  ov_arch_thread_self_id(&self);
  EXPECT_THAT(log.lines(OV_LOG_PROGRESS),
              ElementsAre(ovFormat("TID %u TID_R %u TID_W %u: fifow_auxinfo id=983042 (AUDIO_AU_CODE) size=16", self,
                                   self, self)));
}

}  // namespace
