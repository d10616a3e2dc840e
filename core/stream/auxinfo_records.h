#pragma once

// The records that the identifiers of auxinfo.h carry. Plug-ins share them, so their layouts are fixed.

#include <cstdint>

// Access units

inline constexpr uint16_t OV_PICTURE_I = 1;
inline constexpr uint16_t OV_PICTURE_P = 2;
inline constexpr uint16_t OV_PICTURE_B = 3;
inline constexpr uint16_t OV_PICTURE_D = 4;

inline constexpr uint16_t OV_UNIT_SEQUENCE_HEADER = 1;  ///< The unit starts with a sequence header.
inline constexpr uint16_t OV_UNIT_GOP_HEADER = 2;       ///< The unit starts with a group-of-pictures header.

struct OvAuxVideoUnit {
  uint32_t length;       ///< The unit's bytes, already written into the stream.
  uint16_t pictureType;  ///< OV_PICTURE_ value
  uint16_t flags;        ///< OV_UNIT_ bits
  uint16_t svcdOffset;
  uint16_t pictureHeaderOffset;
  uint32_t firstFrameOffset;
  int64_t dts;
  int64_t pts;
};

/// Describes a sub-picture unit as well.
struct OvAuxAudioUnit {
  uint32_t length;  ///< The unit's bytes, already written into the stream.
  int64_t pts;
};

struct OvAuxVideoUnitStart {
  int32_t chapterState;
  int32_t timecodeFrame;
  int32_t timeStampFrame;
  int32_t flags;
};

struct OvAuxVideoUnitInfo {
  int64_t filePos;
  uint8_t numInSector;
  uint8_t frameType;
  int16_t temporalReference;
  int32_t forwardReference;
  int32_t codingOrder;
  int32_t displayOrder;
  int64_t pts;
};

struct [[gnu::packed]] OvAuxAudioUnitInfo {
  int64_t filePos;
  uint32_t numInSector;
  int64_t pts;
};

// Headers of MPEG streams

struct OvAuxPictureHeader {
  uint32_t pictureType;  ///< OV_PICTURE_ value
  int32_t temporalReference;
  int32_t repeatFirstField;
  int32_t vbvDelay;
  int32_t topFieldFirst;
  int32_t progressiveFrame;
};

struct OvAuxSequenceHeader {
  int32_t videoType;
  int32_t frameRateCode;
  int32_t bitRate;
  int32_t maxBitRate;
  int32_t pulldownFlag;
  int32_t vbvBufferSize;
};

struct OvAuxGopHeader {
  int32_t reserved;
  int32_t maxGovuLength;
  int32_t reorderingDelay;
  int32_t idrFrequency;
  int32_t idr;
};

struct OvAuxUserData {
  uint8_t tagName;
  uint8_t size;
};

struct OvAuxAudioHeader {
  int32_t version;
  int32_t layer;
  int32_t errorProtection;
  int32_t bitrateIndex;
  int32_t samplingFrequency;
  int32_t padding;
  int32_t extension;
  int32_t mode;
  int32_t modeExtension;
  int32_t copyright;
  int32_t original;
  int32_t emphasis;
};

// Streams

/// A sender's record may be longer.
struct OvAuxVideoStreamInfo {
  uint8_t id[4];
  int32_t length;
  int32_t programStreamFlag;
  int32_t streamId;
  int32_t pid;
  uint8_t reserved[80];
  int32_t sequenceHeaderLength;
};

/// A sender's record may be longer.
struct OvAuxAudioStreamInfo {
  uint8_t id[4];
  int32_t length;
  int32_t programStreamFlag;
  int32_t streamId;
  int32_t substreamId;
  int32_t pid;
  int32_t audioType;
  uint8_t reserved1[80];
  int32_t audioHeaderLength;
  uint8_t reserved2[84];
  int32_t privateHeaderLength;
};

struct OvAuxWmaStreamInfo {
  int32_t samplingFrequency;
  int32_t bitsPerSample;
  int32_t officialBitrate;
  int32_t channels;
  int32_t averageBytesPerSecond;
  int32_t samplesPerBlock;
  int32_t superBlockAlign;
  int32_t encodeOptions;
  int32_t blockAlign;
  float duration;
};

struct OvAuxWmvStreamInfo {
  int32_t width;
  int32_t height;
  int32_t aspectX;
  int32_t aspectY;
  int32_t frameRateNum;
  int32_t frameRateDenom;
  int32_t headerSize;
};

struct OvAuxDdStreamInfo {
  int32_t samplingFrequency;
  int32_t bitsPerSample;
  int32_t channels;
  int32_t averageBytesPerSecond;
  int32_t samplesPerBlock;
  int32_t fscod;
  int32_t bsid;
  int32_t frmsizcod;
  int32_t bsmod;
  int32_t acmod;
};

inline constexpr uint32_t OV_VIDEO_FORMAT_INTERLACED = 1;
inline constexpr uint32_t OV_VIDEO_FORMAT_PROGRESSIVE = 2;
inline constexpr uint32_t OV_VIDEO_FORMAT_HAS_PULLDOWN = 4;
inline constexpr uint32_t OV_VIDEO_FORMAT_TFF = 16;
inline constexpr uint32_t OV_VIDEO_FORMAT_BFF = 32;

struct OvAuxVideoFormat {
  uint16_t profile;
  uint16_t level;
  int32_t averageBitrate;
  int64_t averageTimePerFrame;
  int32_t width;
  int32_t height;
  int32_t pictureAspectX;
  int32_t pictureAspectY;
  uint8_t isVbr;
  uint8_t passNumber;
  uint8_t passType;
  uint32_t flags;  ///< OV_VIDEO_FORMAT_ bits
  int64_t statedTimePerFrame;
  uint8_t naluLength;
};

struct OvAuxStreamFormat {
  uint32_t majorType;                   ///< The kind of container.
  uint32_t mediaType;                   ///< The codec: 2 to 127 for video, 128 and above for audio.
  const OvAuxVideoFormat* videoFormat;  ///< Read only for a video codec; may be null.
};

// Time stamps and statistics

struct OvAuxTimeStamp {
  int64_t start;
  int64_t stop;
  uint32_t flags;
  uint32_t mode;
};

struct OvAuxTimecodeBreak {
  int32_t frame;
  int32_t timecode;
  int32_t dropFrame;
};

/// A sender's record may end after `sysClockValid`.
struct OvAuxSampleInfo {
  int64_t start;
  int64_t stop;
  int32_t size;
  uint8_t sampleStart;
  uint8_t timestampValid;
  int64_t absoluteOffset;
  uint8_t sysClockValid;
  int64_t sysClock;
};

struct OvAuxStatistics {
  int32_t framesIncoming;
  int32_t framesEncoded;
  int32_t elapsedMs;
  double summarySize;
  double averageBitrate;
  double averageSpeed;
  double psnrY;
  double psnrU;
  double psnrV;
  double psnrA;
  double overallPsnrY;
  double overallPsnrU;
  double overallPsnrV;
  double overallPsnrA;
  double minQp;
  double maxQp;
  double averageQp;
  double overallAverageQp;
};

struct OvAuxCpbFullness {
  int32_t initialFullness;
  int32_t finalFullness;
  int32_t removalDelay;
  int32_t fullnessUnits;
  int32_t bufferSizeBits;
};

struct OvAuxMuxStatistics {
  int64_t padding;
  int32_t computedMuxRate;
  int32_t queuedVideoUnits;
  int32_t queuedAudioUnits;
  int64_t videoPts;
  int64_t audioPts;
  int32_t videoUnderflows;
  int32_t audioUnderflows;
};

// Commands to file streams

/// Bytes to write over a part of the file. They are copied during the call.
struct [[gnu::packed]] OvAuxPatch {
  uint64_t position;
  const void* bytes;
  uint32_t size;
};

struct OvAuxFileRange {
  uint64_t position;
  uint64_t size;
  uint64_t reserved;
};

/// Turns a file that holds header, region, block into one that holds header, block, region.
struct OvAuxBlockMove {
  OvAuxFileRange header;  ///< Only its size is read.
  OvAuxFileRange block;
  OvAuxFileRange region;
};

inline constexpr uint32_t OV_WRITE_TRACE_COPYBYTES = 1;
inline constexpr uint32_t OV_WRITE_TRACE_REQUEST = 2;
inline constexpr uint32_t OV_WRITE_TRACE_CONFIRM = 3;

struct OvAuxWriteTrace {
  uint32_t kind;  ///< OV_WRITE_TRACE_ value
  uint32_t asked;
  uint32_t result;  ///< The bytes taken; for a request, those asked or 0.
};

inline constexpr uint32_t OV_NAV_PACK_VIDEO = 1;  ///< The unit holds video.

/// A DVD navigation pack, and the video object unit that it begins.
struct OvAuxNavPack {
  uint32_t sector;    ///< Within the pack's own file.
  uint32_t duration;  ///< In 90 kHz ticks.
  uint32_t flags;     ///< OV_NAV_PACK_ bits
};

struct OvAuxSyncValue {
  int32_t list;
  int32_t value;  ///< Audio: a distance in sectors. Sub-pictures: a sector, read as unsigned.
};
