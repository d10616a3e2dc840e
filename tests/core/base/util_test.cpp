/*
 * Checks a collection of helpers for times, frame counts, aspect ratios, pixel formats, profile
 * numbers, digests, Base64, effect lists, P2 cards and debug dumps. The tests are independent of
 * one another, and most run a table of inputs through one or two functions. Inputs sit at limits:
 * rounding that carries over, values that no longer fit 32 bits, odd sizes and malformed names.
 * Files are made in a temporary directory, and log output is read back through a capture.
 */
#include "core/base/util.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "core/base/format.h"
#include "core/base/fourcc.h"
#include "core/value/any_dict.h"
#include "core/value/framerate.h"
#include "core/value/geometry.h"
#include "core/value/media_time.h"
#include "tests/support/assertions.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::MatchesRegex;

TEST(Util, SplitsAndPrintsTimes) {
  int h, m, s, ms;
  // Hours do not wrap at a day: 26 hours are 93600000 ms, and the remaining 184005 ms are 3 min, 4
  // s and 5 ms.
  OvUtil::msec2hmsmsec(93'784'005, h, m, s, ms);
  EXPECT_EQ(std::tie(h, m, s, ms), std::tuple(26, 3, 4, 5));
  OvUtil::sec2hms(-61, h, m, s);
  EXPECT_EQ(std::tie(h, m, s), std::tuple(0, 0, 0));

  // Frame 93138 at 25 per second is 3725.52 s. Frame 599996 at 10000 is 59.9996 s, which rounds to
  // 60000 ms, so the carry has to reach the minutes. A rate of 0 gives time 0 and no division.
  const struct {
    int frame;
    float fps;
    const char* text;
  } cases[] = {{93138, 25, "1:02:05:520"}, {599'996, 10000, "0:01:00:000"}, {7, 0, "0:00:00:000"}};
  for (auto [frame, fps, text] : cases) {
    char buffer[32];
    OvUtil::printPos(frame, fps, buffer);
    EXPECT_STREQ(buffer, text);
  }
}

TEST(Util, CountsFramesAndSamplesExactly) {
  // A frame at 30000/1001 lasts 900900 ticks of 27 MHz.
  for (const long long frame : {1LL, 107'892LL, 1'000'000'000'000LL}) {
    // The rate 29.97 must be taken as 30000/1001. Used literally, it would put even the first
    // frame at 0.999999 and so return 0. The largest product, about 9.0e17, fits 64 bits but
    // exceeds the 53 bits of precision of a double, so a single tick would be lost there.
    EXPECT_EQ(OvUtil::pts2FrameNr(frame * 900'900, 29.97), frame);
    EXPECT_EQ(OvUtil::pts2FrameNr(frame * 900'900 - 1, 30000.0 / 1001), frame - 1);
  }
  EXPECT_EQ(OvUtil::pts2FrameNr(900'900, 0), 0);
  // One frame lasts 48000 * 1001 / 30000 = 1601.6 samples, cut to 1601. Five million frames give a
  // whole number again, which is beyond 32 bits, so the product must be formed before it is
  // divided.
  EXPECT_EQ(OvUtil::samplesForFrames(1, OvFramerate::f29p(), 48000), 1601);
  EXPECT_EQ(OvUtil::samplesForFrames(5'000'000, OvFramerate::f29p(), 48000), 8'008'000'000);
  EXPECT_EQ(OvUtil::samplesForFrames(1, OvFramerate(0.0), 48000), 0);
  // Partial blocks count in full: 1080 / 16 = 67.5 becomes 68.
  EXPECT_EQ(OvUtil::macroblocks(1920, 1080), 120 * 68);

  double closest = 0;
  // The values 3 and 2 are equally far from 2.5, and the earlier one wins. An empty list returns
  // -1 and leaves the output untouched, so it still holds 3.
  EXPECT_EQ(OvUtil::findClosestDouble(AnyVector(1.0, 3.0, 2.0), 2.5, &closest), 1);
  EXPECT_EQ(OvUtil::findClosestDouble(AnyVector(), 2.5, &closest), -1);
  EXPECT_EQ(closest, 3.0);
}

TEST(Util, PixelAndFrameAspectAreInverse) {
  // With the standard flag, widths of 720 are reckoned as 704 active pixels: 16/9 * 576 / 704 is
  // 16/11. Without it the full width counts, and 16/9 * 576 / 720 is 64/45. A width of 0 gives
  // square pixels.
  const struct {
    int width, height;
    double aspect;
    bool standard;
    int num, den;
  } cases[] = {
      {720, 480, 4.0 / 3, true, 10, 11},   {720, 480, 16.0 / 9, true, 40, 33},  {720, 576, 4.0 / 3, true, 12, 11},
      {720, 576, 16.0 / 9, true, 16, 11},  {720, 576, 16.0 / 9, false, 64, 45}, {480, 272, 16.0 / 9, true, 1, 1},
      {1440, 1080, 16.0 / 9, true, 4, 3},  {1000, 500, 2.0, true, 1, 1},        {0, 1080, 1.0, true, 1, 1},
      {1920, 1080, 16.0 / 9, false, 1, 1},
  };
  for (const auto& c : cases) {
    int num, den;
    EXPECT_EQ(OvUtil::getPixelAspect(&num, &den, c.aspect, c.width, c.height, c.standard), 0);
    EXPECT_EQ(std::tie(num, den), std::tie(c.num, c.den)) << c.width << 'x' << c.height;
    // The comparison is exact, so the way back must return the usual aspect itself and not a
    // quotient near it.
    EXPECT_EQ(OvUtil::getFrameAspect(c.num, c.den, c.width, c.height, c.standard), c.aspect);
  }

  // Nearly square pixels count as square, and a nearly usual aspect as the usual one.
  int num, den;
  // The pixel aspect would be 2.008 * 500 / 1000 = 1.004.
  OvUtil::getPixelAspect(&num, &den, 2.008, 1000, 500, false);
  EXPECT_EQ(std::tie(num, den), std::tuple(1, 1));
  // The computed aspect is 1366 * 1.004 / 768 = 1.786, close enough to 16/9 = 1.778.
  EXPECT_EQ(OvUtil::getFrameAspect(1004, 1000, 1366, 768, false), 16.0 / 9);
}

TEST(Util, KnowsRelatedFormatsAndTheirRotations) {
  EXPECT_TRUE(OvUtil::equalFcc(OV_FCC_YUYV, OV_FCC_YUY2) && OvUtil::equalFcc(OV_FCC_BGR4, OV_FCC_BGRA));
  EXPECT_FALSE(OvUtil::equalFcc(OV_FCC_YUYV, OV_FCC_UYVY));
  EXPECT_TRUE(OvUtil::exchengeableFOURCC(OV_FCC_YUYV, OV_FCC_UYVY));
  EXPECT_FALSE(OvUtil::exchengeableFOURCC(OV_FCC_YUYV, OV_FCC_I420));
  EXPECT_FALSE(OvUtil::exchengeableFOURCC(OV_FCC_GRAY, OV_FCC_GRAY));

  // YUY2 shares its colour between horizontal neighbours, which a quarter turn would make vertical
  // ones, so the format changes to I420 and the odd sizes drop to even. A half turn keeps format
  // and size, and BGR4, which shares no colour, keeps its odd sizes.
  const struct {
    int angle;
    uint32_t from, to;
    int width, height;
  } cases[] = {{0, OV_FCC_YUY2, OV_FCC_YUY2, 1921, 1081},
               {180, OV_FCC_YUY2, OV_FCC_YUY2, 1921, 1081},
               {90, OV_FCC_YUY2, OV_FCC_I420, 1080, 1920},
               {270, OV_FCC_Y216, OV_FCC_W016, 1080, 1920},
               {270, OV_FCC_BGR4, OV_FCC_BGR4, 1081, 1921}};
  for (const auto& expected : cases) {
    uint32_t fourcc;
    int width, height;
    OvUtil::rotateDimensions(expected.angle, expected.from, 1921, 1081, fourcc, width, height);
    EXPECT_EQ(std::tie(fourcc, width, height), std::tie(expected.to, expected.width, expected.height));
  }
}

TEST(Util, ClassifiesProfileNumbersAtTheirBounds) {
  // The classes overlap: 0x10000C8 is an ex profile although it is neither legacy nor current. The
  // neighbours 0x1000000 and 0x1000001 mark the lower bound of the legacy range, and 0x2FFFFFF
  // lies in none.
  const struct {
    int profile;
    bool legacy, current, ex, mpeg2;
  } cases[] = {{0x1000000, false, false, false, false}, {0x1000001, true, false, true, false},
               {0x100001D, true, false, true, true},    {0x10000C8, false, false, true, false},
               {0x2000000, false, true, true, false},   {0x2140004, false, true, true, true},
               {0x2FFFFFF, false, false, false, false}};
  for (auto [profile, legacy, current, ex, mpeg2] : cases) {
    EXPECT_EQ(std::tuple(OvUtil::isProfile1(profile), OvUtil::isProfile2(profile), OvUtil::isExProfile(profile),
                         OvUtil::isMpeg2Profile(profile)),
              std::tuple(legacy, current, ex, mpeg2))
        << std::hex << profile;
  }
}

TEST(Util, NamesThings) {
  EXPECT_STREQ(OvUtil::cqtQualityStr(2, 0), "Lowest");
  EXPECT_STREQ(OvUtil::cqtQualityStr(6, 1), "Best");
  EXPECT_ASSERTION(OvUtil::cqtQualityStr(7, 0));
  EXPECT_ASSERTION(OvUtil::cqtQualityStr(2, 2));

  EXPECT_EQ(OvUtil::channelDesc(2, true), AnyDict("value", 2, "name", "stereo"));
  // With the flag off, the count is spelled out even where a usual name such as stereo exists,
  // with a singular for 1.
  EXPECT_EQ(OvUtil::channelDesc(2, false)["name"], "2 channels");
  EXPECT_EQ(OvUtil::channelDesc(1, false)["name"], "1 channel");

  EXPECT_THAT(OvUtil::libraryVersion(), MatchesRegex("([0-9]+\\.){3}[0-9]+"));
  EXPECT_THAT(OvUtil::buildDate(), MatchesRegex("[0-9]{4}-[01][0-9]-[0-3][0-9]"));
  EXPECT_THAT(OvUtil::cpuDescription().utf8(),
              MatchesRegex("Processors: [1-9][0-9]* Features: TSC, MMX, MMXEXT, CMOV, .*SSEFP, SSE2.*"));

  const Any name = OvUtil::makeMetaName(u"/tmp");
  // The name contains the process id, and its other numbers must make two calls in one process
  // differ.
  EXPECT_THAT(name.asString(""), MatchesRegex(ovFormat("/tmp/ov_metadata_[0-9]+_%u_[0-9]+", OvUtil::processId())));
  EXPECT_NE(name, OvUtil::makeMetaName(u"/tmp"));
}

TEST(Util, DigestsTextAndBlocks) {
  // The values of RFC 1321.
  EXPECT_EQ(OvUtil::md5Digest("", 32), "d41d8cd98f00b204e9800998ecf8427e");
  // Wide text has the digest of the same narrow text, and a length above 32 is cut to the full 32
  // digits.
  EXPECT_EQ(OvUtil::md5Digest(u"abc", 100), "900150983cd24fb0d6963f7d28e17f72");
  // Digits come in pairs, one pair for each digest byte, so a length of 7 gives 6.
  EXPECT_EQ(OvUtil::md5Digest(Any(static_cast<const void*>("abc"), 3), 7), "900150");
  EXPECT_EQ(OvUtil::md5Digest(5, 32), "");
}

TEST(Util, Base64KeepsEveryByteAndBreaksOnlyFullLines) {
  const auto encode = [](const std::string& bytes) {
    return OvUtil::base64Encode(bytes.data(), int(bytes.size())).utf8();
  };
  const auto decode = [](const std::string& text) {
    const Any bytes = OvUtil::base64Decode(text.data(), int(text.size()));
    // The size must be passed along, since the decoded bytes may contain zeros.
    return std::string(bytes.asString(), bytes.size());
  };
  const std::string line(76, 'A');
  // A line of 76 characters holds 57 bytes. 57 bytes therefore end with a line break even though
  // nothing follows, while 56 fill the line only with padding and get none.
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"\0\xFB\xFF\0a\0"s, "APv/AGEA"},
               {std::string(56, 0), line.substr(1) + "="},
               {std::string(57, 0), line + "\r\n"},
               {std::string(58, 0), line + "\r\nAA=="}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(encode(bytes), text);
    EXPECT_EQ(decode(text), bytes);
  }
  // The zero byte and the space inside the first group are skipped, but the zero byte after the
  // complete group ends the text, so foo comes out once.
  EXPECT_EQ(decode("Zm\0 9v\0Zm9v"s), "foo");
}

TEST(Util, SortsEffectsStablyByPosition) {
  const auto effect = [](const char* name, const Any& position, bool front, bool on) {
    return AnyDict("name", name, "_position", position, "_front", front, "_on", on);
  };
  const AnyVector effects(effect("d", 3, false, true), effect("b", 2, false, true), "no effect",
                          effect("off", 1, true, false), effect("c", 2, false, true), effect("a", 9.0, false, true));
  // The vector starts with old entries to show that the call replaces them.
  AnyVector front, back(1, 2);
  OvUtil::getSortedEffects(effects, front, back, false);
  EXPECT_EQ(front, AnyVector(Any(effects[3])));
  // The position 9.0 is no integer, so it counts as 0 and is stored that way, which puts a first.
  // At the equal position 2, b stays before c as in the input, and the entry that is no effect is
  // dropped.
  EXPECT_EQ(back, AnyVector(effect("a", 0, false, true), effects[1], effects[4], effects[0]));
  // With the last argument set, effects that are switched off are left out, and the front list had
  // no other.
  OvUtil::getSortedEffects(effects, front, back, true);
  EXPECT_TRUE(front.empty());
  EXPECT_EQ(back.size(), 4);
}

TEST(Util, FindsAP2ClipFromAnyOfItsFilesInAnyCase) {
  const TempDir card;
  const std::string clip = card.write("CLIP/0001AB.XML", "");
  const std::string video = card.write("video/0001AB.mxf", "");
  const std::string left = card.write("AUDIO/0001AB00.MXF", ""), right = card.write("AUDIO/0001AB01.MXF", "");
  const std::string voice = card.write("Voice/0001AB00.wav", "");
  // File 02 is missing, so the audio list has to end at 01 and this file must not appear in it.
  card.write("AUDIO/0001AB03.MXF", "after a gap");

  const AnyDict expected("baseName", "0001AB", "clip", clip, "video", video, "icon", Any(), "proxy", Any(), "audio",
                         AnyVector(left, right), "voice", AnyVector(Any(voice)));
  AnyDict found;
  // The icon and proxy files do not exist. Their paths still lead to the clip, because the base
  // name is taken from the path, and their entries stay empty.
  for (const std::string& path : {clip, video, right, voice, card / "ICON/0001AB.BMP", card / "PROXY/0001AB.MP4"}) {
    EXPECT_TRUE(OvUtil::getP2FolderStructure(path, found)) << path;
    EXPECT_EQ(found, expected) << path;
  }
  // The width of the given path decides the width of the paths returned.
  EXPECT_TRUE(OvUtil::getP2FolderStructure(Any(left).toWString(), found));
  EXPECT_EQ(found["video"], Any(video).toWString());

  // These names break the pattern: a wrong extension, a letter where a digit belongs, a base name
  // of seven characters and a channel number with a letter. They empty the result.
  for (const char* name : {"CLIP/0001AB.TXT", "CLIP/000AAB.XML", "CLIP/0001AB0.XML", "AUDIO/0001AB0X.MXF"}) {
    EXPECT_FALSE(OvUtil::getP2FolderStructure(card / name, found)) << name;
    EXPECT_TRUE(found.empty());
  }
  // Without its XML file there is no clip, but the base name was valid and is still reported.
  std::filesystem::remove(clip);
  EXPECT_FALSE(OvUtil::getP2FolderStructure(video, found));
  EXPECT_EQ(found, AnyDict("baseName", "0001AB"));
}

TEST(Util, DumpsValuesToTheDebugLog) {
  const AnyDict values("list", AnyVector(1LL << 40, u"wide", Any::pointer(nullptr)), "none", Any(), "rate",
                       OvFramerate::f50i(), "rect", OvRect(), "size", Pair(4, 3), "time", MediaTime(3LL, 2LL));
  const LogCapture log;
  // The names and types are padded to 20 columns, counted with the indent of two per level.
  OvUtil::debugOutAny("all", values, 20, 0, 0);
  // Here the nested dictionary gets a line but is not opened, unlike in the first dump.
  OvUtil::debugOutVector(AnyVector(values, 0.5), 1, 1);
  // A log line holds at most 1023 characters. The name and type take 14 of them, so 1009 of the
  // 2000 remain.
  OvUtil::debugOutAny("long", std::string(2000, 'x'), 0, 0, 0);
  EXPECT_THAT(
      log.lines(OV_LOG_DEBUG),
      ElementsAre("all [Dict]          ",                      //
                  "  list [Vector]     ",                      //
                  "    0. [Int64]      = 1099511627776",       //
                  "    1. [WString]    wide",                  //
                  "    2. [Generic]    = 0x0000000000000000",  //
                  "  none [Invalid]    = n/a",                 //
                  "  rate [Framerate]  = 50i",                 //
                  "  rect [Rect]       = (value)",             //
                  "  size [Pair]       = (4, 3)",              //
                  "  time [MediaTime]  = 1.500000s",           //
                  "  0. [Dict]                     ",          //
                  "  1. [Float]                    = 0.500000", "long [String] " + std::string(1023 - 14, 'x')));
}

}  // namespace
