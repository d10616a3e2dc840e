/*
 * Fixes the numbers by which presets are known and declares the conversions between them and their
 * symbols. Legacy numbers start at 0x1000000 and current ones at 0x2000000, so the two ranges do
 * not meet, and both lie far above small list indices. ovFixOldProfileNo lifts such an index into
 * the legacy range, and ovProfile2No finds the current number for a legacy preset. As a number
 * identifies the same preset in every version, one that is in use must not be changed or given to
 * another preset.
 */
#pragma once

#include "core/base/export.h"
#include "core/value/any.h"

// A profile number identifies a built-in preset, and the base of a custom one, in every version of the library.

inline constexpr int OV_NO_PROFILE = -1;
/// Stands for a preset without restrictions. It has no symbol, and no built-in preset carries it.
inline constexpr int OV_PROFILE_UNRESTRICTED = 0x2000000;

// The current numbers, 0x02GGNNNN, by family GG.

inline constexpr int OV_PROFILE_PSP_H264_640X480 = 0x2010001;
// 0x2010002 reads as family 0x01, number 0x0002.
inline constexpr int OV_PROFILE_PSP_H264_480X270 = 0x2010002;
inline constexpr int OV_PROFILE_PSP_H264_320X240 = 0x2010003;
// The number goes from 3 to 6 here. Numbers in a family need not be consecutive, so a loop from
// the first to the last would meet values that are no profile.
inline constexpr int OV_PROFILE_PSP_MPEG4_320X240 = 0x2010006;

// Each new family has its own numbering, so the low half means nothing without the family: number
// 1 is H.264 at 640x480 here and HDMV H.264 in the next one.
inline constexpr int OV_PROFILE_IPOD_H264_640X480 = 0x2020001;
inline constexpr int OV_PROFILE_IPOD_H264_320X240 = 0x2020002;
inline constexpr int OV_PROFILE_IPOD_MPEG4_640X480 = 0x2020003;
inline constexpr int OV_PROFILE_IPOD_MPEG4_320X240 = 0x2020004;

// The HDMV and the plain form of a codec are separate profiles, in pairs: 1 and 2 for H.264, 3 and
// 4 for MPEG, 5 and 6 for VC-1.
inline constexpr int OV_PROFILE_BD_H264_HDMV = 0x2030001;
inline constexpr int OV_PROFILE_BD_H264 = 0x2030002;
inline constexpr int OV_PROFILE_BD_MPEG_HDMV = 0x2030003;
inline constexpr int OV_PROFILE_BD_MPEG = 0x2030004;
inline constexpr int OV_PROFILE_BD_VC1_HDMV = 0x2030005;
inline constexpr int OV_PROFILE_BD_VC1 = 0x2030006;

inline constexpr int OV_PROFILE_DVD = 0x2040001;
inline constexpr int OV_PROFILE_SVCD = 0x2040002;

inline constexpr int OV_PROFILE_VCD = 0x2050001;

inline constexpr int OV_PROFILE_DV = 0x2060001;
// The DVCPRO formats come back in families 0x08 and 0x09 under other numbers: DVCPRO50 is
// 0x2060003 here, 0x2080002 for P2 and 0x2090003 for DVAVI. Code that means the format in general
// has to test for all three.
inline constexpr int OV_PROFILE_DVCPRO25 = 0x2060002;
inline constexpr int OV_PROFILE_DVCPRO50 = 0x2060003;
inline constexpr int OV_PROFILE_DVCPRO100_720P = 0x2060004;
inline constexpr int OV_PROFILE_DVCPRO100_720P_NATIVE = 0x2060005;
inline constexpr int OV_PROFILE_DVCPRO100_1080I = 0x2060006;

inline constexpr int OV_PROFILE_DVCAM = 0x2070001;

inline constexpr int OV_PROFILE_P2_DVCPRO25 = 0x2080001;
inline constexpr int OV_PROFILE_P2_DVCPRO50 = 0x2080002;
inline constexpr int OV_PROFILE_P2_DVCPRO100_720P = 0x2080003;
inline constexpr int OV_PROFILE_P2_DVCPRO100_720P_NATIVE = 0x2080004;
inline constexpr int OV_PROFILE_P2_DVCPRO100_1080I = 0x2080005;

inline constexpr int OV_PROFILE_DVAVI_DV = 0x2090001;
inline constexpr int OV_PROFILE_DVAVI_DVCPRO25 = 0x2090002;
inline constexpr int OV_PROFILE_DVAVI_DVCPRO50 = 0x2090003;
inline constexpr int OV_PROFILE_DVAVI_DVCPRO100_720P = 0x2090004;
// With no native 720p profile in this family, 1080i follows 720p directly as number 5; in family
// 0x06 it is number 6.
inline constexpr int OV_PROFILE_DVAVI_DVCPRO100_1080I = 0x2090005;

// The family is hexadecimal as well: 0x0A follows 0x09, and 0x10 follows 0x0F.
inline constexpr int OV_PROFILE_DCI_2K = 0x20A0001;
inline constexpr int OV_PROFILE_DCI_4K = 0x20A0002;
inline constexpr int OV_PROFILE_DCI_LOSSY = 0x20A0003;
inline constexpr int OV_PROFILE_DCI_LOSSLESS = 0x20A0004;

inline constexpr int OV_PROFILE_DIVX6_QMOBILE = 0x20B0001;
inline constexpr int OV_PROFILE_DIVX6_MOBILE = 0x20B0002;
inline constexpr int OV_PROFILE_DIVX6_HOME_THEATER = 0x20B0003;
inline constexpr int OV_PROFILE_DIVX6_HDTV = 0x20B0004;
inline constexpr int OV_PROFILE_DIVX6_1080 = 0x20B0005;

inline constexpr int OV_PROFILE_DIVX7_HD_PLUS = 0x20C0001;
inline constexpr int OV_PROFILE_DIVX7_DPS_SD = 0x20C0002;
inline constexpr int OV_PROFILE_DIVX7_DPS_HD = 0x20C0003;
inline constexpr int OV_PROFILE_DIVX7_DPS_TRICKPLAY = 0x20C0004;
inline constexpr int OV_PROFILE_DIVX7_DPS_SD_WIDE = 0x20C0005;
inline constexpr int OV_PROFILE_DIVX7_DPS_MOBILE = 0x20C0006;

// This family begins at number 2, so 0x20D0001 stands for no profile in this list.
inline constexpr int OV_PROFILE_XDCAM_IMX_30 = 0x20D0002;
inline constexpr int OV_PROFILE_XDCAM_IMX_40 = 0x20D0003;
inline constexpr int OV_PROFILE_XDCAM_IMX_50 = 0x20D0004;

// These three must stay consecutive, with 1920 lowest and 1280 highest: isXdcamEx in
// preset_manager.cpp tests for that range to decide whether LPCM may go into MP4. A number
// inserted between them would be allowed too.
inline constexpr int OV_PROFILE_XDCAM_EX_1920 = 0x20E0001;
inline constexpr int OV_PROFILE_XDCAM_EX_1440 = 0x20E0002;
inline constexpr int OV_PROFILE_XDCAM_EX_1280 = 0x20E0003;

// The numbers follow neither frame size nor bit rate: 4:2:2 at 1920 is number 1 and at 1280 number
// 6, with the 4:2:0 profiles between and after them. Comparing numbers says nothing about quality.
inline constexpr int OV_PROFILE_XDCAM_HD_422_1920 = 0x20F0001;
inline constexpr int OV_PROFILE_XDCAM_HD_420_1440_CBR_25 = 0x20F0002;
inline constexpr int OV_PROFILE_XDCAM_HD_420_1440_VBR_17_5 = 0x20F0003;
inline constexpr int OV_PROFILE_XDCAM_HD_420_1440_VBR_35 = 0x20F0004;
inline constexpr int OV_PROFILE_XDCAM_HD_420_1280 = 0x20F0005;
inline constexpr int OV_PROFILE_XDCAM_HD_422_1280 = 0x20F0006;
inline constexpr int OV_PROFILE_XDCAM_HD_420_540_12_5 = 0x20F0007;
inline constexpr int OV_PROFILE_XDCAM_HD_420_540_8_75 = 0x20F0008;
inline constexpr int OV_PROFILE_XDCAM_HD_420_540_17_5 = 0x20F0009;

inline constexpr int OV_PROFILE_AVCINTRA_50 = 0x2100001;
inline constexpr int OV_PROFILE_AVCINTRA_100 = 0x2100002;
// The RP2027 forms are profiles of their own, not variants of one number: class 50 is number 1
// without it and number 3 with it.
inline constexpr int OV_PROFILE_AVCINTRA_50_RP2027 = 0x2100003;
inline constexpr int OV_PROFILE_AVCINTRA_100_RP2027 = 0x2100004;
inline constexpr int OV_PROFILE_AVCINTRA_200_RP2027 = 0x2100005;

inline constexpr int OV_PROFILE_3GP_H263 = 0x2110001;
inline constexpr int OV_PROFILE_3GP_H264 = 0x2110002;
inline constexpr int OV_PROFILE_3GP_MPEG4 = 0x2110003;

inline constexpr int OV_PROFILE_AVCHD = 0x2120001;
inline constexpr int OV_PROFILE_AVCHD_20 = 0x2120002;

inline constexpr int OV_PROFILE_FLASH_HIGH = 0x2130001;
inline constexpr int OV_PROFILE_FLASH_LOW = 0x2130002;

inline constexpr int OV_PROFILE_DTV_ATSC_SD = 0x2140001;
inline constexpr int OV_PROFILE_DTV_ATSC_HD = 0x2140002;
inline constexpr int OV_PROFILE_DTV_DVB_SD = 0x2140003;
inline constexpr int OV_PROFILE_DTV_DVB_HD = 0x2140004;
inline constexpr int OV_PROFILE_DTV_IPTV_H264_480I = 0x2140005;
inline constexpr int OV_PROFILE_DTV_IPTV_H264_720P = 0x2140006;
inline constexpr int OV_PROFILE_DTV_IPTV_H264_1080I = 0x2140007;
// The H.264 forms of DVB are apart from DVB_SD and DVB_HD, which are numbers 3 and 4; a test for
// DVB has to cover both pairs.
inline constexpr int OV_PROFILE_DTV_DVB_H264_SD = 0x2140008;
inline constexpr int OV_PROFILE_DTV_DVB_H264_HD = 0x2140009;

inline constexpr int OV_PROFILE_HDV_HD1 = 0x2150001;
inline constexpr int OV_PROFILE_HDV_HD2 = 0x2150002;
// Silverlight shares family 0x15 with HDV and is kept apart by its low half, which starts at
// 0x1001: 0x2151001 is family 0x15, number 0x1001. The family alone therefore does not tell the
// two apart.
inline constexpr int OV_PROFILE_SILVERLIGHT_VC1 = 0x2151001;
inline constexpr int OV_PROFILE_SILVERLIGHT_H264 = 0x2151002;

inline constexpr int OV_PROFILE_H264_BASELINE = 0x2160001;
inline constexpr int OV_PROFILE_H264_MAIN = 0x2160002;
inline constexpr int OV_PROFILE_H264_HIGH = 0x2160003;
// One family holds several codecs: H.264 High is number 3 and VC-1 Baseline number 4, so the codec
// cannot be read from the family.
inline constexpr int OV_PROFILE_VC1_BASELINE = 0x2160004;
inline constexpr int OV_PROFILE_VC1_MAIN = 0x2160005;
inline constexpr int OV_PROFILE_VC1_HIGH = 0x2160006;
inline constexpr int OV_PROFILE_MPEG4_SD = 0x2160007;
inline constexpr int OV_PROFILE_MPEG4_HD = 0x2160008;
inline constexpr int OV_PROFILE_MPEG1 = 0x2160009;
// Hexadecimal, so A is the tenth number, directly after 9.
inline constexpr int OV_PROFILE_MPEG2_SIMPLE = 0x216000A;
inline constexpr int OV_PROFILE_MPEG2_MAIN = 0x216000B;
inline constexpr int OV_PROFILE_MPEG2_HIGH = 0x216000C;
inline constexpr int OV_PROFILE_MPEG2_HIGH_1440 = 0x216000D;
inline constexpr int OV_PROFILE_MPEG2_422 = 0x216000E;
inline constexpr int OV_PROFILE_RAW = 0x216000F;
// 0x10 is sixteen and follows 0x0F; it is not the tenth number.
inline constexpr int OV_PROFILE_AVI_RAW = 0x2160010;
inline constexpr int OV_PROFILE_H264_QT = 0x2160011;
inline constexpr int OV_PROFILE_D10 = 0x2160012;
inline constexpr int OV_PROFILE_MPEG2_MXF = 0x2160013;

inline constexpr int OV_PROFILE_SVC = 0x2170001;

inline constexpr int OV_PROFILE_GPU = 0x2180001;

// Family 0x1A follows 0x18 directly; the families have gaps just as the numbers do.
inline constexpr int OV_PROFILE_MVC_BD_3D = 0x21A0001;
inline constexpr int OV_PROFILE_MVC_STEREO_HIGH = 0x21A0002;

inline constexpr int OV_PROFILE_VC3_GENERIC = 0x21B0001;

inline constexpr int OV_PROFILE_UV_PD = 0x21C0001;
inline constexpr int OV_PROFILE_UV_SD = 0x21C0002;
inline constexpr int OV_PROFILE_UV_HD = 0x21C0003;

inline constexpr int OV_PROFILE_XAVCINTRA_CBG = 0x21D0001;
inline constexpr int OV_PROFILE_XAVCINTRA_VBR = 0x21D0002;

// The numbers of version-1 preset files: OV_LEGACY_PROFILE_BASE plus an index. No built-in preset carries one.

inline constexpr int OV_LEGACY_PROFILE_BASE = 0x1000000;
inline constexpr int OV_LEGACY_PROFILE_MPEG_1 = 0x1000001;
inline constexpr int OV_LEGACY_PROFILE_MPEG_VCD = 0x1000002;
// The index is hexadecimal here too: 0x0A is index 10, and 3 to 9 have no constant.
inline constexpr int OV_LEGACY_PROFILE_MPEG_2 = 0x100000A;
inline constexpr int OV_LEGACY_PROFILE_MPEG_DVD_SVCD = 0x100000C;
inline constexpr int OV_LEGACY_PROFILE_MPEG_DVB_ATSC = 0x100000D;
inline constexpr int OV_LEGACY_PROFILE_MPEG_HDV = 0x100000F;
inline constexpr int OV_LEGACY_PROFILE_MPEG_BD_HD_DVD = 0x1000010;
inline constexpr int OV_LEGACY_PROFILE_MPEG_D10 = 0x1000011;
inline constexpr int OV_LEGACY_PROFILE_MPEG_2_HIGH = 0x1000012;
inline constexpr int OV_LEGACY_PROFILE_MPEG_2_HIGH_1440 = 0x1000013;
inline constexpr int OV_LEGACY_PROFILE_MPEG_2_XDCAM_IMX = 0x1000014;
inline constexpr int OV_LEGACY_PROFILE_MPEG_2_XDCAM_HD = 0x1000015;
inline constexpr int OV_LEGACY_PROFILE_MPEG_2_XDCAM_EX = 0x1000016;
inline constexpr int OV_LEGACY_PROFILE_MPEG_2_MAX = 0x100001D;
// One legacy number stands for plain H.264, where the current list has Baseline, Main and High.
// The number alone cannot choose among them, and ovProfile2No takes a sub-profile, module names
// and encoder settings besides.
inline constexpr int OV_LEGACY_PROFILE_H264 = 0x100001E;
inline constexpr int OV_LEGACY_PROFILE_H264_PSP = 0x100001F;
inline constexpr int OV_LEGACY_PROFILE_H264_IPOD = 0x1000020;
inline constexpr int OV_LEGACY_PROFILE_H264_AVC_HD = 0x1000021;
inline constexpr int OV_LEGACY_PROFILE_H264_BD = 0x1000022;
inline constexpr int OV_LEGACY_PROFILE_H264_3GP = 0x1000024;
inline constexpr int OV_LEGACY_PROFILE_H264_FLASH_LOW = 0x1000025;
inline constexpr int OV_LEGACY_PROFILE_H264_FLASH_HIGH = 0x1000026;
inline constexpr int OV_LEGACY_PROFILE_H264_QT = 0x1000027;
inline constexpr int OV_LEGACY_PROFILE_VC1 = 0x1000028;
inline constexpr int OV_LEGACY_PROFILE_VC1_BD = 0x1000029;
inline constexpr int OV_LEGACY_PROFILE_DVCPRO = 0x1000032;
// Some names exist in both lists, such as DVCPRO25, DVCAM and RAW. For a symbol that both have,
// ovSymToProfile gives the current number, so DVCPRO25 leads to 0x2060002 and not to this one.
inline constexpr int OV_LEGACY_PROFILE_DVCPRO25 = 0x1000033;
inline constexpr int OV_LEGACY_PROFILE_DVCPRO50 = 0x1000034;
inline constexpr int OV_LEGACY_PROFILE_DVCPRO100 = 0x1000035;
inline constexpr int OV_LEGACY_PROFILE_DVCAM = 0x1000036;
inline constexpr int OV_LEGACY_PROFILE_J2K = 0x100003C;
inline constexpr int OV_LEGACY_PROFILE_DCI_2K = 0x100003D;
inline constexpr int OV_LEGACY_PROFILE_DCI_4K = 0x100003E;
inline constexpr int OV_LEGACY_PROFILE_J2K_END = 0x1000041;
inline constexpr int OV_LEGACY_PROFILE_MPEG4 = 0x1000046;
// Codec first, then container; the current name has them the other way round, 3GP_H263. A legacy
// symbol cannot be taken for a current one by its text.
inline constexpr int OV_LEGACY_PROFILE_H263_3GP = 0x1000048;
inline constexpr int OV_LEGACY_PROFILE_MPEG4_PSP = 0x1000049;
inline constexpr int OV_LEGACY_PROFILE_MPEG4_IPOD = 0x100004A;
inline constexpr int OV_LEGACY_PROFILE_MPEG4_3GP = 0x100004C;
inline constexpr int OV_LEGACY_PROFILE_AVS = 0x1000050;
inline constexpr int OV_LEGACY_PROFILE_DIVX_QMOBILE = 0x100005A;
inline constexpr int OV_LEGACY_PROFILE_DIVX_MOBILE = 0x100005B;
inline constexpr int OV_LEGACY_PROFILE_DIVX_HOME_THEATER = 0x100005C;
inline constexpr int OV_LEGACY_PROFILE_DIVX_HDTV = 0x100005D;
inline constexpr int OV_LEGACY_PROFILE_DIVX_1080 = 0x100005E;
// Not the same as OV_NO_PROFILE: this is a positive number, the base plus 100, so a test for a
// negative profile does not catch it.
inline constexpr int OV_LEGACY_PROFILE_NONE = 0x1000064;
inline constexpr int OV_LEGACY_PROFILE_RAW = 0x1000065;

/// The number of a symbol such as "H264_MAIN", the current one if there is also a legacy one; else OV_NO_PROFILE.
OV_API int ovSymToProfile(const char* symbol);
/// The symbol of a current or legacy number, valid for ever; empty when there is none.
OV_API const char* ovProfileToSym(int profile);
/// Turns the list indices that the oldest files hold into legacy numbers. Legacy and current numbers stay as they
/// are, and a negative one gives OV_NO_PROFILE.
OV_API int ovFixOldProfileNo(int profile);
/// The current number for a version-1 preset, or OV_NO_PROFILE. `settings` are those of the video encoder; it and
/// the two module names may be null.
OV_API int ovProfile2No(int oldProfile, int subProfile, const char* videoEncoder, const char* muxer,
                        const Any* settings);
