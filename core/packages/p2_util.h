#pragma once

#include <cstdint>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_vector.h"

// The kinds of essence, with the type of the MXF element that holds each.

inline constexpr int OV_P2_ESSENCE_DV_FRAMES = 1;     ///< DV, element type 1.
inline constexpr int OV_P2_ESSENCE_DV_CLIP = 2;       ///< DV, element type 2.
inline constexpr int OV_P2_ESSENCE_AVC_INTRA = 4;     ///< Element type 6.
inline constexpr int OV_P2_ESSENCE_AES3_FRAMES = 12;  ///< Sound, element type 3.
inline constexpr int OV_P2_ESSENCE_AES3_CLIP = 13;    ///< Sound, element type 4.

inline constexpr int OV_P2_MAX_SOUND_FILES = 16;

/// The result of OvP2Util::mxfP2CheckContent for a file without usable essence.
inline constexpr int OV_P2_NO_ESSENCE = 1;

/// The essence of one MXF file. What the file does not tell is 0.
struct clipwr_essence_info {
  int32_t type;                     ///< An OV_P2_ESSENCE_ constant.
  int64_t essence_offset;           ///< Of the first byte after the key and the length.
  int64_t essence_length;           ///< As the file declares it.
  int32_t sample_rate[2];           ///< The numerator and denominator in the picture descriptor.
  int32_t edit_unit_byte_count[2];  ///< Of the index segment that starts at 0, and of a later one.
  uint8_t material_package_uid[32];
  uint8_t file_package_uid[32];
};
static_assert(sizeof(clipwr_essence_info) == 104);

/// The format of a sound file, as its AES3 descriptor gives it.
struct mxf_p2_audio_info {
  int32_t type;      ///< OV_P2_ESSENCE_AES3_FRAMES after a successful check.
  int64_t duration;  ///< In samples.
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t block_align;  ///< As the descriptor gives it.
  int32_t avg_bytes_per_sec;
  int32_t computed_block_align;
};
static_assert(sizeof(mxf_p2_audio_info) == 40);

/// The essence of a whole clip, as OvP2Util::mxfP2CheckClip finds it.
struct p2_mxf_essence_info {
  clipwr_essence_info essence[1 + OV_P2_MAX_SOUND_FILES];  ///< The picture file, then the sound files.
  mxf_p2_audio_info audio;                                 ///< Of the first sound file.
};

/// Checks of the MXF files of a P2 clip. They clear the records first, and explain a failure in the debug log.
class OV_API OvP2Util {
 public:
  OvP2Util() = delete;

  /// OV_OK when an essence begins about within the first MiB, else OV_P2_NO_ESSENCE. With `audio`, which may be null,
  /// a sound file must also tell its format.
  static int mxfP2CheckContent(clipwr_essence_info* info, mxf_p2_audio_info* audio, const Any& path);
  /// OV_OK when every file passes; OV_ERR_FAILED otherwise, and for more than OV_P2_MAX_SOUND_FILES.
  static int mxfP2CheckClip(p2_mxf_essence_info& info, const Any& videoFile, const AnyVector& audioFiles);
};
