/*
 * Feeds encoded bytes and their descriptions into a stream that turns them into records on a queue
 * for the host. Bytes come first and gather in the stream; a video or audio description then takes
 * as many of them as its length says, and both are queued as one record. The queue has to be set
 * before init. It is also the only thing the encoder's and the host's threads share in the last
 * test.
 */
#include "core/stream/mem_out_stream.h"

#include <gmock/gmock.h>

#include <thread>

#include "core/base/status.h"
#include "tests/support/streams.h"

namespace {

std::string payloadOf(const OvAuxinfoData& data) { return {data.payload(), data.payload() + data.payloadSize()}; }

int describeVideo(bufstream* stream, uint32_t length, int64_t pts = 0) {
  OvAuxVideoUnit unit{};
  unit.length = length;
  unit.pts = pts;
  return sendInfo(stream, VIDEO_AU_CODE, unit);
}

class MemOutStream : public testing::Test {
 protected:
  bufstream* open() {
    _stream.setOutputQueue(&_queue);
    EXPECT_EQ(_stream.init(), OV_OK);
    return _stream.input();
  }

  OvAuxinfoQueue _queue;
  OvMemOutStream _stream;
};

TEST_F(MemOutStream, NeedsAQueue) {
  EXPECT_EQ(_stream.init(), OV_ERR_STATE);
  EXPECT_EQ(_stream.input(), nullptr);
  EXPECT_NE(open(), nullptr);
  _stream.destroy();
  EXPECT_FALSE(_stream.inited() || _stream.input());
}

TEST_F(MemOutStream, UnitIsQueuedWithItsDescriptionOnceAllItsBytesAreThere) {
  bufstream* input = open();
  const std::string bytes = patternBytes(300000);
  copyIn(input, bytes.substr(0, 299999));
  // One byte is missing, so the description is refused. The refusals here use up no bytes: the
  // unit is complete as soon as the last byte arrives.
  EXPECT_EQ(describeVideo(input, 300000), OV_ERR_FAILED);
  EXPECT_EQ(sendInfo(input, VIDEO_AU_CODE, uint16_t(1)), OV_ERR_FAILED);
  EXPECT_EQ(sendCommand(input, AUDIO_AU_CODE), OV_ERR_FAILED);
  EXPECT_FALSE(_queue.hasData());

  putBytes(input, bytes.substr(299999) + "next");
  EXPECT_EQ(describeVideo(input, 300000, 77), OV_OK);
  EXPECT_EQ(sendInfo(input, AUDIO_AU_CODE, OvAuxAudioUnit{4, 0}), OV_OK);
  const OvAuxinfoData video = _queue.popData();
  EXPECT_EQ(video.infoId(), VIDEO_AU_CODE);
  EXPECT_EQ(video.infoSize(), 32);
  EXPECT_EQ(static_cast<OvAuxVideoUnit*>(video.info())->pts, 77);
  EXPECT_TRUE(payloadOf(video) == bytes);
  EXPECT_EQ(payloadOf(_queue.popData()), "next");
}

TEST_F(MemOutStream, OtherRecordsAreIgnoredOrQueuedWhole) {
  bufstream* input = open();
  for (uint32_t id : {AUDIO_SYNC_CODE, STATISTIC_INFO, ID_GOP_START_CODE}) EXPECT_EQ(sendCommand(input, id), OV_OK);
  std::string longInfo = patternBytes(1001);
  // The result is OV_ERR_FAILED, yet the record is queued with all its 1001 bytes, as is the bare
  // STREAM_END_CODE after it.
  EXPECT_EQ(input->auxinfo(input, 0, SAMPLE_INFO, longInfo.data(), 1001), OV_ERR_FAILED);
  EXPECT_EQ(sendCommand(input, STREAM_END_CODE), OV_ERR_FAILED);

  OvAuxinfoData data = _queue.popData();
  EXPECT_EQ(std::string(static_cast<char*>(data.info()), data.infoSize()), longInfo);
  // The 0 stands for the pop from the queue when it is empty, which gives a record without id,
  // info or payload.
  for (uint32_t id : {STREAM_END_CODE, 0u}) {
    data = _queue.popData();
    EXPECT_EQ(data.infoId(), id);
    EXPECT_FALSE(data.info() || data.payload() || _queue.hasData());
  }
}

TEST_F(MemOutStream, SizeAskedBeforeThereIsAQueueLetsWholeRawFramesThrough) {
  constexpr int kFrameBytes = 1920 * 1080 * 3 / 2;
  EXPECT_EQ(_stream.resize(kFrameBytes, kFrameBytes), OV_OK);
  bufstream* input = open();
  for (unsigned seed : {1, 2}) {
    const std::string frame = patternBytes(kFrameBytes, seed);
    ASSERT_TRUE(putBytes(input, frame));
    describeVideo(input, kFrameBytes);
    EXPECT_TRUE(payloadOf(_queue.popData()) == frame);
  }
  _stream.resize(100, 100);
  // A small size does not shrink the buffer to 100 bytes; 2097152 are still usable.
  EXPECT_EQ(_stream.input()->usable(_stream.input()), 2097152u);
}

TEST_F(MemOutStream, HostPollsFromAnotherThread) {
  constexpr int kUnits = 2000;
  bufstream* input = open();
  std::thread encoder([&] {
    // The bytes are copied in before the call, as copyIn's result is its length argument, so each
    // description finds its unit complete.
    for (int i = 0; i < kUnits; ++i) describeVideo(input, copyIn(input, std::to_string(i)));
  });
  for (int i = 0; i < kUnits; ++i) {
    while (!_queue.hasData()) std::this_thread::yield();
    EXPECT_EQ(payloadOf(_queue.popData()), std::to_string(i));
  }
  encoder.join();
}

}  // namespace
