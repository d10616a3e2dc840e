#pragma once

// The identifiers of `bufstream::auxinfo`, with the record (auxinfo_records.h) that each carries. Plug-ins rely on the
// values, several of which differ by a single zero.

#include <cstdint>

#include "core/base/export.h"
#include "core/stream/auxinfo_records.h"

// MPEG start codes
inline constexpr uint32_t ID_PICTURE_START_CODE = 0x100;  ///< OvAuxPictureHeader
inline constexpr uint32_t ID_SLICE_MIN_START = 0x101;
inline constexpr uint32_t ID_USER_START_CODE = 0x1b2;  ///< OvAuxUserData
inline constexpr uint32_t ID_SEQ_START_CODE = 0x1b3;   ///< OvAuxSequenceHeader
inline constexpr uint32_t ID_EXT_START_CODE = 0x1b5;
inline constexpr uint32_t ID_SEQ_END_CODE = 0x1b7;
inline constexpr uint32_t ID_GOP_START_CODE = 0x1b8;  ///< OvAuxGopHeader
inline constexpr uint32_t ID_ISO_END_CODE = 0x1b9;
inline constexpr uint32_t ID_PACK_START_CODE = 0x1ba;
inline constexpr uint32_t ID_SYSTEM_START_CODE = 0x1bb;
inline constexpr uint32_t ID_PREFIX_START_CODE = 0x1ff;

// Transport flavours and seek requests
inline constexpr uint32_t TS_MICROMV = 0xc0001;
inline constexpr uint32_t TS_DVB = 0xc0002;
inline constexpr uint32_t TS_DVHS = 0xc0004;
inline constexpr uint32_t BUF_SEEK_INFO = 0xc0011;  ///< OvAuxPatch
inline constexpr uint32_t BUF_SEEK_SAMPLE_INFO = 0xc0012;
inline constexpr uint32_t BUF_SEEK_STREAM_INFO = 0xc0014;
inline constexpr uint32_t BUF_SEEK_UPDATE_SETTINGS = 0xc0015;
inline constexpr uint32_t BUF_SEEK_RESET = 0xc0016;
inline constexpr uint32_t BUF_SEEK_REMOVE_STREAM = 0xc0017;
inline constexpr uint32_t BUF_SEEK_INIT_OUTPUT = 0xc0018;
inline constexpr uint32_t BUF_SEEK_MSTART = 0xc0019;
inline constexpr uint32_t BUF_SEEK_REORDER = 0xc0020;  ///< OvAuxBlockMove

// Access units, each described after its bytes, and the course of a stream
inline constexpr uint32_t UNSPECIFIED_AU = 0xf0000;
inline constexpr uint32_t VIDEO_AU_CODE = 0xf0001;   ///< OvAuxVideoUnit
inline constexpr uint32_t AUDIO_AU_CODE = 0xf0002;   ///< OvAuxAudioUnit
inline constexpr uint32_t SP_AU_CODE = 0xf0004;      ///< OvAuxAudioUnit
inline constexpr uint32_t VIDEO_AU_START = 0xf0008;  ///< OvAuxVideoUnitStart
inline constexpr uint32_t BYTECOUNT_INFO = 0xf0010;  ///< Answers a uint64_t: the bytes written or read.
inline constexpr uint32_t FLUSH_BUFFER = 0xf0020;    ///< Flushes the file, but not the stream's own buffer.
inline constexpr uint32_t SPLIT_OUTPUT = 0xf0040;    ///< Starts the next output file.
inline constexpr uint32_t STREAM_END_CODE = 0xf0080;
inline constexpr uint32_t VIDEO_STREAM_INFO = 0xf0100;  ///< OvAuxVideoStreamInfo
inline constexpr uint32_t VIDEO_AU_INFO = 0xf0200;      ///< OvAuxVideoUnitInfo
inline constexpr uint32_t AUDIO_STREAM_INFO = 0xf0400;  ///< OvAuxAudioStreamInfo
inline constexpr uint32_t AUDIO_AU_INFO = 0xf0800;      ///< OvAuxAudioUnitInfo

// Time stamps and statistics
inline constexpr uint32_t TIME_STAMP_INFO = 0xf000000;     ///< OvAuxTimeStamp
inline constexpr uint32_t STATISTIC_INFO = 0xf000001;      ///< OvAuxStatistics
inline constexpr uint32_t CPB_FULLNESS = 0xf000002;        ///< OvAuxCpbFullness
inline constexpr uint32_t TIMECODE_BREAK = 0xf000004;      ///< OvAuxTimecodeBreak
inline constexpr uint32_t SAMPLE_INFO = 0xf001000;         ///< OvAuxSampleInfo
inline constexpr uint32_t MUX_STATISTIC_INFO = 0xf001001;  ///< OvAuxMuxStatistics

// Information of particular codecs and containers
inline constexpr uint32_t WMA_STREAM_INFO = 0x1f000000;  ///< OvAuxWmaStreamInfo
inline constexpr uint32_t WMV_STREAM_INFO = 0x1f000010;  ///< OvAuxWmvStreamInfo
inline constexpr uint32_t DD_STREAM_INFO = 0x1f000100;   ///< OvAuxDdStreamInfo
inline constexpr uint32_t DMFA_STREAM_INFO = 0x2f000000;
inline constexpr uint32_t DMFV_STREAM_INFO = 0x2f000001;
inline constexpr uint32_t STREAM_FORMAT_INFO = 0xf0000000;  ///< OvAuxStreamFormat
inline constexpr uint32_t AUDIO_SYNC_CODE = 0xfff00000;     ///< OvAuxAudioHeader

// File streams
inline constexpr uint32_t WRITE_TRACE_INFO = 153;        ///< OvAuxWriteTrace, with the param OV_WRITE_TRACE_PARAM
inline constexpr uint32_t SPLIT_COUNT_INFO = 0xf00001;   ///< Answers a uint32_t: the files started by splits.
inline constexpr uint32_t FILENAME_INFO = 0xf00002;      ///< Answers the current file's name in char16_t, if it fits.
inline constexpr uint32_t SWAP_BYTES_16 = 0xf00004;      ///< From here on the reader exchanges the bytes of each pair.
inline constexpr uint32_t FILESIZE_INFO = 0xf00008;      ///< Answers a uint64_t.
inline constexpr uint32_t BUF_SEEK_POSITION = 0xf00010;  ///< An int64_t offset; the param is an OV_SEEK_FROM_ origin.
inline constexpr uint32_t BUF_MODE_WRITE = 0xf00020;
inline constexpr uint32_t BUF_MODE_READ = 0xf00040;

// DVD navigation: what a muxer reports so that the file writer can complete its navigation packs at close
inline constexpr uint32_t DVD_NAV_START = 0xf1000;     ///< Starts tracking; reports before it are ignored.
inline constexpr uint32_t DVD_NAV_PACK = 0xf2000;      ///< OvAuxNavPack
inline constexpr uint32_t DVD_VOB_END_PTM = 0xf4000;   ///< A uint32_t: the end time of the current file.
inline constexpr uint32_t DVD_NAV_NO_PATCH = 0xf8000;  ///< Leaves the packs as they were written.
inline constexpr uint32_t DVD_MENU_HLI = 0xe0020;      ///< Also sets the highlight and button end times.
inline constexpr uint32_t DVD_CELL_START = 0xe0080;    ///< The next pack begins a cell.
inline constexpr uint32_t DVD_ASYNC_NEW = 0xe0101;     ///< Returns the index of a new audio list, or -1.
inline constexpr uint32_t DVD_ASYNC_VALUE = 0xe0102;   ///< OvAuxSyncValue, one for each pack
inline constexpr uint32_t DVD_SPSYNC_NEW = 0xe0201;    ///< Returns the index of a new sub-picture list, or -1.
inline constexpr uint32_t DVD_SPSYNC_VALUE = 0xe0202;  ///< OvAuxSyncValue, one for each pack
inline constexpr uint32_t DVD_ASYNC_LIMIT = 0xe0203;   ///< The param is the last sector that audio may point at.

// Metadata store; the param is the index of the file
inline constexpr uint32_t MD_OPEN_WRITE = 0x100001;
inline constexpr uint32_t MD_OPEN_READ = 0x100002;
inline constexpr uint32_t MD_CLOSE = 0x100003;
inline constexpr uint32_t MD_WRITE = 0x100004;  ///< Writes all of the info, or fails.
inline constexpr uint32_t MD_READ = 0x100005;   ///< Fills all of the info, or fails.
inline constexpr uint32_t MD_REWIND = 0x100006;
inline constexpr uint32_t MD_DELETE = 0x100007;           ///< Fails while the file is open.
inline constexpr uint32_t MD_DELETE_ON_CLOSE = 0x100008;  ///< Closing the store will delete all its files.
inline constexpr uint32_t MD_SIZE = 0x100009;             ///< Answers a uint32_t: the size of the open file.

inline constexpr uint32_t OV_WRITE_TRACE_PARAM = 0xb10b;

inline constexpr uint32_t OV_SEEK_FROM_START = 0;
inline constexpr uint32_t OV_SEEK_FROM_CURRENT = 1;
inline constexpr uint32_t OV_SEEK_FROM_END = 2;

/// The identifier's name for trace lines, or "?". The commands of particular streams and the WMA and WMV records have
/// no name.
OV_API const char* auxinfo_id_name(uint32_t id);
