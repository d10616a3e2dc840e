/*
 * Fills in the fields of a DVD navigation pack that depend on other units: end times, distances to
 * units before and after, and where matching audio and sub-pictures lie. The constructor sums
 * durations and video flags over all packs, and `fill` answers time searches and "is there video
 * between" questions from those sums. A pack's number counts through all packs of the reports,
 * while its pointers stay within its cell and file.
 */
#include "core/stream/detail/nav_pack.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/detail/byte_order.h"

// The values follow what muxer plug-ins expect, which departs from the disc standard: a forward search counts the
// unit's own duration and may end at the unit itself, and the next unit with video is looked for only one unit ahead.

namespace {

// Offsets within a pack.
constexpr int kHighlightEndTime = 0x93;
constexpr int kButtonEndTime = 0x97;
constexpr int kVideoEndTime = 0x437;
constexpr int kNextVideoUnit = 0x4f1;
constexpr int kForwardEntries = 0x4f5;  // The longest distance first.
constexpr int kNextUnit = 0x541;
constexpr int kPreviousUnit = 0x545;
constexpr int kBackwardEntries = 0x549;  // The shortest distance first.
constexpr int kPreviousVideoUnit = 0x595;
constexpr int kAudioSync = 0x599;
constexpr int kSubpictureSync = 0x5a9;

// Times count 90000 ticks a second.
constexpr int64_t kHalfSecond = 45000;
constexpr int kSearchHalfSeconds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 60, 120, 240};
constexpr int kSearchEntries = std::size(kSearchHalfSeconds);
constexpr int kFirstLongEntry = 15;  // From 10 s on an entry also tells whether it skips video.

// A pointer has two flags in its top bits and a distance in sectors in the low 30. All 30 set
// means that there is no such unit.
constexpr uint32_t kHasVideo = 0x80000000;
constexpr uint32_t kSkipsVideo = 0x40000000;
constexpr uint32_t kDistanceMask = 0x3fffffff;
constexpr uint32_t kNoUnit = kDistanceMask;

constexpr uint16_t kAudioBefore = 0x8000;
constexpr uint16_t kNoAudio = 0x7fff;
constexpr uint32_t kSubpictureBefore = 0x80000000;
constexpr uint32_t kNoSubpicture = 0x7fffffff;

}  // namespace

NavPackFiller::NavPackFiller(const DvdReports& reports, const DvdReports::File& file)
    : _reports(reports), _file(file), _startTime{0}, _videoBefore{0} {
  // Both lists get one element more than there are packs. Two packs of 45000 ticks, of which only
  // the first has video, give start times 0, 45000, 90000 and video counts 0, 1, 1.
  for (const OvAuxNavPack& pack : reports.packs) {
    _startTime.push_back(_startTime.back() + pack.duration);
    _videoBefore.push_back(_videoBefore.back() + (pack.flags & OV_NAV_PACK_VIDEO ? 1 : 0));
  }
}

void NavPackFiller::fill(int pack, std::span<uint8_t, kSectorBytes> bytes) const {
  if (_reports.menu) {
    storeBE<uint32_t>(&bytes[kHighlightEndTime], _file.endTime);
    storeBE<uint32_t>(&bytes[kButtonEndTime], _file.endTime);
  }
  storeBE<uint32_t>(&bytes[kVideoEndTime], _file.endTime);

  const Cell cell = _cellOf(pack);
  _fillForward(pack, cell, bytes.data());
  _fillBackward(pack, cell, bytes.data());
  for (size_t k = 0; k < _reports.audioSync.size(); ++k) {
    storeBE<uint16_t>(&bytes[kAudioSync + 2 * k], _audioSync(pack, _reports.audioSync[k]));
  }
  for (size_t k = 0; k < _reports.subpictureSync.size(); ++k) {
    storeBE<uint32_t>(&bytes[kSubpictureSync + 4 * k], _subpictureSync(pack, _reports.subpictureSync[k]));
  }
}

// Sectors count within one file, so a cell that spans a split ends at the split.
NavPackFiller::Cell NavPackFiller::_cellOf(int pack) const {
  Cell cell{_file.firstPack, _file.firstPack + _file.packCount - 1};
  const std::vector<int>& starts = _reports.cellStarts;
  if (starts.size() < 2) return cell;
  // The search skips the first start, so `next[-1]` exists even for a pack before it. With starts
  // 0, 10 and 25, pack 12 finds 25 and gets the cell 10 to 24; in a file that begins at pack 11
  // the cell is 11 to 24.
  const auto next = std::upper_bound(starts.begin() + 1, starts.end(), pack);
  cell.first = std::max(cell.first, next[-1]);
  if (next != starts.end()) cell.last = std::min(cell.last, *next - 1);
  return cell;
}

// Both ends are included, and a range that ends before it begins has no video.
bool NavPackFiller::_anyVideo(int first, int last) const {
  return first <= last && _videoBefore[last + 1] > _videoBefore[first];
}

// The distance has no sign, whichever way it points, and the video flag describes the target. From
// sector 1000 to a unit with video at 1300 the result is 0x8000012c.
uint32_t NavPackFiller::_pointer(int from, int to) const {
  const auto [earlier, later] = std::minmax(from, to);
  const uint32_t distance = _reports.packs[later].sector - _reports.packs[earlier].sector;
  return (_anyVideo(to, to) ? kHasVideo : 0) | (distance & kDistanceMask);
}

void NavPackFiller::_fillForward(int pack, Cell cell, uint8_t* bytes) const {
  const uint32_t next = pack < cell.last ? _pointer(pack, pack + 1) : kNoUnit;
  storeBE<uint32_t>(bytes + kNextUnit, next);
  storeBE<uint32_t>(bytes + kNextVideoUnit, next & kHasVideo ? next : kHasVideo | kNoUnit);

  // Element i is the end of pack i, because it is the start of the one after.
  const auto endTimes = _startTime.begin() + 1;
  int reached = 0;  // By the entry before; pack 0 counts as none.
  for (int entry = 0; entry < kSearchEntries; ++entry) {
    const int64_t time = _startTime[pack] + kSearchHalfSeconds[entry] * kHalfSecond;
    // Finds the first unit that ends at or after `time`; `cell.last + 1` means none. With units of
    // 45000 ticks, pack 3 starts at 135000: the first entry looks for 180000, which is where pack
    // 3 itself ends, and the second for 225000, which gives pack 4.
    const auto unit = int(std::lower_bound(endTimes + pack, endTimes + cell.last + 1, time) - endTimes);
    const bool found = unit <= cell.last;
    // Without a unit at this distance, the flag tells whether video follows the unit that the
    // entry before reached.
    const bool skipsVideo = found ? _anyVideo(pack + 1, unit - 1) : reached != 0 && _anyVideo(reached + 1, cell.last);
    uint32_t value = found ? _pointer(pack, unit) : kNoUnit;
    if (entry >= kFirstLongEntry && skipsVideo) value |= kSkipsVideo;
    storeBE<uint32_t>(bytes + kForwardEntries + 4 * (kSearchEntries - 1 - entry), value);
    reached = found ? unit : 0;
  }
}

void NavPackFiller::_fillBackward(int pack, Cell cell, uint8_t* bytes) const {
  storeBE<uint32_t>(bytes + kPreviousUnit, pack > cell.first ? _pointer(pack, pack - 1) : kNoUnit);
  // The count first reaches this pack's value just after the last earlier unit with video. If
  // packs 0 and 2 have video, the counts are 0, 1, 1, 2: for pack 2 the value 1 first stands at
  // index 1, so the answer is pack 0. With no earlier video the result is -1, which is below any
  // cell.
  const auto video = int(std::ranges::lower_bound(_videoBefore, _videoBefore[pack]) - _videoBefore.begin()) - 1;
  storeBE<uint32_t>(bytes + kPreviousVideoUnit, video >= cell.first ? _pointer(pack, video) : kHasVideo | kNoUnit);

  const auto startTimes = _startTime.begin();
  int reached = 0;
  for (int entry = 0; entry < kSearchEntries; ++entry) {
    const int64_t time = _startTime[pack] - kSearchHalfSeconds[entry] * kHalfSecond;
    // Finds the last unit that starts at or before `time`, but not the pack itself. The search
    // runs from pack 0, so the result still has to be compared with the cell's start.
    const auto unit = int(std::upper_bound(startTimes, startTimes + pack, time) - startTimes) - 1;
    const bool found = unit >= cell.first;
    const bool skipsVideo = found ? _anyVideo(unit + 1, pack - 1) : _anyVideo(cell.first, reached - 1);
    uint32_t value = found ? _pointer(pack, unit) : kNoUnit;
    if (entry >= kFirstLongEntry && skipsVideo) value |= kSkipsVideo;
    storeBE<uint32_t>(bytes + kBackwardEntries + 4 * entry, value);
    reached = found ? unit : 0;
  }
}

uint16_t NavPackFiller::_audioSync(int pack, const std::vector<int32_t>& list) const {
  // A missing entry becomes 0 and ends as `kNoAudio`. The sign turns into the top bit: -5 is
  // stored as 0x8005.
  const int64_t value = size_t(pack) < list.size() ? list[pack] : 0;
  int64_t distance = std::abs(value);
  // With a limit of 1000, a pack at sector 990 and the value 20 reach 1010, so 19 is stored.
  if (_reports.audioLimit != 0 && value >= 0 && value + _reports.packs[pack].sector > _reports.audioLimit) --distance;
  if (distance < 1 || distance > kNoAudio) distance = kNoAudio;
  return uint16_t((value < 0 ? kAudioBefore : 0) | distance);
}

// Points at the unit after the one that holds the sub-picture, and never past the pack itself.
uint32_t NavPackFiller::_subpictureSync(int pack, const std::vector<int32_t>& list) const {
  const std::vector<OvAuxNavPack>& packs = _reports.packs;
  // As an unsigned number a negative entry is larger than the sectors of a disc, so it also counts
  // as no sub-picture.
  if (size_t(pack) >= list.size() || uint32_t(list[pack]) >= packs[pack].sector) return kNoSubpicture;
  int holder = pack;
  while (holder > _file.firstPack && uint32_t(list[pack]) < packs[holder].sector) --holder;
  // With packs at sectors 0, 100, 250 and 400, pack 3 and a sub-picture at 120, the holder is pack
  // 1. The pointer then goes to pack 2, a distance of 150. The minimum matters for a file's first
  // pack, whose holder is itself.
  return kSubpictureBefore | (packs[pack].sector - packs[std::min(holder + 1, pack)].sector);
}
