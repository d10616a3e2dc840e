/*
 * Finds the first known essence of an MXF file and collects the format data that the header gives
 * before it. EssenceSearch walks the file from key to key through one MxfReader and writes
 * straight into the caller's records; local sets are read on the way, and an essence element of a
 * known kind ends the walk. mxfP2CheckContent clears the records, runs the search and then
 * completes the sound format. mxfP2CheckClip applies it to the picture file and to each sound
 * file, and stops at the first failure.
 */
#include "core/packages/p2_util.h"

#include <algorithm>
#include <cinttypes>
#include <span>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/packages/detail/mxf_reader.h"

namespace {

constexpr uint32_t kKeyStart = 0x060E2B34;
// The first key must begin before this position; whatever precedes it is passed over byte by byte.
constexpr int64_t kMaxRunIn = 8192;
// Compared with the position of the last key, not with the current one. An item that begins below
// 1 MiB is handled whatever its length, and so is the key that follows it.
constexpr int64_t kSearchLimit = 1 << 20;

// Bytes 4 and 5 of a key: its category and registry.
constexpr uint16_t kEssenceElement = 0x0102;
constexpr uint16_t kLocalSet = 0x0253;

// Bytes 12 to 15 of the key of a local set.
constexpr uint32_t kAes3Descriptor = 0x01014700;
constexpr uint32_t kIndexSegment = 0x01100100;
constexpr uint32_t kMaterialPackage = 0x01013600;
constexpr uint32_t kSourcePackage = 0x01013700;
constexpr uint32_t kPictureDescriptor = 0x01012800;

constexpr int kTagSampleRate = 0x3001;
constexpr int kTagDuration = 0x3002;
constexpr int kTagSoundRate = 0x3D03;
constexpr int kTagEditUnitBytes = 0x3F05;
constexpr int kTagIndexStart = 0x3F0C;
constexpr int kTagPackageUid = 0x4401;

// A sound property that is stored just as it is read. The width is both the least length that the
// tag must have and the number of bytes taken from it.
struct SoundField {
  int tag;
  int width;
  const char* label;
  int32_t mxf_p2_audio_info::*member;
};

constexpr SoundField kSoundFields[] = {{0x3D01, 4, "bits_per_sample", &mxf_p2_audio_info::bits_per_sample},
                                       {0x3D07, 4, "channels", &mxf_p2_audio_info::channels},
                                       {0x3D09, 4, "average bytes:", &mxf_p2_audio_info::avg_bytes_per_sec},
                                       {0x3D0A, 2, "block_align", &mxf_p2_audio_info::block_align}};

// The two types are compared with bytes 12 and 14 of an essence key. Bytes 13 and 15 are ignored,
// so all elements of a kind match whatever their count and number. An item of 0x18010100 has item
// type 0x18 and element type 0x01, which is OV_P2_ESSENCE_DV_FRAMES.
struct EssenceKind {
  uint8_t itemType;
  uint8_t elementType;
  int type;
  const char* label;
};

constexpr EssenceKind kEssenceKinds[] = {{0x18, 0x01, OV_P2_ESSENCE_DV_FRAMES, "DV"},
                                         {0x18, 0x02, OV_P2_ESSENCE_DV_CLIP, "DV"},
                                         {0x15, 0x06, OV_P2_ESSENCE_AVC_INTRA, "AVC-I"},
                                         {0x16, 0x03, OV_P2_ESSENCE_AES3_FRAMES, "AUDIO"},
                                         {0x16, 0x04, OV_P2_ESSENCE_AES3_CLIP, "AUDIO"}};

bool isSound(int type) { return type == OV_P2_ESSENCE_AES3_FRAMES || type == OV_P2_ESSENCE_AES3_CLIP; }

/// The head of one entry of a local set.
struct Tag {
  int id;
  int length;

  // A longer value is accepted, since _forEachTag passes over the bytes that are not read. A
  // shorter one is refused, because reading it would run into the next tag.
  bool holds(int wanted, int width) const { return id == wanted && length >= width; }
};

/// Walks a file up to its first essence, and notes on the way what the header tells of it.
class EssenceSearch {
 public:
  EssenceSearch(clipwr_essence_info& info, mxf_p2_audio_info* audio) : _info(info), _audio(audio) {}

  bool run(const Any& path) {
    if (!_in.open(path)) return false;
    while (_in.position() < kMaxRunIn && !_in.atEnd() && !_atKey()) _in.skip(1);
    // The loop above also ends at its limit and at the end of the file, so the key has to be
    // checked once more.
    if (!_atKey()) {
      ov_dbg()->info("mxfCheckContent - unknown filetype");
      return false;
    }
    ov_dbg()->info("mxfCheckContent - %s is an MXF stream", path.utf8().c_str());

    for (int64_t lastKey = 0; !_in.atEnd() && lastKey < kSearchLimit;) {
      // Bytes between items are passed one at a time until the next key, which also brings the
      // walk back in step after an item of unknown layout.
      if (!_atKey()) {
        _in.skip(1);
        continue;
      }
      lastKey = _in.position();
      if (!_readItem()) break;
      // Only _noteEssence sets the type, and no kind has type 0. This relies on the record having
      // been cleared before the search.
      if (_info.type != 0) return true;
    }
    ov_dbg()->info("mxfCheckContent - no DV essence found after %" PRId64 " bytes, giving up", _in.position());
    return false;
  }

 private:
  bool _atKey() { return _in.peek(4) == kKeyStart; }

  /// False when the item has no valid length.
  bool _readItem() {
    // The 16 bytes of a key are taken as 4 + 2 + 6 + 4: the start that _atKey has seen, bytes 4
    // and 5, six bytes that are not looked at, and bytes 12 to 15. The length must be read
    // directly after them.
    _in.skip(4);
    const uint64_t kind = _in.read(2);
    _in.skip(6);
    const auto item = static_cast<uint32_t>(_in.read(4));
    const std::optional<int64_t> length = _in.readLength();
    if (!length) return false;

    if (kind == kEssenceElement) {
      // The position stays at the first byte of the value, which _noteEssence records as the
      // offset. If the kind is unknown, run() goes on searching from here, inside the value.
      _noteEssence(item, *length);
    } else {
      const int64_t end = _in.positionAfter(*length);
      if (kind == kLocalSet) _readSet(item, *length);
      // The last tag of a set may claim more bytes than the set has left and carry the position
      // past its end. The maximum keeps the walk from going back.
      _in.seek(std::max(end, _in.position()));
    }
    return true;
  }

  void _noteEssence(uint32_t item, int64_t length) {
    for (const EssenceKind& kind : kEssenceKinds) {
      if (kind.itemType != item >> 24 || kind.elementType != uint8_t(item >> 8)) continue;
      _info.type = kind.type;
      _info.essence_offset = _in.position();
      _info.essence_length = length;
      ov_dbg()->info("mxfCheckContent - found %s essence: key 0x%08X, type %d, offset %" PRId64 "%s length %" PRId64,
                     kind.label, item, kind.type, _in.position(), isSound(kind.type) ? "" : ",", length);
    }
  }

  void _readSet(uint32_t item, int64_t length) {
    const auto announce = [&](const char* text) { ov_dbg()->info("mxfCheckContent - %s %" PRId64, text, length); };
    if (item == kAes3Descriptor) {
      announce("AES3 audio essence descriptor, len");
      // Without an audio record the descriptor is only logged, and the walk skips its content.
      if (_audio) _forEachTag(length, [&](Tag tag) { return _readSoundTag(tag); });
    } else if (item == kIndexSegment) {
      announce("Index table - lenght");
      _forEachTag(length, [&](Tag tag) { return _readIndexTag(tag); });
    } else if (item == kMaterialPackage) {
      announce("Material Package, len");
      _forEachTag(length, [&](Tag tag) { return _readUid(tag, _info.material_package_uid, "Material Package,"); });
    } else if (item == kSourcePackage) {
      announce("Source Package (File/Physical), len");
      _forEachTag(length, [&](Tag tag) { return _readUid(tag, _info.file_package_uid, "File Package,"); });
    } else if (item == kPictureDescriptor) {
      announce("CDCI Essence Descriptor, len");
      _forEachTag(length, [&](Tag tag) { return _readPictureTag(tag); });
    }
  }

  /// Calls `readValue` at the value of each tag, for as long as it returns true.
  template <class Reader>
  void _forEachTag(int64_t setLength, Reader readValue) {
    const int64_t setEnd = _in.positionAfter(setLength);
    for (bool goOn = true; goOn && _in.position() < setEnd && !_in.atEnd();) {
      // The braces matter: they fix the evaluation from left to right, so the id is read before
      // the length.
      const Tag tag{static_cast<int>(_in.read(2)), static_cast<int>(_in.read(2))};
      const int64_t tagEnd = _in.positionAfter(tag.length);
      goOn = readValue(tag);
      // The next tag begins here however much of the value the reader took, so a reader may ignore
      // a tag or read only part of it.
      _in.seek(tagEnd);
    }
  }

  bool _readSoundTag(Tag tag) {
    if (tag.holds(kTagDuration, 8)) {
      _audio->duration = static_cast<int64_t>(_in.read(8));
      ov_dbg()->info("AES_3Descriptor - duration  %" PRId64, _audio->duration);
    } else if (tag.holds(kTagSoundRate, 8)) {
      // The rate is a fraction, numerator first: 48000 and 1 give 48000. Reading the numerator in
      // its own statement keeps the two reads in file order.
      const int32_t numerator = _in.readInt32();
      _audio->sample_rate = saturateTo<int32_t>(mulDiv(numerator, 1, _in.readInt32()));
      ov_dbg()->info("AES_3Descriptor - sample_rate %d", _audio->sample_rate);
    }
    for (const SoundField& field : kSoundFields) {
      if (!tag.holds(field.tag, field.width)) continue;
      _audio->*field.member = static_cast<int32_t>(_in.read(field.width));
      ov_dbg()->info("AES_3Descriptor - %s %d", field.label, _audio->*field.member);
    }
    return true;
  }

  bool _readIndexTag(Tag tag) {
    if (tag.holds(kTagIndexStart, 8)) {
      _indexStart = static_cast<int64_t>(_in.read(8));
    } else if (tag.holds(kTagEditUnitBytes, 4)) {
      const int32_t bytes = _in.readInt32();
      ov_dbg()->info("mxfCheckContent - Index table - start: %" PRId64 " - edit_unit_byte_count %d", _indexStart,
                     bytes);
      // The byte count is filed under the start that was read last: entry 0 for a start of 0,
      // entry 1 for a start of 1. The start therefore has to come before the count within a
      // segment.
      _info.edit_unit_byte_count[_indexStart == 0 ? 0 : 1] = bytes;
    }
    // A start above 1 ends the reading of the set, so a byte count that follows it does not
    // replace one noted earlier.
    return _indexStart <= 1;
  }

  bool _readUid(Tag tag, std::span<uint8_t> uid, const char* package) {
    if (tag.id != kTagPackageUid) return true;
    std::string digits;
    // Copies no more than the record can hold. A shorter identifier leaves the remaining bytes as
    // they were.
    for (uint8_t& byte : uid.first(std::min<size_t>(tag.length, uid.size()))) {
      byte = static_cast<uint8_t>(_in.read(1));
      digits += ovFormat("%02X", byte);
    }
    ov_dbg()->info("mxfCheckContent - %-18s Package UID: %s", package, digits.c_str());
    return true;
  }

  bool _readPictureTag(Tag tag) {
    if (!tag.holds(kTagSampleRate, 8)) return true;
    // The length check above covers both terms of four bytes, and they are stored in file order.
    for (int32_t& term : _info.sample_rate) term = _in.readInt32();
    ov_dbg()->info("mxfCheckContent - CDCI Essence Descriptor -  Tag 0x%04X, len %d, SampleRate scale %d sample size%d",
                   tag.id, tag.length, _info.sample_rate[0], _info.sample_rate[1]);
    return true;
  }

  clipwr_essence_info& _info;
  mxf_p2_audio_info* _audio;
  MxfReader _in;
  int64_t _indexStart = 0;  // Carries over to a segment that gives none.
};

// Derives the block size and the duration from the descriptor's format. With 24 bits and 2
// channels a block has 3 * 2 = 6 bytes, so an essence of 600 bytes lasts 100 samples. This
// duration replaces the descriptor's own.
bool completeSoundInfo(mxf_p2_audio_info& audio, int64_t essenceLength) {
  // Multiplied in 64 bits, since two large 32-bit values from the file could overflow; the check
  // below then rejects what does not fit the 32-bit field, and a block of 0 that would break the
  // division.
  const int64_t blockAlign = int64_t{audio.bits_per_sample / 8} * audio.channels;
  if (audio.sample_rate == 0 || blockAlign < 1 || blockAlign > INT32_MAX) return false;
  audio.type = OV_P2_ESSENCE_AES3_FRAMES;
  audio.computed_block_align = static_cast<int32_t>(blockAlign);
  audio.duration = essenceLength / blockAlign;
  return true;
}

}  // namespace

int OvP2Util::mxfP2CheckContent(clipwr_essence_info* info, mxf_p2_audio_info* audio, const Any& path) {
  OV_ASSERT(info);
  *info = {};
  if (audio) *audio = {};
  if (!EssenceSearch(*info, audio).run(path)) return OV_P2_NO_ESSENCE;
  // A picture file passes without a sound format even when a record is given; the record then
  // holds just what the header told.
  if (audio && isSound(info->type) && !completeSoundInfo(*audio, info->essence_length)) return OV_P2_NO_ESSENCE;
  return OV_OK;
}

int OvP2Util::mxfP2CheckClip(p2_mxf_essence_info& info, const Any& videoFile, const AnyVector& audioFiles) {
  info = {};
  // Checked before anything is stored, because sound file i goes to entry i + 1 of an array with
  // room for the picture and 16 sound files.
  if (audioFiles.size() > OV_P2_MAX_SOUND_FILES) return OV_ERR_FAILED;
  if (mxfP2CheckContent(&info.essence[0], nullptr, videoFile) != OV_OK) return OV_ERR_FAILED;
  for (int i = 0; i < audioFiles.size(); ++i) {
    // Only the first sound file has to tell its format. The others pass as soon as an essence is
    // found in them.
    mxf_p2_audio_info* audio = i == 0 ? &info.audio : nullptr;
    if (mxfP2CheckContent(&info.essence[i + 1], audio, audioFiles[i]) != OV_OK) return OV_ERR_FAILED;
  }
  return OV_OK;
}
