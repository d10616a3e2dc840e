/*
 * Feeds numbered frames to the framerate converter and works out from each result which sources it
 * was made of. A source has noise seeded by its number, and carries that number in its user data
 * and captions as well, so pixels and attached data can be traced separately. Conversion holds the
 * two rates and the options, and its run() sends consecutive frames through one converter. The
 * later tests cover defaults, pulldown and the checks on the input sequence.
 */
#include "core/captions/cc_data.h"
#include "core/media/user_data.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"

namespace {

using Numbers = std::vector<int>;
using Fields = std::vector<std::pair<int, int>>;  // The sources of the top and the bottom field.

// Its chroma planes have an odd number of rows.
OvFrame picture(int number) { return noiseFrame(OV_FCC_I420, 16, 6, number + 1); }

// Its user data, at both levels, and its caption pair tell its number.
OvFrame sourceFrame(int number, const OvFramerate& rate) {
  OvFrame frame = picture(number);
  frame.frameNumber = number;
  frame.framerate = rate;
  const auto byte = static_cast<unsigned char>(number);
  OvUserData data;
  // The number is passed both as the one data byte and as the flags, and userDataOf() compares the
  // two. It must therefore fit into a byte.
  data.addDataPacket(1, &byte, number, OV_USER_DATA_FRAME);
  data.addDataPacket(1, &byte, number, OV_USER_DATA_GOP);
  frame.setUserData(data);
  OvCcData captions;
  captions.append(OvCcBytePair(OV_CC_608_FIELD_1, number, 0));
  AnyDict subpic;
  captions.store(subpic);
  frame.setSubpic(subpic);
  return frame;
}

// The source that has every row of that field, in every plane; -1 when there is none.
int sourceOfField(const OvFrame& frame, int firstRow) {
  // The range must cover each source number used below, the highest being 101.
  for (int number = 0; number < 110; ++number) {
    const OvFrame source = picture(number);
    bool same = frame.hasShape(source.four_cc(), source.width(), source.height());
    for (int plane = 0; same && plane < source.planes(); ++plane) {
      // Steps through one field: from row 0 the top one, from row 1 the bottom one. A chroma plane
      // of three rows gives rows 0 and 2 to the top field and row 1 to the bottom.
      for (int y = firstRow; y < source.planeRows(plane); y += 2)
        same &= rowOf(frame, y, plane) == rowOf(source, y, plane);
    }
    if (same) return number;
  }
  return -1;
}

Numbers userDataOf(const OvFrame& frame, OvUserDataType level = OV_USER_DATA_FRAME) {
  Numbers numbers;
  for (int i = 0; frame.userData() && i < frame.userData()->nrDataPackets(level); ++i) {
    int size = 0;
    int flags = 0;
    numbers.push_back(*frame.userData()->userDataPacket(&size, &flags, i, level));
    EXPECT_EQ(flags, numbers.back());
  }
  return numbers;
}

Numbers captionsOf(const OvFrame& frame) {
  OvCcData captions;
  // A frame without captions gives an empty list, which is how a repeated frame is recognized.
  if (frame.subpic()) captions.restore(*frame.subpic());
  Numbers numbers;
  for (const OvCcBytePair* pair : captions) numbers.push_back(pair->d1);
  return numbers;
}

struct Conversion {
  OvFramerate in;
  OvFramerate out;
  AnyDict params = {};
  int firstInput = 0;

  CodecPtr<OvVideoFilter> open() const {
    AnyDict all("inFramerate", in, "outFramerate", out);
    // The options are merged last, so they would replace a rate of the same name.
    all.update(params);
    return opened<OvVideoFilter>("frconvert", all);
  }

  std::vector<OvFrame> run(int inputs) const {
    const auto converter = open();
    std::vector<OvFrame> frames;
    // One converter sees all inputs, as it keeps its place between them. Nothing is drained at the
    // end, so an output that waits for a further input does not appear.
    for (int i = 0; i < inputs; ++i) {
      for (const OvFrame& frame : filterFrame(*converter, sourceFrame(firstInput + i, in))) frames.push_back(frame);
    }
    return frames;
  }
};

Fields whole(const Numbers& sources) {
  Fields fields;
  for (int source : sources) fields.emplace_back(source, source);
  return fields;
}

using Rate = OvFramerate;
class FramerateConverter : public EngineTest {};

TEST_F(FramerateConverter, PutsEachSourceIntoTheRightFields) {
  // Without interlacing or pulldown, output n shows source n * in / out, rounded down. From 25 to
  // 29.97 fps output 5 is at 5.005 and shows source 5, and output 6 is at 5.84 and shows it again.
  // Starting at source 100, the first output is 100 * 29.97 / 25 = 119.88, rounded up to 120.
  // Pulldown spreads four sources over ten fields, as 3, 2, 3 and 2.
  const struct {
    Conversion conversion;
    int inputs;
    Fields fields;
    int fieldOrder = OV_PROGRESSIVE;
    int firstOutput = 0;
  } cases[] = {
      {{Rate::f25p(), Rate::f25p(), {}, 7}, 3, whole({7, 8, 9}), OV_PROGRESSIVE, 7},
      {{Rate::f25p(), Rate::f29p()}, 7, whole({0, 0, 1, 2, 3, 4, 5, 5, 6})},
      {{Rate::f25p(), Rate::f29p(), {}, 100}, 2, whole({100, 100, 101}), OV_PROGRESSIVE, 120},
      {{Rate(10.0), Rate::f25p()}, 2, whole({0, 0, 0, 1, 1})},
      {{Rate::f59i(), Rate::f25p()}, 14, whole({0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13}), OV_TOP_FIELD_FIRST},
      {{Rate::f50p(), Rate::f25p(), {}, 1}, 4, whole({2, 4}), OV_PROGRESSIVE, 1},
      {{Rate::f50p(), Rate::f50i(), {{"interlace", 1}}}, 5, {{0, 1}, {2, 3}}, OV_TOP_FIELD_FIRST},
      {{Rate::f50p(), Rate::f50i(), {{"interlace", 2}}}, 4, {{1, 0}, {3, 2}}, OV_BOTTOM_FIELD_FIRST},
      {{Rate::f60p(), Rate::f50i(), {{"interlace", 1}}}, 5, whole({0, 2, 4})},
      {{Rate::f23p(), Rate::f59i(), {{"pulldown", 1}}},
       6,
       {{0, 0}, {0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {4, 5}},
       OV_TOP_FIELD_FIRST},
      {{Rate::f23p(), Rate::f59i()}, 5, whole({0, 0, 1, 2, 3, 4, 4})},
  };
  for (const auto& c : cases) {
    // The distance from the start of the table is the index of the case.
    SCOPED_TRACE(&c - cases);
    Fields fields;
    for (const OvFrame& frame : c.conversion.run(c.inputs)) {
      // The size before the append is the index of this output, so the numbers must run on without
      // a gap.
      EXPECT_EQ(frame.frameNumber, c.firstOutput + std::ssize(fields));
      EXPECT_EQ(frame.framerate, Rate(c.conversion.out.rate(), c.fieldOrder));
      fields.emplace_back(sourceOfField(frame, 0), sourceOfField(frame, 1));
    }
    EXPECT_EQ(fields, c.fields);
  }
}

TEST_F(FramerateConverter, CarriesCaptionsAndUserDataExactlyOnce) {
  // The data of a skipped source moves to the next output: from 60 to 25 fps the outputs show 0, 2
  // and 4, and the second carries 1 and 2. A repeated source gives its data to its first output,
  // and the repeat gets none. GOP data survives in the two cases where no output gathers data from
  // several sources.
  const struct {
    Conversion conversion;
    std::vector<Numbers> carried;
    bool keepsGopData;
  } cases[] = {
      {{Rate::f60p(), Rate::f25p()}, {{0}, {1, 2}, {3, 4}}, false},
      {{Rate(12.5), Rate::f25p()}, {{0}, {}, {1}, {}, {2}, {}, {3}, {}, {4}, {}}, true},
      {{Rate::f50p(), Rate::f50i(), {{"interlace", 2}}}, {{0, 1}, {2, 3}}, false},
      {{Rate::f24p(), Rate::f60i(), {{"pulldown", 1}}}, {{0}, {1}, {2}, {}, {3}, {4}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    std::vector<Numbers> captions;
    for (const OvFrame& frame : c.conversion.run(5)) {
      captions.push_back(captionsOf(frame));
      EXPECT_EQ(userDataOf(frame), captions.back());
      EXPECT_EQ(userDataOf(frame, OV_USER_DATA_GOP), c.keepsGopData ? captions.back() : Numbers());
    }
    EXPECT_EQ(captions, c.carried);
  }
}

TEST_F(FramerateConverter, DefaultsToTwentyFiveAndTakesAnyNumberAsARate) {
  const auto converter = opened<OvVideoFilter>("frconvert");
  OvFrame frame = sourceFrame(0, Rate::f25p());
  // A subpicture that holds no captions is not passed on.
  frame.setSubpic(AnyDict("name", "bitmap"));
  EXPECT_EQ(filterFrame(*converter, frame).at(0).subpic(), nullptr);

  converter->close();
  EXPECT_EQ(converter->setParam("inFramerate", 120), OV_OK);
  EXPECT_EQ(converter->setParam("inFramerate", "30"), OV_ERR_INVALID_PARAM);
  // An integer is accepted and read back as a floating-point rate, whereas text is refused.
  EXPECT_EQ(converter->getParam("inFramerate"), Any(120.0));
  EXPECT_EQ(converter->open(), OV_OK);
  converter->close();
  for (const double rate : {120.5, 0.1}) {
    converter->setParam("outFramerate", rate);
    // Rates of 120.5 and 0.1 are caught when the converter opens.
    EXPECT_ASSERTION(converter->open());
  }
}

TEST_F(FramerateConverter, PulldownLastsUntilClose) {
  const auto converter = Conversion{Rate::f24p(), Rate::f60i(), {{"pulldown", 1}}}.open();
  EXPECT_EQ(converter->getFramePtr(), nullptr);
  EXPECT_EQ(converter->getParam("_safeToApplyAfter"), Any(1));
  // For 60i the output rate is 30, counted in frames and not in fields.
  EXPECT_EQ(converter->getParam("info"),
            Any(AnyDict("name", "frconvert", "inFPS", 24.0, "outFPS", 30.0, "interlaceHalfFps", 0, "pulldown3_2", 1)));
  converter->close();
  converter->open();
  // After close() the converter opens again at the same rates but without pulldown.
  EXPECT_EQ(converter->getParam("_safeToApplyAfter"), Any(0));
}

TEST_F(FramerateConverter, RefusesFramesThatBreakTheSequence) {
  const LogCapture log;
  const auto converter = Conversion{Rate::f25p(), Rate::f29p()}.open();
  // Asking for a frame when none is ready asserts here, while the converter with pulldown returns
  // null.
  EXPECT_ASSERTION(converter->getFramePtr());
  EXPECT_ASSERTION(filterFrame(*converter, sourceFrame(0, Rate::f24p())));
  EXPECT_TRUE(log.contains("invalid framerate in input frame 24p, should be 25p"));
  filterFrame(*converter, sourceFrame(0, Rate::f25p()));
  // After frame 0 the converter expects 1, so 2 leaves a gap.
  EXPECT_ASSERTION(filterFrame(*converter, sourceFrame(2, Rate::f25p())));
  EXPECT_TRUE(log.contains("need frame nr=1, frame_nr=2", OV_LOG_ERROR));

  OvFrame next = sourceFrame(1, Rate::f25p());
  // Frame 1 is still accepted, so the refused frame 2 has not moved the sequence on. Writing it a
  // second time, with its output not yet fetched, asserts.
  converter->writeFrame(&next);
  EXPECT_ASSERTION(converter->writeFrame(&next));
}

}  // namespace
