/*
 * Checks a decoder that reads uncompressed frames from a plain file, whose layout is known from
 * parameters alone. The fixture writes the content, opens it and selects the stream, and next()
 * then gives each frame as bytes. Since frames lie in the file one after another, most
 * expectations are a piece of the content at frame number times frame size. Several tests aim at
 * the frame that is read ahead while the caller holds the current one: changes to that frame, to
 * the layout or to the position must not spoil it. The rest cover refused values, short files and
 * saved state.
 */
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/factory.h"
#include "tests/support/allocations.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/streams.h"
#include "tests/support/values.h"

namespace {

class RawDecoder : public EngineTest {
 protected:
  // The result of select() is left unchecked because some tests open files without a whole frame,
  // which open but have nothing to select. An ASSERT here ends this helper and not the test that
  // called it.
  void open(const std::string& content, const AnyDict& params) {
    decoder = createCodec<OvDecodePipe>("rawdec");
    ASSERT_EQ(decoder->setParamDict(params), OV_OK);
    decoder->setParam("filename", dir.write("in.raw", content));
    ASSERT_EQ(decoder->open(), OV_OK);
    decoder->select(OV_STREAM_VIDEO, 0);
  }

  // Returns a copy of the bytes, which stays valid after later reads.
  std::string next() {
    EXPECT_EQ(decoder->readFrame(0), OV_OK);
    return frameBytes(*decoder->getFramePtr(0));
  }

  CodecPtr<OvDecodePipe> decoder;
  const AnyDict tiny{"FOURCC", "UYVY", "width", 10, "height", 5};  // Frames of 100 bytes.
};

// A picture as a file holds it: with a `step` of 2, the field that begins at row `first`.
std::string stored(const OvFrame& frame, const std::string& layout, bool invert, int first, int step) {
  std::string bytes;
  for (int plane = 0; plane < frame.planes(); ++plane) {
    // A field has half the rows of its frame, 4 of 8.
    const int rows = frame.planeRows(plane) / step;
    for (int i = 0; i < rows; ++i) {
      // An inverted picture is stored bottom row first, and so is each field by itself: for the
      // field that begins at row 1 of 8, i = 0 takes row (4 - 1) * 2 + 1 = 7.
      std::string row = rowOf(frame, (invert ? rows - 1 - i : i) * step + first, plane);
      // Rows are padded to the frame's stride, except for the two layouts that are stored without
      // padding.
      if (layout != "BGR6" && layout != "BGRU") row.resize(frame.stride(plane));
      // BGR6 spends two bytes on a sample, a filler and then the value. The filler must not show
      // up in the decoded BGR3 frame.
      for (const char byte : row) bytes += layout == "BGR6" ? std::string{'\x7F', byte} : std::string{byte};
    }
  }
  return bytes;
}

TEST_F(RawDecoder, ReadsEveryLayoutUprightOrInvertedAndWholeOrInFields) {
  for (const std::string layout :
       {"BGR4", "BGRA", "ARGB", "BGR3", "YUY2", "YUYV", "UYVY", "Y216", "I420", "YV12", "v210", "BGR6", "BGRU"}) {
    // BGR6 and BGRU are ways to store a picture in a file; the decoder gives both out as BGR3.
    const uint32_t fourcc = layout == "BGR6" || layout == "BGRU" ? OV_FCC_BGR3 : ovFourCCFromText(layout);
    for (const bool invert : {false, true}) {
      for (const int order : {OV_PROGRESSIVE, OV_TOP_FIELD_FIRST, OV_BOTTOM_FIELD_FIRST}) {
        SCOPED_TRACE(ovFormat("%s, invert %d, field order %d", layout.c_str(), invert, order));
        // Seven bytes, matching the offset of 7 set below.
        std::string content = "skipped";
        for (int i = 0; i < 3; ++i) {
          const OvFrame frame = noiseFrame(fourcc, 18, 8, i);
          // The field that comes first in time is also stored first: row 1 begins the bottom
          // field, row 0 the top one.
          const int first = order == OV_BOTTOM_FIELD_FIRST;
          content += stored(frame, layout, invert, first, order == OV_PROGRESSIVE ? 1 : 2);
          if (order != OV_PROGRESSIVE) content += stored(frame, layout, invert, 1 - first, 2);
        }
        // The rate carries the field order. fieldOrderFile is set for progressive frames as well,
        // which must still be read whole.
        const OvFramerate rate(29.97, order);
        open(content, AnyDict("FOURCC", layout, "width", 18, "height", 8, "offset", 7, "invert", invert, "framerate",
                              rate, "fieldOrderFile", 1));

        ASSERT_EQ(decoder->nrFrames(0), 3);
        for (int i = 0; i < 3; ++i) {
          ASSERT_EQ(decoder->readFrame(0), OV_OK);
          const OvFrame& frame = *decoder->getFramePtr(0);
          const OvFrame expected = noiseFrame(fourcc, 18, 8, i);
          EXPECT_EQ(frame.frameNumber, i);
          EXPECT_EQ(frame.framerate, rate);
          EXPECT_EQ(decoder->getVideoParam(0, "FOURCC"), Any(frame.four_cc()));
          // v210 is the one layout here that is decoded to another format with deeper samples, so
          // its pixels can't be compared directly.
          if (fourcc != OV_FCC_V210) {
            EXPECT_TRUE(samePixels(frame, expected));
            continue;
          }
          ASSERT_EQ(frame.four_cc(), OV_FCC_Y216);
          int wrong = 0;
          forEachSample(expected, [&](int c, int x, int y) {
            // Y216 holds the 10 bits of a sample at the top of 16, so a shift by 6 brings them
            // back: 0x8040 becomes 513.
            wrong += sampleAt(frame, c, x, y) >> 6 != sampleAt(expected, c, x, y);
          });
          EXPECT_EQ(wrong, 0);
        }
        EXPECT_EQ(decoder->readFrame(0), OV_ERR_END_OF_STREAM);
      }
    }
  }
}

TEST_F(RawDecoder, SeeksAmongWholeFramesWithoutAllocating) {
  const std::string content = patternBytes(350);
  // 350 bytes are three frames of 100 and a half. The half shows in framesFloat, but it can't be
  // reached by seeking.
  open(content, tiny);
  EXPECT_EQ(decoder->getParam("framesFloat"), Any(3.5));
  EXPECT_EQ(decoder->seekToFrame(1, 0), OV_OK);
  // Frame 3 is the first that is not whole. With INT64_MAX, the frame number times the frame size
  // would overflow.
  for (const int64_t frame : {int64_t{3}, int64_t{-1}, INT64_MAX}) {
    EXPECT_EQ(decoder->seekToFrame(frame, 0), OV_ERR_FAILED);
    EXPECT_STREQ(decoder->errorDesc(), "Invalid seek pos");
  }
  // The refused seeks left the position at frame 1.
  EXPECT_EQ(next(), content.substr(100, 100));
  EXPECT_EQ(next(), content.substr(200, 100));

  // Statuses are collected in one number and checked after the count, so that the checks
  // themselves allocate nothing while it runs.
  const AllocationCounter allocations;
  const int status = decoder->seekToFrame(0, 0) | decoder->readFrame(0) | decoder->readFrame(0);
  EXPECT_EQ(allocations.count(), 0);
  EXPECT_EQ(status, OV_OK);
}

TEST_F(RawDecoder, StartsOverWhenTheLayoutOfAnOpenFileChanges) {
  const std::string content = patternBytes(1000);
  open(content, tiny);
  // A frame now takes 20 * 5 * 2 = 200 bytes, and reading begins again at the start of the file.
  decoder->setParam("width", 20);
  EXPECT_EQ(next(), content.substr(0, 200));
  // Neither a refused value nor one equal to the present value starts the file over, so frame 1
  // follows.
  EXPECT_EQ(decoder->setParam("height", 0), OV_ERR_INVALID_VALUE);
  decoder->setParam("width", 20);
  EXPECT_EQ(next(), content.substr(200, 200));
  decoder->setParam("offset", 3);
  EXPECT_EQ(next(), content.substr(3, 200));
  // Four bytes a pixel make frames of 20 * 5 * 4 = 400 bytes, counted from the offset of 3.
  decoder->setParam("FOURCC", OV_FCC_BGR4);
  EXPECT_EQ(next(), content.substr(3, 400));

  decoder->seekToFrame(1, 0);
  // Inverting leaves the frame size alone and keeps the position. Frame 1 starts at 3 + 400 = 403,
  // and its first stored row of 80 bytes becomes the last of five, at 4 * 80 = 320.
  decoder->setParam("invert", 1);
  EXPECT_EQ(next().substr(320), content.substr(403, 80));
}

// The next frame is read while the caller still works on this one, which it may change as filters do.
TEST_F(RawDecoder, GivesTheFileAfterTheCallerChangedEachFrameInPlace) {
  const std::string content = patternBytes(600);
  open(content, tiny);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // The frame that was read ahead is number 4 by now, so the seek has to drop it.
    if (i == 4) {
      EXPECT_EQ(decoder->seekToFrame(1, 0), OV_OK);
    }
    ASSERT_EQ(decoder->readFrame(0), OV_OK);
    OvFrame& frame = *decoder->getFramePtr(0);
    // Rounds 0 to 3 give frames 0 to 3; after the seek, rounds 4 and 5 give frames 1 and 2.
    const int number = i < 4 ? i : i - 3;
    EXPECT_EQ(frame.frameNumber, number);
    EXPECT_EQ(frameBytes(frame), content.substr(100 * number, 100));
    // Were the caller's frame and the one read ahead to share memory, the zeros would show up in
    // the next round.
    std::fill_n(frame.plane(0), frame.total_bytes(), 0);
    // Every other frame also gets a new format and size, so the reader can't count on a frame it
    // gave out still having its layout.
    if (i % 2 == 0) {
      ASSERT_EQ(frame.reshape(OV_FCC_BGR4, 4, 4), OV_OK);
    }
  }
  // The last frame above was 2, so 3 to 5 are left, now read without any changes between them.
  for (int number = 3; number < 6; ++number) EXPECT_EQ(next(), content.substr(100 * number, 100));
  EXPECT_EQ(decoder->readFrame(0), OV_ERR_END_OF_STREAM);
}

// The next frame is read while the caller may still change the layout, and change it back. Laying the spare frame
// out anew, at another width, gives the caller time to do so.
TEST_F(RawDecoder, ReadsAheadByTheLayoutOfTheFrameItReads) {
  const int rowBytes = 1920 * 2;
  const std::string content = patternBytes(3 * rowBytes * 1080);
  // The outcome depends on timing, so several rounds give a fault more chances to appear.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    open(content, AnyDict("FOURCC", "UYVY", "width", 1920, "height", 1080));
    next();
    next();
    // The new width starts the file over and makes rows of 3840 - 4 = 3836 bytes, so the spare
    // frame has to be laid out anew.
    decoder->setParam("width", 1918);
    ASSERT_EQ(decoder->readFrame(0), OV_OK);
    decoder->setParam("offset", 1000);
    // The offset stays wrong long enough for a read that looked at the live setting to take its
    // bytes from the wrong place.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    decoder->setParam("offset", 0);
    ASSERT_EQ(decoder->seekToFrame(1, 0), OV_OK);
    const int frameBytes = (rowBytes - 4) * 1080;
    // Compared through EXPECT_TRUE so that a failure does not print megabytes of pixels.
    EXPECT_TRUE(next() == content.substr(frameBytes, frameBytes));
  }
}

// Weaving two fields gives a frame the metadata of the fields; a frame read whole keeps what the caller added.
TEST_F(RawDecoder, KeepsTheCallersMetadataAlikeWhetherAFrameWasReadAheadOrNot) {
  for (const bool fields : {false, true}) {
    SCOPED_TRACE(fields);
    open(patternBytes(300), AnyDict("FOURCC", "UYVY", "width", 10, "height", 5, "framerate", OvFramerate::f50i(),
                                    "fieldOrderFile", fields));
    // Marks the current frame, moves on by the given call and tells whether the mark is on the
    // frame that comes next.
    const auto keptAfter = [&](auto read) {
      decoder->getFramePtr(0)->meta().set("added", 1);
      EXPECT_EQ(read(), OV_OK);
      return decoder->getFramePtr(0)->meta().contains("added");
    };
    ASSERT_EQ(decoder->readFrame(0), OV_OK);
    const bool readAhead = keptAfter([&] { return decoder->readFrame(0); });
    // After frames 0 and 1, going back to 0 can't use a frame read ahead, so it is read there and
    // then.
    const bool readInPlace = keptAfter([&] { return decoder->seekToFrame(0, 0); });
    EXPECT_EQ(readAhead, readInPlace);
    EXPECT_EQ(readInPlace, !fields);
  }
}

TEST_F(RawDecoder, ReportsShortFilesAndWrongCalls) {
  // Both files open without an error status, and the reason is left in errorDesc(). The second
  // holds 17 bytes of the 100 that a frame needs.
  for (const std::string content : {"", "less than a frame"}) {
    open(content, tiny);
    EXPECT_EQ(decoder->errorDesc(), dir / "in.raw" + " holds no whole frame");
    EXPECT_EQ(decoder->seekToFrame(0, 0), OV_ERR_FAILED);
    EXPECT_EQ(decoder->errorDesc(), dir / "in.raw" + " holds no whole frame");
  }
  EXPECT_EQ(decoder->readFrame(0), OV_ERR_END_OF_STREAM);
  // Opening again drops the selection, so the read fails for want of a selected stream.
  ASSERT_EQ(decoder->open(), OV_OK);
  EXPECT_EQ(decoder->readFrame(0), OV_ERR_FAILED);
  EXPECT_STREQ(decoder->errorDesc(), "Invalid stream nr");

  open(patternBytes(100000), tiny);
  // The file shrinks after 1000 frames were counted. Frame 500 starts at byte 50000 and has only
  // 50 bytes left, so the seek is within range and fails when it reads.
  std::filesystem::resize_file(dir / "in.raw", 50050);
  EXPECT_EQ(decoder->seekToFrame(500, 0), OV_ERR_FAILED);
  EXPECT_STREQ(decoder->errorDesc(), "fread() failed");
  EXPECT_EQ(decoder->readFrame(0), OV_ERR_FAILED);

  // A new filename closes the file at once, so the last frame is gone even before open() is
  // called.
  decoder->setParam("filename", dir / "missing.raw");
  EXPECT_EQ(decoder->getFramePtr(0), nullptr);
  EXPECT_EQ(decoder->open(), OV_ERR_FAILED);
  EXPECT_STREQ(decoder->errorDesc(), "Can not open file");
}

// A saved state or a description may hold anything; what cannot be a layout is refused, and keeps the reader closed.
TEST_F(RawDecoder, RefusesAValueThatCannotDescribeItsFrames) {
  // The cases cover text that names no format, values of the wrong type and numbers out of range.
  // The number 0x5A5A5A5A is the text 'ZZZZ' as a code and is refused with the same words.
  const struct {
    const char* name;
    Any value;
    const char* reason;
  } cases[] = {{"FOURCC", "ZZZZ", "Unknown pixel format 'ZZZZ'"},
               {"extendedFOURCC", 0x5A5A5A5A, "Unknown pixel format 'ZZZZ'"},
               {"FOURCC", AnyDict(), "The value of 'FOURCC' is not a number"},
               {"width", "wide", "The value of 'width' is not a number"},
               {"height", AnyVector(), "The value of 'height' is not a number"},
               {"offset", "far", "The value of 'offset' is not a number"},
               {"framerate", "fast", "The value of 'framerate' is not a number"},
               {"frameAspect", "wide", "The value of 'frameAspect' is not a number"},
               {"width", 0, "The value of 'width' is out of range: 0"},
               {"height", -240, "The value of 'height' is out of range: -240"},
               {"width", INT_MAX, "The value of 'width' is out of range: 2147483647"},
               {"offset", -1000LL, "The value of 'offset' is out of range: -1000"},
               {"framerate", 0, "The value of 'framerate' is out of range: 0"},
               {"framerate", -25.0, "The value of 'framerate' is out of range: -25"},
               {"framerate", std::nan(""), "The value of 'framerate' is out of range: nan"},
               {"framerate", OvFramerate(OvRatio(0, 1)), "The value of 'framerate' is out of range: 0"}};
  const std::string file = dir.write("in.raw", patternBytes(300));
  for (const auto& [name, value, reason] : cases) {
    SCOPED_TRACE(name);
    // A new decoder for each case, given a good layout first, so that the one bad value is all
    // that can stop it.
    decoder = createCodec<OvDecodePipe>("rawdec");
    decoder->setParamDict(tiny);
    decoder->setParam("filename", file);
    EXPECT_EQ(decoder->setParam(name, value), OV_ERR_INVALID_VALUE);
    EXPECT_STREQ(decoder->errorDesc(), reason);
    // The refused value did not replace the good one.
    EXPECT_EQ(decoder->getParam("video0/FOURCC"), Any(int(OV_FCC_UYVY)));
    // The refusal is remembered: opening fails with the same reason until that parameter gets a
    // usable value.
    EXPECT_EQ(decoder->open(), OV_ERR_INVALID_VALUE);
    EXPECT_STREQ(decoder->errorDesc(), reason);
    // A value that it can take in its place lets it open.
    const std::string key = name;
    // Both FOURCC names take the format of `tiny`, width and height take its sizes, framerate
    // takes 25, and offset and frameAspect take 0.
    decoder->setParam(name, key.ends_with("FOURCC") ? tiny["FOURCC"]
                            : tiny.isSet(key)       ? tiny[key]
                                                    : Any(key == "framerate" ? 25 : 0));
    EXPECT_EQ(decoder->open(), OV_OK);
    EXPECT_EQ(decoder->nrFrames(0), 3);
  }
}

TEST_F(RawDecoder, WarnsOfAFileThatEndsInPartOfAFrame) {
  // The rest is counted after the offset: 307 bytes less 7 are three whole frames and give no
  // warning, while 250 bytes leave 50 over.
  const struct {
    size_t bytes;
    int64_t offset;
    const char* warning;
  } cases[] = {{250, 0, " ends in part of a frame: its last 50 bytes, short of a frame of 100, are left out"},
               {17, 0, " ends in part of a frame: its last 17 bytes, short of a frame of 100, are left out"},
               {307, 7, nullptr},
               {300, 0, nullptr}};
  for (const auto& [bytes, offset, warning] : cases) {
    SCOPED_TRACE(bytes);
    ov_log()->clear();
    AnyDict params = tiny;
    params.set("offset", offset);
    open(patternBytes(bytes), params);
    // The count is 1 with a warning and 0 without, so the other cases expect an empty list.
    EXPECT_EQ(userMessages(OV_LOG_WARNING),
              std::vector<std::string>(warning != nullptr, dir / "in.raw" + (warning ? warning : "")));
    EXPECT_EQ(decoder->nrFrames(0), int((bytes - offset) / 100));
  }
}

TEST_F(RawDecoder, DescribesItsStreamAndComesBackFromItsState) {
  // BGR6 takes 10 * 4 * 3 * 2 = 240 bytes a frame, and 1204 bytes less the offset of 4 hold five
  // of them.
  open(patternBytes(1204), AnyDict("FOURCC", "BGR6", "width", 10, "height", 4, "offset", 4, "invert", 1, "framerate",
                                   OvFramerate::f50i(), "fieldOrderFile", 1));
  EXPECT_EQ(decoder->getParam("video0/frameAspect"), Any(2.5));
  EXPECT_FALSE(decoder->getParam("video0/unknown").isValid());
  ASSERT_EQ(decoder->setOverride(OV_STREAM_VIDEO, 0, "frameAspect", 1.25), OV_OK);
  // The overridden aspect of 1.25 replaces 10 / 4 = 2.5 and gives pixels of 1.25 * 4 / 10 = 0.5.
  // Five frames at 25 a second last 0.2 seconds.
  const Any stream = AnyDict("FOURCC", OV_FCC_BGR3, "width", 10, "height", 4, "pixelAspect", 0.5, "frameAspect", 1.25,
                             "framerate", OvFramerate::f50i(), "pal", 1, "frames", 5, "duration", 0.2, "vDuration", 0.2,
                             "invert", 1, "codec", "BGR3", "videoCodec", "BGR3", "fieldOrderFile", 1);
  EXPECT_EQ(decoder->getParam("video0"), stream);

  AnyDict state;
  // Stored after the override, so the restored decoder must describe its stream with the aspect of
  // 1.25 as well.
  decoder->store(state);
  const std::string first = next();
  decoder.reset(OvDecFactory::restoreDecoder(dir / "in.raw", state));
  ASSERT_TRUE(decoder);
  // The selection is made again here, since this is a new decoder.
  decoder->select(OV_STREAM_VIDEO, 0);
  EXPECT_EQ(decoder->getParam("video0"), stream);
  EXPECT_EQ(next(), first);
}

}  // namespace
