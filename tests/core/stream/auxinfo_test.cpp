/*
 * Checks the text that the debug observer logs for a record, and the lookup from identifiers to
 * names. One helper runs a single observer callback under a log capture and returns what was
 * logged at info level as one string, so a test compares a whole printout at once. A template
 * overload passes a record by address with its own size; the tests about short or absent records
 * call the other overload and choose the size themselves.
 */
#include "core/stream/auxinfo.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "core/stream/auxinfo_observer.h"
#include "tests/support/log_capture.h"

namespace {

// The lines of the debug observer, joined with ';'.
std::string printed(uint32_t id, const void* info, uint32_t size) {
  // Must exist before the callback runs, so that the observer's lines land in it.
  LogCapture log;
  OvAuxInfoDbg().auxCb(0, id, const_cast<void*>(info), size);
  std::string text;
  for (const std::string& line : log.lines(OV_LOG_INFO)) text += (text.empty() ? "" : ";") + line;
  return text;
}

template <class Record>
std::string printed(uint32_t id, const Record& record) {
  return printed(id, &record, sizeof record);
}

TEST(Auxinfo, OnlyTheCommonIdentifiersHaveNames) {
  const struct {
    uint32_t id;
    const char* name;
  } cases[] = {{0xf0001, "VIDEO_AU_CODE"},
               {0xf000001, "STATISTIC_INFO"},
               {0xf00001, "?"},
               {435, "ID_SEQ_START_CODE"},
               {0x1f000000, "?"},
               {0x1f000100, "DD_STREAM_INFO"},
               {0xfff00000, "AUDIO_SYNC_CODE"},
               {153, "?"}};
  for (auto [id, name] : cases) EXPECT_STREQ(auxinfo_id_name(id), name);
}

TEST(AuxInfoDbg, PrintsFieldsInTheirForms) {
  // The record holds DTS before PTS, the printout has them the other way round. 5000000000 needs
  // more than 32 bits, and flags 3 sets two bits, which gives two names.
  EXPECT_EQ(printed(VIDEO_AU_CODE, OvAuxVideoUnit{9, 2, 3, 4, 5, 6, -1, 5000000000}),
            "VIDEO_AU_CODE ;length 9;type P;flags (3)SEQHDR GOPHDR ;svcd_offset 4;pict_hdr_offset 5;"
            "first_frame_offset 6;PTS 5000000000;DTS -1;VIDEO_AU_CODE END");
  EXPECT_EQ(printed(AUDIO_AU_INFO, OvAuxAudioUnitInfo{1, 2, 3}),
            "AUDIO_AU_INFO;filePos 1;PTS 3;num_in_sector 2;AUDIO_AU_INFO END");
  EXPECT_EQ(printed(VIDEO_STREAM_INFO, OvAuxVideoStreamInfo{{'a', 'v', 'c', '1'}, 1, 2, 3, 4, {}, 5}),
            "VIDEO_STREAM_INFO;ID [97, 118, 99, 49] (a, v, c, 1);length 1;program_stream_flag 2;stream_id 3;pid 4;"
            "seqhdr_length 5;VIDEO_STREAM_INFO END");
  EXPECT_THAT(printed(WMA_STREAM_INFO, OvAuxWmaStreamInfo{1, 2, 3, 4, 5, 6, 7, 8, 9, 1.5f}),
              testing::EndsWith(";block_align 9;duration 1.500000;WMA_STREAM_INFO END"));
  // The 0 selects the template with an int as the record, so the observer gets the address of a
  // zero int and not a null pointer.
  EXPECT_EQ(printed(STREAM_END_CODE, 0), "[STREAM_END_CODE]");
  EXPECT_EQ(printed(0xabc, 0), "UNKNOWN AU id=2748");
}

TEST(AuxInfoDbg, VideoFormatIsPrintedOnlyForAVideoCodec) {
  OvAuxVideoFormat format{};
  EXPECT_EQ(printed(STREAM_FORMAT_INFO, OvAuxStreamFormat{7, 131, &format}),
            "STREAM_FORMAT_INFO;major type MP4;media type MPEG 1 audio;STREAM_FORMAT_INFO_END");
  // A video codec without a format is accepted too: the null pointer must not be followed.
  EXPECT_EQ(printed(STREAM_FORMAT_INFO, OvAuxStreamFormat{11, 10, nullptr}),
            "STREAM_FORMAT_INFO;major type unknown;media type H.264 video;STREAM_FORMAT_INFO_END");
  const OvAuxStreamFormat video{0, 10, &format};
  EXPECT_THAT(printed(STREAM_FORMAT_INFO, video), testing::HasSubstr(";flags 0 (N/A);"));
  // Flags are printed in hexadecimal without a prefix, so 0x11 appears as 11, with a name for each
  // of its two bits.
  format.flags = 0x11;
  format.naluLength = 4;
  EXPECT_THAT(printed(STREAM_FORMAT_INFO, video),
              testing::HasSubstr(";flags 11 (INTERLACED|TFF);stated time_per_frame 0;nalu_len 4;"));
}

TEST(AuxInfoDbg, ReadsNoFurtherThanTheRecordGoes) {
  const OvAuxSampleInfo sample{1, 2, 3, 1, 0, 4, 1, 5};
  const std::string head = "SAMPLE_INFO;bTimestampValid 0;cbSize 3;bSampleStart 1;cbAbsoluteOffset 4;bSysClockValid 1;";
  EXPECT_EQ(printed(SAMPLE_INFO, &sample, 48), head + "bSysClock 5;SAMPLE_INFO END");
  // 33 bytes still reach bSysClockValid but not the clock value after it. One byte less and no
  // field is printed, just the opening and closing lines.
  EXPECT_EQ(printed(SAMPLE_INFO, &sample, 33), head + "SAMPLE_INFO END");
  EXPECT_EQ(printed(SAMPLE_INFO, &sample, 32), "SAMPLE_INFO;SAMPLE_INFO END");
  EXPECT_EQ(printed(CPB_FULLNESS, &sample, 19), "CPB FULLNESS;CPB FULLNESS END");
  EXPECT_EQ(printed(CPB_FULLNESS, nullptr, 20), "CPB FULLNESS;CPB FULLNESS END");
}

}  // namespace
