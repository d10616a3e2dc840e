/*
 * Checks the navigation fields that the file stream patches into DVD sectors. A unit is written as
 * sectors of 'x' and then described by a record with its sector, duration and video flag. Many
 * fields point to later units, so the file is read back after the stream has been destroyed, when
 * they have been filled in. The expected values come from fixed cases or from a slow walk over the
 * same units. DVD_NAV_START has to come before the units, and cells and splits limit how far a
 * pointer may reach.
 */
#include <gmock/gmock.h>

#include <random>

#include "core/base/detail/byte_order.h"
#include "core/base/status.h"
#include "core/stream/file_buf_stream.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/streams.h"

namespace {

using testing::ElementsAre;

constexpr size_t kSector = 2048;
constexpr uint32_t kHalfSecond = 45000;
constexpr uint32_t kVideo = 0x80000000;
constexpr uint32_t kSkip = 0x40000000;
// All 30 low bits set means that there is no target. The two flags above them may still be set, so
// a missing video target reads 0xbfffffff.
constexpr uint32_t kNone = 0x3fffffff;
constexpr int kSearchOffset = 0x4f1;
constexpr int kSearchFields = 42;

// Fields of the search information, counted from its start.
constexpr int kNextVideo = 0, kForward10s = 4, kForward1s = 18, kForwardHalf = 19, kNext = 20;
constexpr int kPrevious = 21, kBackwardHalf = 22, kBackward10s = 37, kPreviousVideo = 41;

std::vector<uint32_t> fields(const std::string& file, uint32_t sector, int offset, int count) {
  std::vector<uint32_t> values;
  // Fields are big-endian. at() throws if a field begins beyond the end of the file.
  for (int i = 0; i < count; ++i) values.push_back(loadBE<uint32_t>(&file.at(sector * kSector + offset + 4 * i)));
  return values;
}

std::vector<uint32_t> searchFields(const std::string& file, uint32_t sector) {
  return fields(file, sector, kSearchOffset, kSearchFields);
}

class DvdNavigation : public testing::Test {
 protected:
  DvdNavigation() {
    _stream.init({{"outfilename", _dir / "movie.vob"}, {"size", 65536}});
    _input = _stream.input();
  }

  OvAuxNavPack addUnit(uint32_t sectors, uint32_t duration = kHalfSecond, bool video = true) {
    // The byte count is asked before the unit's bytes are written, so it gives the sector where
    // the unit begins. It starts again at 0 after a split, which makes sectors relative to the
    // current file.
    const OvAuxNavPack pack{uint32_t(askInfo(_input, BYTECOUNT_INFO) / kSector), duration, video};
    putBytes(_input, std::string(sectors * kSector, 'x'));
    sendInfo(_input, DVD_NAV_PACK, pack);
    return pack;
  }

  std::string finish(const char* name = "movie.vob") {
    _stream.destroy(0);
    return readFile(_dir / name);
  }

  TempDir _dir;
  OvFileBufStream _stream;
  bufstream* _input;
};

TEST_F(DvdNavigation, NothingIsPatchedBeforeTheStartOrWhenForbidden) {
  addUnit(1);
  // Before the start no list is added, so the same number comes back twice.
  EXPECT_EQ(sendCommand(_input, DVD_ASYNC_NEW), 0);
  EXPECT_EQ(sendCommand(_input, DVD_ASYNC_NEW), 0);
  EXPECT_EQ(finish(), std::string(kSector, 'x'));

  // Without arguments init() uses the earlier parameters again and opens the same file.
  _stream.init();
  _input = _stream.input();
  sendCommand(_input, DVD_NAV_NO_PATCH);
  sendCommand(_input, DVD_NAV_START);
  addUnit(1);
  EXPECT_EQ(finish(), std::string(kSector, 'x'));
}

TEST_F(DvdNavigation, LoneMenuUnitChangesOnlyItsFieldsEvenAfterAnAbort) {
  sendCommand(_input, DVD_NAV_START);
  sendCommand(_input, DVD_MENU_HLI);
  // One tick less than half a second: with the full 45000 the unit would satisfy the half-second
  // step itself and the field would hold distance 0 instead of no target.
  addUnit(2, kHalfSecond - 1);
  sendInfo(_input, DVD_VOB_END_PTM, uint32_t(0x41424344));
  // The argument 1 is the abort, which leaves out ordinary patches but not the navigation fields.
  _stream.destroy(1);

  std::string expected(2 * kSector, 'x');
  expected.replace(0x93, 8, "ABCDABCD").replace(0x437, 4, "ABCD");
  for (int i = 0; i < kSearchFields; ++i) expected.replace(kSearchOffset + 4 * i, 4, "\x3f\xff\xff\xff");
  // The first and last search fields, for the next and previous video, keep the video bit even
  // without a target. 0x595 is 0x4f1 + 4 * 41.
  expected[0x4f1] = expected[0x595] = '\xbf';
  EXPECT_EQ(finish(), expected);
}

TEST_F(DvdNavigation, HalfSecondUnitsPointAtTheirNeighbours) {
  sendCommand(_input, DVD_NAV_START);
  for (int i = 0; i < 45; ++i) addUnit(3);
  const std::string file = finish();
  const std::vector<uint32_t> search = searchFields(file, 22 * 3);
  // The unit's own duration counts forward, so half a second is already reached in the unit
  // itself, at distance 0. One second is reached in the next unit, 3 sectors on.
  EXPECT_EQ(search[kForwardHalf], kVideo);
  for (int field : {kNextVideo, kForward1s, kNext, kPrevious, kBackwardHalf, kPreviousVideo}) {
    EXPECT_EQ(search[field], kVideo | 3) << field;
  }
  // Ten seconds are 20 halves. Forward the unit itself is the first of them, which leaves 19 units
  // to go; backward the count starts at the previous unit, hence 20.
  EXPECT_EQ(search[kForward10s], kVideo | kSkip | 19 * 3);
  EXPECT_EQ(search[kBackward10s], kVideo | kSkip | 20 * 3);
  // These fields are for 240, 120 and 60 halves forward, and 22 units follow, so none has a
  // target. The skip bit is set just for 60, the first step that fails, because there is video
  // beyond the target of the step before it.
  EXPECT_THAT(fields(file, 22 * 3, 0x4f5, 3), ElementsAre(kNone, kNone, kSkip | kNone));
  EXPECT_THAT(fields(file, 22 * 3, 0x589, 3), ElementsAre(kSkip | kNone, kNone, kNone));
  EXPECT_EQ(file.substr(0x93, 8), "xxxxxxxx");
}

// The search fields of pack i in the cell [first, last], found by walking from unit to unit.
std::vector<uint32_t> walkedFields(const std::vector<OvAuxNavPack>& packs, int i, int first, int last) {
  const auto inCell = [&](int u) { return u >= first && u <= last; };
  const auto pointer = [&](int u) {
    return inCell(u) ? (packs[u].flags ? kVideo : 0) | std::abs(int(packs[u].sector - packs[i].sector)) : kNone;
  };
  // Returns the nearest unit with video in the given direction, or an index just outside the cell
  // if there is none.
  const auto videoAfter = [&](int from, int step) {
    while (from += step, inCell(from) && !packs[from].flags) continue;
    return from;
  };

  std::vector<uint32_t> values(kSearchFields);
  values[kNext] = pointer(i + 1);
  values[kPrevious] = pointer(i - 1);
  // The next video is given just when it is the adjacent unit; the previous one is looked for back
  // to the start of the cell.
  values[kNextVideo] = kVideo | (videoAfter(i, 1) == i + 1 ? pointer(i + 1) : kNone);
  values[kPreviousVideo] = kVideo | pointer(videoAfter(i, -1));
  for (int step : {1, -1}) {
    int field = step > 0 ? kForwardHalf : kBackwardHalf;
    int previous = 0;
    for (int halves : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 60, 120, 240}) {
      int u = step > 0 ? i : i - 1;
      // The target is the unit in which the summed durations reach the step. From a unit of 36000
      // ticks followed by one of 45000, half a second ends in the second, since 36000 < 45000 <=
      // 81000. The sum has 64 bits so that a duration of UINT32_MAX cannot wrap it.
      for (uint64_t sum = 0; inCell(u) && (sum += packs[u].duration) < halves * kHalfSecond;) u += step;
      // A target skips if a unit with video lies before it on the way. Without a target the
      // question is whether video follows the unit that the previous step found, where 0 stands
      // for none.
      const bool skips =
          inCell(u) ? (u - videoAfter(i, step)) * step > 0 : previous && inCell(videoAfter(previous, step));
      values[field] = pointer(u) | (halves > 15 && skips ? kSkip : 0);
      previous = inCell(u) ? u : 0;
      // Forward goes down from field 19 to 1, backward goes up from 22 to 40.
      field -= step;
    }
  }
  return values;
}

TEST_F(DvdNavigation, SearchStopsAtCellsAndAtTheSplit) {
  constexpr int kSplit = 250;
  const std::vector<int> bounds = {0, 100, 101, 210, kSplit, 330, 400};
  // 0 makes units that add nothing to a sum, and 700000 exceeds 15 halves (675000), so one unit
  // can satisfy all the short steps at once.
  constexpr uint32_t kDurations[] = {0, 36000, 45000, 45000, 54000, 90000, 180000, 700000};
  std::mt19937 random(5);
  std::vector<OvAuxNavPack> packs;
  sendCommand(_input, DVD_NAV_START);
  for (int i = 0; i < bounds.back(); ++i) {
    if (i == kSplit) {
      // The end time belongs to the file being finished and has to be sent before the split: the
      // first file shows 111, the second 222.
      sendInfo(_input, DVD_VOB_END_PTM, uint32_t(111));
      // The split ends the cell by itself, so no DVD_CELL_START is sent for this unit.
      sendCommand(_input, SPLIT_OUTPUT);
    } else if (std::ranges::count(bounds, i) > 0) {
      sendCommand(_input, DVD_CELL_START);
    }
    const uint32_t duration = i == 350 ? UINT32_MAX : kDurations[random() % 8];
    const bool video = random() % 4 == 0;
    packs.push_back(addUnit(1 + random() % 3, duration, video));
  }
  sendInfo(_input, DVD_VOB_END_PTM, uint32_t(222));

  // The first finish() destroys the stream, which completes both files; the second then just reads
  // the other file.
  const std::string files[] = {finish(), finish("movie001.vob")};
  for (size_t cell = 1; cell < bounds.size(); ++cell) {
    for (int i = bounds[cell - 1]; i < bounds[cell]; ++i) {
      const std::string& file = files[i >= kSplit];
      ASSERT_EQ(searchFields(file, packs[i].sector), walkedFields(packs, i, bounds[cell - 1], bounds[cell] - 1)) << i;
      ASSERT_THAT(fields(file, packs[i].sector, 0x437, 1), ElementsAre(i < kSplit ? 111 : 222));
    }
  }
  EXPECT_FALSE(_stream.writeFailed());
}

// A file whose packs are completed at the end stays the stream's own until then.
TEST_F(DvdNavigation, AFinishedFileIsHeldUntilItsPacksAreComplete) {
  sendCommand(_input, DVD_NAV_START);
  const OvAuxNavPack first = addUnit(2);
  sendCommand(_input, SPLIT_OUTPUT);
  addUnit(2);
  OvFileBufStream other;
  const LogCapture log;
  // Opening the first file from another stream fails as long as the writer still holds it for its
  // packs.
  EXPECT_EQ(other.init({{"outfilename", _dir / "movie.vob"}}), OV_ERR_FAILED);
  const std::string file = finish();
  EXPECT_FALSE(_stream.writeFailed());
  ASSERT_EQ(file.size(), 2 * kSector);
  EXPECT_NE(searchFields(file, first.sector), std::vector<uint32_t>(kSearchFields, loadBE<uint32_t>("xxxx")));
}

TEST_F(DvdNavigation, AudioAndSubpictureSynchronisation) {
  // Unit k begins at sector 2 + 4k.
  const struct {
    int32_t audio;
    uint16_t audioField;
    int32_t subpicture;
    uint32_t subpictureField;
  } cases[] = {{-5, 0x8005, 1, 0x80000000},   {0, 0x7fff, 6, 0x7fffffff},     {10, 0x000a, 7, 0x80000000},
               {7, 0x0006, 7, 0x80000004},    {40000, 0x7fff, 0, 0x8000000c}, {INT32_MIN, 0xffff, -1, 0x7fffffff},
               {-300, 0x812c, 10, 0x8000000c}};
  sendCommand(_input, DVD_NAV_START);
  // Audio values are sector distances, cut at this limit: at sector 10 a distance of 10 ends at 20
  // and stays, at sector 14 a distance of 7 would end at 21 and becomes 6. Backward distances set
  // 0x8000, so -300 gives 0x812c, and INT32_MIN is held at 0xffff. 0 and 40000 give 0x7fff, no
  // target.
  sendCommand(_input, DVD_ASYNC_LIMIT, 20);
  for (int list = 0; list < 9; ++list) EXPECT_EQ(sendCommand(_input, DVD_ASYNC_NEW), list < 8 ? list : -1);
  for (int list = 0; list < 33; ++list) EXPECT_EQ(sendCommand(_input, DVD_SPSYNC_NEW), list < 32 ? list : -1);
  putBytes(_input, std::string(2 * kSector, 'x'));
  for (const auto& unit : cases) {
    addUnit(4);
    // Lists -1 and 8 do not exist. Their values must be ignored and not stored beside list 7.
    for (int list : {-1, 7, 8}) sendInfo(_input, DVD_ASYNC_VALUE, OvAuxSyncValue{list, unit.audio});
    sendInfo(_input, DVD_SPSYNC_VALUE, OvAuxSyncValue{31, unit.subpicture});
  }

  const std::string file = finish();
  // Audio fields take two bytes each, so offset 12 covers lists 6 and 7. Subpicture fields take
  // four, so offset 120 covers lists 30 and 31.
  for (uint32_t sector = 2; const auto& unit : cases) {
    // The lists before the last have no values.
    EXPECT_THAT(fields(file, sector, 0x599 + 12, 1), ElementsAre(0x7fff0000 | unit.audioField)) << sector;
    EXPECT_THAT(fields(file, sector, 0x5a9 + 120, 2), ElementsAre(0x7fffffff, unit.subpictureField)) << sector;
    sector += 4;
  }
}

TEST_F(DvdNavigation, PackOutsideTheFileIsAFailure) {
  sendCommand(_input, DVD_NAV_START);
  addUnit(1);
  // In 32 bits this sector would lie at the file's start.
  sendInfo(_input, DVD_NAV_PACK, OvAuxNavPack{1 << 21, kHalfSecond, OV_NAV_PACK_VIDEO});
  const std::string file = finish();
  EXPECT_EQ(file.size(), kSector);
  // The first unit still points at the distant one. Just the patch of the distant pack fails, and
  // the file does not grow for it.
  EXPECT_EQ(searchFields(file, 0)[kNext], kVideo | 1 << 21);
  EXPECT_TRUE(_stream.writeFailed());
}

}  // namespace
