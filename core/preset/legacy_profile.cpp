// From the profiles of version-1 presets to the current ones.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "core/base/detail/byte_order.h"
#include "core/preset/detail/table_names.h"
#include "core/preset/profile.h"

using namespace table_names;

namespace {

// A row of the lookup tables below. What key holds depends on the table: a legacy profile number
// in some, an encoder's type number in others, so a table must be searched with the matching kind
// of number.
struct Mapping {
  int key;
  int profile;
};

// The list of profiles whose indices the oldest files hold.
constexpr int kIndexedProfiles[] = {
    OV_LEGACY_PROFILE_NONE,
    OV_LEGACY_PROFILE_MPEG_1,
    OV_LEGACY_PROFILE_MPEG_1,
    OV_LEGACY_PROFILE_MPEG_VCD,
    OV_LEGACY_PROFILE_MPEG_2,
    OV_LEGACY_PROFILE_MPEG_2,
    OV_LEGACY_PROFILE_MPEG_2_HIGH,
    OV_LEGACY_PROFILE_MPEG_2_HIGH_1440,
    OV_LEGACY_PROFILE_MPEG_DVD_SVCD,
    OV_LEGACY_PROFILE_MPEG_HDV,
    OV_LEGACY_PROFILE_MPEG_DVB_ATSC,
    OV_LEGACY_PROFILE_MPEG_D10,
    OV_LEGACY_PROFILE_MPEG_BD_HD_DVD,
    OV_LEGACY_PROFILE_H264,
    OV_LEGACY_PROFILE_H264,
    OV_LEGACY_PROFILE_H264_PSP,
    OV_LEGACY_PROFILE_H264_IPOD,
    OV_LEGACY_PROFILE_VC1,
    OV_LEGACY_PROFILE_VC1,
    OV_LEGACY_PROFILE_DVCPRO,
    OV_LEGACY_PROFILE_DVCPRO,
    OV_LEGACY_PROFILE_DVCPRO25,
    OV_LEGACY_PROFILE_DVCPRO50,
    OV_LEGACY_PROFILE_DVCPRO100,
    OV_LEGACY_PROFILE_J2K,
    OV_LEGACY_PROFILE_J2K,
    OV_LEGACY_PROFILE_DCI_2K,
    OV_LEGACY_PROFILE_DCI_4K,
};

// Legacy numbers that have no symbol.
constexpr int kLegacyDvcpro100Native = 0x1000037;
constexpr int kLegacyMpeg4Hd = 0x100004D;
constexpr int kLegacyDivxPlus = 0x100005F;
constexpr int kLegacyAvcIntra100 = 0x100006E;
constexpr int kLegacyAvcIntra50 = 0x100006F;

// For a preset without a video encoder, by its legacy number.
constexpr Mapping kLegacyProfiles[] = {
    {OV_LEGACY_PROFILE_MPEG_1, OV_PROFILE_MPEG1},
    {OV_LEGACY_PROFILE_MPEG_VCD, OV_PROFILE_VCD},
    {OV_LEGACY_PROFILE_MPEG_2, OV_PROFILE_MPEG2_MAIN},
    {OV_LEGACY_PROFILE_MPEG_DVD_SVCD, OV_PROFILE_DVD},
    {OV_LEGACY_PROFILE_MPEG_DVB_ATSC, OV_PROFILE_DTV_ATSC_SD},
    {OV_LEGACY_PROFILE_MPEG_HDV, OV_PROFILE_HDV_HD1},
    {OV_LEGACY_PROFILE_MPEG_BD_HD_DVD, OV_PROFILE_MPEG2_HIGH},
    {OV_LEGACY_PROFILE_MPEG_2_HIGH, OV_PROFILE_MPEG2_HIGH},
    {OV_LEGACY_PROFILE_MPEG_D10, OV_PROFILE_XDCAM_IMX_30},
    {OV_LEGACY_PROFILE_MPEG_2_XDCAM_IMX, OV_PROFILE_XDCAM_IMX_30},
    {OV_LEGACY_PROFILE_MPEG_2_HIGH_1440, OV_PROFILE_MPEG2_HIGH_1440},
    {OV_LEGACY_PROFILE_MPEG_2_XDCAM_HD, OV_PROFILE_XDCAM_HD_422_1920},
    {OV_LEGACY_PROFILE_MPEG_2_XDCAM_EX, OV_PROFILE_XDCAM_EX_1280},
    {OV_LEGACY_PROFILE_H264_PSP, OV_PROFILE_PSP_H264_320X240},
    {OV_LEGACY_PROFILE_H264_IPOD, OV_PROFILE_IPOD_H264_320X240},
    {OV_LEGACY_PROFILE_H264_AVC_HD, OV_PROFILE_AVCHD},
    {OV_LEGACY_PROFILE_H264_BD, OV_PROFILE_BD_H264},
    {OV_LEGACY_PROFILE_H264_3GP, OV_PROFILE_3GP_H264},
    {OV_LEGACY_PROFILE_H264_FLASH_LOW, OV_PROFILE_FLASH_LOW},
    {OV_LEGACY_PROFILE_H264_FLASH_HIGH, OV_PROFILE_FLASH_HIGH},
    {OV_LEGACY_PROFILE_H264_QT, OV_PROFILE_H264_QT},
    {OV_LEGACY_PROFILE_VC1, OV_PROFILE_VC1_MAIN},
    {OV_LEGACY_PROFILE_VC1_BD, OV_PROFILE_BD_VC1},
    {OV_LEGACY_PROFILE_DVCPRO, OV_PROFILE_DV},
    {OV_LEGACY_PROFILE_DVCPRO25, OV_PROFILE_DVCPRO25},
    {OV_LEGACY_PROFILE_DVCPRO50, OV_PROFILE_DVCPRO50},
    {OV_LEGACY_PROFILE_DVCAM, OV_PROFILE_DVCAM},
    {OV_LEGACY_PROFILE_DVCPRO100, OV_PROFILE_DVCPRO100_720P},
    {kLegacyDvcpro100Native, OV_PROFILE_DVCPRO100_720P_NATIVE},
    {OV_LEGACY_PROFILE_J2K, OV_PROFILE_DCI_LOSSY},
    {OV_LEGACY_PROFILE_DCI_2K, OV_PROFILE_DCI_2K},
    {OV_LEGACY_PROFILE_DCI_4K, OV_PROFILE_DCI_4K},
    {OV_LEGACY_PROFILE_MPEG4, OV_PROFILE_MPEG4_SD},
    {kLegacyMpeg4Hd, OV_PROFILE_MPEG4_HD},
    {OV_LEGACY_PROFILE_H263_3GP, OV_PROFILE_3GP_H263},
    {OV_LEGACY_PROFILE_MPEG4_PSP, OV_PROFILE_PSP_MPEG4_320X240},
    {OV_LEGACY_PROFILE_MPEG4_IPOD, OV_PROFILE_IPOD_MPEG4_320X240},
    {OV_LEGACY_PROFILE_MPEG4_3GP, OV_PROFILE_3GP_MPEG4},
    {OV_LEGACY_PROFILE_DIVX_QMOBILE, OV_PROFILE_DIVX6_QMOBILE},
    {OV_LEGACY_PROFILE_DIVX_MOBILE, OV_PROFILE_DIVX6_MOBILE},
    {OV_LEGACY_PROFILE_DIVX_HOME_THEATER, OV_PROFILE_DIVX6_HOME_THEATER},
    {OV_LEGACY_PROFILE_DIVX_HDTV, OV_PROFILE_DIVX6_HDTV},
    {OV_LEGACY_PROFILE_DIVX_1080, OV_PROFILE_DIVX6_1080},
    {kLegacyDivxPlus, OV_PROFILE_DIVX7_HD_PLUS},
    {OV_LEGACY_PROFILE_RAW, OV_PROFILE_RAW},
    {kLegacyAvcIntra100, OV_PROFILE_AVCINTRA_100},
    {kLegacyAvcIntra50, OV_PROFILE_AVCINTRA_50},
};

// By the sub-profile, which is the encoder's own number for the type of its video.

constexpr Mapping kJpeg2000Types[] = {
    {0x7000, OV_PROFILE_DCI_LOSSLESS},
    {0x7001, OV_PROFILE_DCI_LOSSY},
    {0x7100, OV_PROFILE_DCI_2K},
    {0x7101, OV_PROFILE_DCI_4K},
};

// The key is the number that dvProfile reads from the encoder's settings block. The subProfile
// argument of ovProfile2No is not consulted for these muxers.
constexpr Mapping kDvTypes[] = {
    {1, OV_PROFILE_DV},
    {2, OV_PROFILE_DVCPRO25},
    {3, OV_PROFILE_DVCPRO50},
    {4, OV_PROFILE_DVCPRO100_720P},
    {5, OV_PROFILE_DVCPRO100_1080I},
};

// Takes the same type numbers as kDvTypes, but the muxer decides which table applies: type 2 gives
// OV_PROFILE_DVAVI_DVCPRO25 here and OV_PROFILE_DVCPRO25 there. A type added to one table usually
// needs its counterpart in the other.
constexpr Mapping kDvAviTypes[] = {
    {1, OV_PROFILE_DVAVI_DV},
    {2, OV_PROFILE_DVAVI_DVCPRO25},
    {3, OV_PROFILE_DVAVI_DVCPRO50},
    {4, OV_PROFILE_DVAVI_DVCPRO100_720P},
    {5, OV_PROFILE_DVAVI_DVCPRO100_1080I},
};

// The numbers have gaps; a type without a row, such as 1 or 3, ends as OV_NO_PROFILE.
constexpr Mapping kVc1Types[] = {
    {0, OV_PROFILE_VC1_BASELINE}, {2, OV_PROFILE_VC1_MAIN},    {5, OV_PROFILE_VC1_HIGH},
    {8, OV_PROFILE_BD_VC1},       {9, OV_PROFILE_BD_VC1_HDMV},
};

// Used only when kMpeg4Profiles has no row for the legacy number. Several types may share one
// profile, as 11 and 13 do, so the original type cannot be recovered from the result.
constexpr Mapping kMpeg4Types[] = {
    {11, OV_PROFILE_MPEG4_SD},          {13, OV_PROFILE_MPEG4_SD},           {14, OV_PROFILE_MPEG4_HD},
    {18, OV_PROFILE_MPEG4_HD},          {15, OV_PROFILE_IPOD_MPEG4_320X240}, {17, OV_PROFILE_IPOD_MPEG4_640X480},
    {16, OV_PROFILE_PSP_MPEG4_320X240},
};

// Used only when kH264Profiles has no row for the legacy number.
constexpr Mapping kH264Types[] = {
    {0, OV_PROFILE_H264_BASELINE},
    {1, OV_PROFILE_H264_BASELINE},
    {2, OV_PROFILE_H264_MAIN},
    {4, OV_PROFILE_H264_MAIN},
    {6, OV_PROFILE_H264_MAIN},
    {5, OV_PROFILE_H264_HIGH},
    {11, OV_PROFILE_H264_HIGH},
    {12, OV_PROFILE_H264_HIGH},
    {8, OV_PROFILE_BD_H264},
    {9, OV_PROFILE_BD_H264_HDMV},
    {10, OV_PROFILE_PSP_H264_320X240},
    {20, OV_PROFILE_PSP_H264_480X270},
    {21, OV_PROFILE_PSP_H264_640X480},
    {13, OV_PROFILE_IPOD_H264_320X240},
    {15, OV_PROFILE_IPOD_H264_640X480},
    {14, OV_PROFILE_AVCHD},
    {75, OV_PROFILE_AVCHD_20},
    {18, OV_PROFILE_AVCINTRA_50},
    {19, OV_PROFILE_AVCINTRA_100},
};

// Type 2 has no row here because ovProfile2No sends it to kGenericMpeg2Profiles instead; a row for
// it would never be reached.
constexpr Mapping kMpeg2Types[] = {
    {0, OV_PROFILE_MPEG1},
    {1, OV_PROFILE_VCD},
    {3, OV_PROFILE_SVCD},
    {4, OV_PROFILE_DVD},
    {8, OV_PROFILE_DTV_DVB_SD},
    {11, OV_PROFILE_DTV_ATSC_HD},
    {12, OV_PROFILE_DTV_ATSC_HD},
    {18, OV_PROFILE_HDV_HD1},
    {19, OV_PROFILE_HDV_HD2},
    {26, OV_PROFILE_BD_MPEG},
    {27, OV_PROFILE_BD_MPEG_HDMV},
    {38, OV_PROFILE_XDCAM_HD_420_1280},
    {39, OV_PROFILE_XDCAM_HD_422_1920},
    {40, OV_PROFILE_XDCAM_HD_422_1280},
    {41, OV_PROFILE_XDCAM_EX_1920},
    {42, OV_PROFILE_XDCAM_EX_1440},
    {43, OV_PROFILE_XDCAM_EX_1280},
};

// By the legacy number, where that says more than the sub-profile.

constexpr Mapping kMpeg4Profiles[] = {
    {OV_LEGACY_PROFILE_MPEG4_3GP, OV_PROFILE_3GP_MPEG4},
    {OV_LEGACY_PROFILE_H263_3GP, OV_PROFILE_3GP_H263},
};

// The two Flash numbers give plain H.264 profiles here, while kLegacyProfiles gives them Flash
// profiles. Which result a preset gets therefore depends on whether it names a video encoder.
constexpr Mapping kH264Profiles[] = {
    {OV_LEGACY_PROFILE_H264_3GP, OV_PROFILE_3GP_H264},
    {OV_LEGACY_PROFILE_H264_FLASH_LOW, OV_PROFILE_H264_BASELINE},
    {OV_LEGACY_PROFILE_H264_FLASH_HIGH, OV_PROFILE_H264_MAIN},
};

// This type alone does not settle the profile, so the legacy number has to.
constexpr int kGenericMpeg2Type = 2;
// Consulted only for kGenericMpeg2Type. A legacy number other than these three gives
// OV_NO_PROFILE.
constexpr Mapping kGenericMpeg2Profiles[] = {
    {OV_LEGACY_PROFILE_MPEG_2_HIGH, OV_PROFILE_MPEG2_HIGH},
    {OV_LEGACY_PROFILE_MPEG_2_HIGH_1440, OV_PROFILE_MPEG2_HIGH_1440},
    {OV_LEGACY_PROFILE_MPEG_2, OV_PROFILE_MPEG2_MAIN},
};

// Searches from the front, so the first row with the key would win over a later duplicate. The
// fallback is an ordinary argument and is worked out before the search, which lets callers nest a
// second lookup in it: the outer table takes precedence and the inner result counts only when the
// outer one has no row.
int lookUp(std::span<const Mapping> table, int key, int fallback = OV_NO_PROFILE) {
  const auto found = std::ranges::find(table, key, &Mapping::key);
  return found != table.end() ? found->profile : fallback;
}

// The DV encoder stored its settings as a block of bytes.
int dvProfile(std::span<const Mapping> types, const Any* settings) {
  // The type is a 32-bit little-endian number that starts at byte 20.
  constexpr size_t kTypeOffset = 20;
  // Without a byte block there is nothing to read the type from, and the sub-profile is not used
  // in its place.
  if (!settings || !settings->isGeneric()) return OV_NO_PROFILE;
  const std::span<const uint8_t> bytes = settings->asBytes();
  // The whole number must lie inside the block: 24 bytes are enough, 23 are not. Without this
  // check the load below could read past the end.
  if (bytes.size() < kTypeOffset + sizeof(int32_t)) return OV_NO_PROFILE;
  return lookUp(types, loadLE<int32_t>(bytes.data() + kTypeOffset));
}

}  // namespace

// Brings both forms of a stored legacy profile to one. Numbers from OV_LEGACY_PROFILE_BASE up are
// already legacy profiles and pass unchanged, and smaller ones are indices into kIndexedProfiles.
// Index 8, for example, becomes OV_LEGACY_PROFILE_MPEG_DVD_SVCD, which ovProfile2No turns into
// OV_PROFILE_DVD when there is no encoder.
int ovFixOldProfileNo(int profile) {
  // Has to come before the table access, since the bounds check there tests only the upper end.
  if (profile < 0) return OV_NO_PROFILE;
  if (profile >= OV_LEGACY_PROFILE_BASE) return profile;
  // The table has 28 entries, so 27 is the last usable index; 28 and above, up to the base, give
  // OV_LEGACY_PROFILE_NONE. The order of the entries is part of the file format and must not
  // change.
  return profile < std::ssize(kIndexedProfiles) ? kIndexedProfiles[profile] : OV_LEGACY_PROFILE_NONE;
}

// Picks the table by encoder and muxer, and the order of the tests sets which of them decides.
// With an encoder, oldProfile is compared as given; only the branch without one passes it through
// ovFixOldProfileNo.
int ovProfile2No(int oldProfile, int subProfile, const char* videoEncoder, const char* muxer, const Any* settings) {
  // An unlisted number still yields a usable profile here, H.264 Main, whereas the lookups for a
  // named encoder end in OV_NO_PROFILE.
  if (!videoEncoder) return lookUp(kLegacyProfiles, ovFixOldProfileNo(oldProfile), OV_PROFILE_H264_MAIN);

  const std::string_view video = videoEncoder;
  // A string_view must not be built from a null pointer, so a missing muxer is replaced by empty
  // text.
  const std::string_view container = muxer ? muxer : "";
  if (video == kJpeg2000) return lookUp(kJpeg2000Types, subProfile);
  // The DV muxers are tested before the remaining encoders, so with them the encoder's name no
  // longer matters and the settings alone decide.
  if (container == kDvAviMux) return dvProfile(kDvAviTypes, settings);
  if (container == kDvMux || container == kDvOldMux) return dvProfile(kDvTypes, settings);
  if (video == kRawVideo) return OV_PROFILE_RAW;
  if (video == kVc1 || video == OV_PLUGIN_VC1_OLD_ENCODER) return lookUp(kVc1Types, subProfile);
  // The legacy number goes first: OV_LEGACY_PROFILE_MPEG4_3GP with sub-profile 11 gives
  // OV_PROFILE_3GP_MPEG4, not OV_PROFILE_MPEG4_SD.
  if (video == kMpeg4) return lookUp(kMpeg4Profiles, oldProfile, lookUp(kMpeg4Types, subProfile));
  if (video == kH264 || video == OV_PLUGIN_H264_OLD_ENCODER) {
    return lookUp(kH264Profiles, oldProfile, lookUp(kH264Types, subProfile));
  }
  if (video != kMpeg2) return OV_NO_PROFILE;
  // Sub-profile 4 gives OV_PROFILE_DVD whatever the legacy number is, while sub-profile 2 with
  // OV_LEGACY_PROFILE_MPEG_2_HIGH gives OV_PROFILE_MPEG2_HIGH.
  return subProfile == kGenericMpeg2Type ? lookUp(kGenericMpeg2Profiles, oldProfile) : lookUp(kMpeg2Types, subProfile);
}
