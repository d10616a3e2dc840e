/*
 * Feeds caption pairs into a processor and checks what it hands out for each video frame. A call
 * to start sets which kinds pass, the frame rate and the filler options, append queues pairs, and
 * get fills the slots of one frame with queued pairs that are due or with fillers. Each call to
 * get also moves the cadence on, so the order of calls matters.
 */
#include "core/captions/cc_processor.h"

#include <gtest/gtest.h>

#include "tests/support/assertions.h"
#include "tests/support/values.h"

namespace {

MediaTime ticks(int count) { return {count, OV_TIMESCALE}; }

/// The first `count` slots of the next frame as "flags data@time".
std::string nextFrame(OvCcProcessor& processor, int time, int count) {
  OvCcData out;
  processor.get(out, ticks(time));
  std::string text;
  for (int i = 0; i < count; ++i) {
    // The flags read f8 plus 4 for a valid pair plus the type, so fc is valid field 1 data and fa
    // a 708 filler. The count must not exceed the slots of a frame.
    text += ovFormat("%02x %02x%02x@%lld,", out[i]->flags, out[i]->d1, out[i]->d2, out[i]->time.ticks());
  }
  return text;
}

TEST(CcProcessor, GivesEachRateItsCadence) {
  const struct {
    OvFramerate rate;
    size_t slots;
    // The 608 types that open each frame, before 708 data fills the other slots. At 24 fps four
    // frames carry 10 of them, five for each field, which keeps 60 a second as at 30 and 60 fps.
    std::vector<std::string> cycle;
  } cases[] = {{OvFramerate::f29p(), 20, {"01"}},
               {OvFramerate::f30p(), 20, {"01"}},
               {OvFramerate::f59i(), 20, {"01"}},
               {OvFramerate(30.0, OV_BOTTOM_FIELD_FIRST), 20, {"10"}},
               {OvFramerate::f59p(), 10, {"0", "1"}},
               {OvFramerate::f60p(), 10, {"0", "1"}},
               {OvFramerate::f23p(), 25, {"01", "010", "10", "101"}},
               {OvFramerate::f24p(), 25, {"01", "010", "10", "101"}}};
  OvCcProcessor processor;
  OvCcData out;
  for (const auto& [rate, slots, cycle] : cases) {
    processor.start(true, true, rate);
    for (size_t frame = 0; frame < 5; ++frame) {
      processor.get(out, MediaTime());
      std::string types;
      for (const OvCcBytePair* pair : out) types += char('0' + pair->type());
      std::string expected = cycle[frame % cycle.size()];
      expected.resize(slots, '2');
      EXPECT_EQ(types, expected) << rate.desc(false, false).utf8() << " frame " << frame;
    }
  }
  for (const OvFramerate& rate : {OvFramerate::f25p(), OvFramerate::f50p(), OvFramerate::f50i()}) {
    processor.start(true, true, rate);
    // The call to start accepts these rates, and only get asserts.
    EXPECT_ASSERTION(processor.get(out, MediaTime()));
  }
}

TEST(CcProcessor, HandsOutDuePairsInOrderAndFillsTheRest) {
  OvCcData arriving;
  arriving.append({ticks(1), OV_CC_608_FIELD_1, 0x11, 0x11});
  arriving.append({ticks(2), OV_CC_708_START, 0x22, 0x22});
  arriving.append({ticks(3), OV_CC_608_FIELD_1, 0x33, 0x33});
  arriving.append({ticks(4), OV_CC_708_DATA, 0x44, 0x44});
  arriving.append({ticks(9), OV_CC_608_FIELD_1, 0x99, 0x99});
  arriving.append({ticks(5), OV_CC_608_FIELD_2, 0x55, 0x55});
  OvCcProcessor processor;
  processor.start(true, true, OvFramerate::f29p());
  processor.append(arriving);
  // Field 1 has one slot a frame, so the pair of tick 3 waits while the 708 pair of tick 4 goes
  // ahead. The field 2 pair of tick 5 is held up behind the one of tick 9. Fillers take the time
  // of the pair before them in the frame, or 0 without one.
  EXPECT_EQ(nextFrame(processor, 5, 5), "fc 1111@1,f9 0000@1,ff 2222@2,fe 4444@4,fa 0000@4,");
  EXPECT_EQ(nextFrame(processor, 6, 3), "fc 3333@3,f9 0000@3,fa 0000@3,");
  EXPECT_EQ(nextFrame(processor, 8, 2), "f8 0000@0,f9 0000@0,");
  EXPECT_EQ(nextFrame(processor, 9, 2), "fc 9999@9,fd 5555@5,");
  EXPECT_TRUE(processor.empty());

  processor.start(false, true, OvFramerate::f29p());
  processor.append(arriving);
  EXPECT_EQ(nextFrame(processor, 9, 3), "f8 0000@0,f9 0000@0,ff 2222@2,");
  // The four 608 pairs stay in the queue when 608 is switched off.
  EXPECT_EQ(processor.count(), 4);
  processor.start(true, false, OvFramerate::f29p());
  processor.append(arriving);
  EXPECT_EQ(nextFrame(processor, 9, 3), "fc 1111@1,fd 5555@5,fa 0000@5,");
}

TEST(CcProcessor, SendsTheFillersOfAFieldAsNullPairsOnRequest) {
  OvCcProcessor processor;
  processor.start(true, true, OvFramerate::f29p(), OV_CC_VALID_FILLERS_FIELD_1);
  for (int field : {OV_CC_608_FIELD_1, OV_CC_608_FIELD_2}) processor.append(OvCcBytePair(field, 0x12, 0x34, false));
  EXPECT_EQ(nextFrame(processor, 0, 2), "fc 8080@0,f9 1234@0,");
  // The queue is empty now, so the option also covers fillers that the processor makes itself.
  EXPECT_EQ(nextFrame(processor, 0, 2), "fc 8080@0,f9 0000@0,");
  processor.start(true, true, OvFramerate::f29p(), OV_CC_VALID_FILLERS_FIELD_2);
  EXPECT_EQ(nextFrame(processor, 0, 3), "f8 0000@0,fd 8080@0,fa 0000@0,");
}

}  // namespace
