/*
 * Checks how caption byte pairs are packed, written to buffers and read back, searched, edited,
 * timed, stored and printed. Several tests use the list from mixedPairs, whose first bytes number
 * its pairs, so that ids shows which pairs an edit left and in what order. Comparing the output of
 * written compares two lists without their times, which the buffers do not carry.
 */
#include "core/captions/cc_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/base/status.h"
#include "tests/support/values.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Pair i carries i in its first byte.
OvCcData mixedPairs() {
  // The times run 0, 1, 1, 3, 1 s and pairs 1, 2 and 4 are invalid. The last pair stands out of
  // time order, which tells a full search from one that relies on sorted times.
  OvCcData data;
  data.append({seconds(0), OV_CC_608_FIELD_1, 0, 0x20});
  data.append({seconds(1), OV_CC_608_FIELD_2, 1, 0x21, false});
  data.append({seconds(1), OV_CC_708_START, 2, 0x22, false});
  data.append({seconds(3), OV_CC_708_DATA, 3, 0x23});
  data.append({seconds(1), OV_CC_608_FIELD_1, 4, 0x24, false});
  return data;
}

std::vector<int> ids(const OvCcData& data) {
  std::vector<int> result;
  for (const OvCcBytePair* pair : data) result.push_back(pair->d1);
  return result;
}

Bytes written(const OvCcData& data, int format) {
  Bytes buffer(data.byteSize(format));
  EXPECT_EQ(data.toBuffer(buffer.data(), format), OV_OK);
  return buffer;
}

TEST(CcBytePair, OnlyFillersBecomeNullPairs) {
  OvCcBytePair filler(OV_CC_608_FIELD_2, 1, 2, false);
  // The low two bits hold the type and bit 2 the valid flag, below five set bits: 0xF8 + 1 is an
  // invalid field 2 pair, 0xFD a valid one.
  EXPECT_EQ(filler.flags, 0xF9);
  filler.invalidToNull();
  EXPECT_EQ(filler, OvCcBytePair(OV_CC_608_FIELD_2, 0x80, 0x80));

  OvCcBytePair padding(OV_CC_708_DATA, 1, 2, false);
  padding.invalidToNull();
  EXPECT_EQ(padding, OvCcBytePair(OV_CC_708_DATA, 1, 2, false));
  padding.setType(OV_CC_608_FIELD_2);
  padding.setValid(true);
  EXPECT_EQ(padding.flags, 0xFD);
}

TEST(CcData, BuffersHaveTheStandardLayoutsAndReadBack) {
  OvCcData data;
  data.append(OvCcBytePair(OV_CC_608_FIELD_1, 0x94, 0x2C));
  data.appendFillers(1, OV_CC_608_FIELD_2, true, {});
  data.appendFillers(1, OV_CC_708_DATA, false, {});
  data.setProcessCCDataFlag(false);
  const struct {
    int format;
    int detected;
    Bytes before;
    Bytes after;
  } cases[] = {{OV_CC_FORMAT_GENERIC, OV_CC_FORMAT_UNKNOWN, {}, {}},
               {OV_CC_FORMAT_A53, OV_CC_FORMAT_A53, {'G', 'A', '9', '4', 3}, {0xFF}},
               {OV_CC_FORMAT_A72, OV_CC_FORMAT_A72, {0xB5, 0, 0x31, 'G', 'A', '9', '4', 3}, {0xFF}}};
  for (const auto& [format, detected, before, after] : cases) {
    Bytes expected = before;
    // The header byte is 0x80 plus the pair count, here 3, and 0x40 more when the process flag is
    // set. The generic layout takes 2 + 3 * 3 = 11 bytes, and the other two add a prefix and one
    // end byte.
    for (int byte : {0x83, 0xFF, 0xFC, 0x94, 0x2C, 0xFD, 0x80, 0x80, 0xFA, 0, 0}) expected.push_back(byte);
    for (int byte : after) expected.push_back(byte);
    EXPECT_EQ(written(data, format), expected);
    EXPECT_EQ(OvCcData::detectBufferFmt(expected.size(), expected.data()), detected);

    // The list starts out filled, so equal output also proves that reading replaces the old pairs.
    OvCcData read = mixedPairs();
    const MediaTime time = seconds(7);
    ASSERT_EQ(read.fromBuffer(format, expected.size(), expected.data(), &time), OV_OK);
    EXPECT_EQ(written(read, format), expected);
    EXPECT_EQ(read.minTime(), time);
  }
  EXPECT_EQ(written(OvCcData(), 4), (Bytes{0xC0, 0xFF}));
}

TEST(CcData, OtherPayloadsWithTheSameSignatureAreNotCaptions) {
  const Bytes barData = {0xB5, 0, 0x31, 'G', 'A', '9', '4', 6, 0xCF, 0xFF, 0xFF};
  EXPECT_EQ(OvCcData::detectBufferFmt(11, barData.data()), OV_CC_FORMAT_UNKNOWN);
  EXPECT_EQ(OvCcData::detectBufferFmt(8, barData.data() + 3), OV_CC_FORMAT_UNKNOWN);
}

TEST(CcData, RefusesBuffersOfImpossibleSizes) {
  OvCcData data;
  data.appendFillers(31, OV_CC_708_DATA, false, {});
  Bytes full = written(data, OV_CC_FORMAT_GENERIC);
  // A buffer takes 31 pairs at most, which is 2 + 31 * 3 = 95 bytes.
  EXPECT_EQ(data.fromBuffer(OV_CC_FORMAT_GENERIC, 95, full.data()), OV_OK);
  data.append(OvCcBytePair());
  Bytes untouched(200);
  EXPECT_EQ(data.toBuffer(untouched.data(), OV_CC_FORMAT_A53), OV_ERR_STATE);
  EXPECT_EQ(untouched, Bytes(200));
  EXPECT_EQ(data.fromBuffer(1, 95, full.data()), OV_ERR_STATE);
  EXPECT_EQ(data.count(), 32);

  // 96 and 94 bytes are not a two-byte header plus whole triples, and the last two lengths are
  // shorter than their headers. These failures empty the list, while the refused format above left
  // its 32 pairs alone.
  for (const auto& [format, length] : {std::pair(OV_CC_FORMAT_GENERIC, 96),
                                       {OV_CC_FORMAT_GENERIC, 94},
                                       {OV_CC_FORMAT_GENERIC, 1},
                                       {OV_CC_FORMAT_A72, 3}}) {
    data = mixedPairs();
    Bytes buffer = full;
    buffer.resize(length);
    EXPECT_EQ(data.fromBuffer(format, length, buffer.data()), OV_ERR_STATE) << length;
    EXPECT_TRUE(data.empty());
  }
}

TEST(CcData, FindAppliesEveryCondition) {
  const OvCcData data = mixedPairs();
  const MediaTime one = seconds(1);
  const bool invalid = false;
  const int zero = 0, two = 2, three = 3, beyond = 9;
  EXPECT_EQ(data.find(&OV_CC_MASK_708), AnyVector(2, 3));
  EXPECT_EQ(data.find(nullptr, &three, &beyond), AnyVector(3, 4));
  // The upper bound is exclusive and may lie past the end. Bounds in reverse, 3 and 2, give pair 2
  // alone, as 2 up to 3 would.
  EXPECT_EQ(data.find(nullptr, &three, &two), AnyVector(Any(2)));
  EXPECT_EQ(data.find(nullptr, nullptr, nullptr, &one, &one), AnyVector(1, 2, 4));
  // With the sorted flag set the search ends at pair 3, at 3 s, and so misses pair 4 at 1 s.
  EXPECT_EQ(data.find(nullptr, nullptr, nullptr, &one, &one, nullptr, true), AnyVector(1, 2));
  EXPECT_EQ(data.find(&OV_CC_MASK_608, nullptr, nullptr, nullptr, nullptr, &invalid), AnyVector(1, 4));
  EXPECT_EQ(data.find(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &two), AnyVector(0, 1));
  EXPECT_TRUE(data.find(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &zero).empty());
}

TEST(CcData, EditsTouchOnlyThePairsNamed) {
  const OvCcData original = mixedPairs();
  OvCcData data = original;
  data.removeFillers(seconds(1));
  EXPECT_EQ(ids(data), (std::vector{0, 2, 3, 4}));
  // Indexes refer to the list before the call, now 0, 2, 3, 4, so 3 and 0 name pairs 4 and 0. The
  // repeated 0 removes nothing more, and 7 is ignored.
  data.remove(AnyVector(3, 0, 7, 0));
  EXPECT_EQ(ids(data), (std::vector{2, 3}));
  const AnyVector picks(4, 1);
  data.extend(original, &picks);
  data.extend(data);
  EXPECT_EQ(ids(data), (std::vector{2, 3, 4, 1, 2, 3, 4, 1}));

  TPtrList<OvCcBytePair> selected{data[0]};
  original.select(picks, selected);
  EXPECT_EQ(selected.size(), 2);
  EXPECT_EQ(selected[0], original[4]);
}

TEST(CcData, Times) {
  EXPECT_EQ(OvCcData().minTime(), MediaTime(-1, OV_TIMESCALE));
  OvCcData data = mixedPairs();
  data.shiftTimes(seconds(10));
  EXPECT_FALSE(data.isSorted());
  EXPECT_EQ(data.maxTime(), seconds(13));
  EXPECT_EQ(data.maxTime(true), seconds(11));
  // The shifted times are 10, 11, 11, 13, 11 s. Moving the pairs from index 3 on to 20 s restores
  // the order, and the bound 99 may exceed the list.
  data.setTime(seconds(20), 3, 99);
  EXPECT_TRUE(data.isSorted());
  data.setTime(seconds(5), 4, 1);
  EXPECT_EQ(data[0]->time, seconds(5));
  EXPECT_EQ(data[1]->time, seconds(5));
  EXPECT_EQ(data[2]->time, seconds(11));
}

TEST(CcData, StoredFormKeepsEveryBitAndADamagedOneGivesNothing) {
  OvCcData data = mixedPairs();
  data[1]->flags = 0x05;
  data.setProcessCCDataFlag(false);
  AnyDict state;
  data.store(state);
  // Flags, first and second byte are packed into one number, and flags without their upper five
  // bits are kept as they are.
  EXPECT_EQ(state["data"].asVector()[1], Any(AnyDict("d", 0x050121, "t", seconds(1))));

  OvCcData restored;
  ASSERT_EQ(restored.restore(state), OV_OK);
  EXPECT_EQ(written(restored, OV_CC_FORMAT_GENERIC), written(data, OV_CC_FORMAT_GENERIC));
  EXPECT_EQ(restored[3]->time, seconds(3));

  // One entry that is no dictionary fails the whole restore, and the pairs held before are dropped
  // too.
  state["data"].asVector().append(5);
  EXPECT_EQ(restored.restore(state), OV_ERR_FAILED);
  EXPECT_TRUE(restored.empty());
  EXPECT_EQ(restored.restore(AnyDict("name", "subtitle", "process", 1, "data", AnyVector())), OV_ERR_FAILED);
}

TEST(CcData, DumpGroupsByTimeAndCountsTrailingFillers) {
  EXPECT_EQ(OvCcData().dbgDump().utf8(), "process=1 cnt=0 ");
  // The bytes are printed in hex without padding, so 3 and 0x23 read 323. Pair 4 is an invalid 608
  // pair at the end, so it goes into the filler count instead of a group at 1 s.
  EXPECT_EQ(mixedPairs().dbgDump(&OvFramerate::f25p()).utf8(),
            "process=1 cnt=5 00:00:00:00 608-1 020  cnt=1 00:00:01:00 608-2 NG 708-s NG  cnt=2 00:00:03:00 708-d 323 "
            "1 fillers");
}

}  // namespace
