/*
 * Checks the in- and out-points and the sample sizes of an input stream, then how a list of
 * streams is searched.
 */
#include "core/transcode/input_stream.h"

#include "tests/support/assertions.h"
#include "tests/support/job.h"
#include "tests/support/values.h"

namespace {

using InputStream = JobTest;

TEST_F(InputStream, PointsStayInOrderAndWithinTheStream) {
  OvIStream stream(testInput({{"duration", 4.0}}), OV_STREAM_VIDEO, 0);
  stream.setInPoint(seconds(1));
  EXPECT_EQ(stream.effectiveDuration(), seconds(3));
  // The points may not meet, so an in-point at the end of the 4 seconds is refused, as is an
  // out-point equal to the in-point.
  EXPECT_ASSERTION(stream.setInPoint(seconds(4)), "In-point must be before out-point");
  EXPECT_ASSERTION(stream.setOutPoint(seconds(1)), "Out-point must be after in-point");
  EXPECT_ASSERTION(stream.setOutPoint(seconds(4.001)), "Out-point must be less or equal to duration");

  stream = OvIStream(stream.decoder, OV_STREAM_AUDIO, 0);
  EXPECT_EQ(stream.inPoint(), seconds(1)) << "a stream without settings leaves those of the target";
}

TEST_F(InputStream, EachSampleSizeFollowsFromTheOther) {
  const OvIStream bytesOnly(testInput({}, {{"bitsPerSample", Any()}, {"bytesPerSample", 3}}), OV_STREAM_AUDIO, 0);
  // Bits are rounded up to whole bytes: 20 bits need 3.
  const OvIStream bitsOnly(testInput({}, {{"bitsPerSample", 20}, {"bytesPerSample", Any()}}), OV_STREAM_AUDIO, 0);
  EXPECT_EQ(bytesOnly.bitsPerSample(), 24);
  EXPECT_EQ(bitsOnly.bytesPerSample(), 3);
  EXPECT_ASSERTION(bitsOnly.width(), "Invalid stream type for width()");
}

TEST_F(InputStream, AListFindsStreamsByWhatTheyName) {
  OvDecodePipe* decoder = testInput();
  OvIStreamList list;
  for (int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) list.append(new OvIStream(decoder, type, 0));
  // Another object than the one in the list, with the same decoder, type and number. It is found
  // at index 1, so the search goes by content and not by address.
  const OvIStream audio(decoder, OV_STREAM_AUDIO, 0);
  EXPECT_EQ(list.find(&audio), 1);
  EXPECT_EQ(list.findByFilename(audio.filename(), OV_STREAM_AUDIO, 0), 1);
  EXPECT_EQ(list.stream(OV_STREAM_AUDIO, 0), list[1]);
  EXPECT_EQ(list.stream(OV_STREAM_AUDIO, 1), nullptr);
  list.deleteAll();
}

}  // namespace
