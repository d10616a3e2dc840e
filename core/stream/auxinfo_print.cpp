// OvAuxInfoDbg: the text form of every auxiliary record.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/status.h"
#include "core/stream/auxinfo.h"
#include "core/stream/auxinfo_observer.h"
#include "core/stream/detail/names.h"

namespace {

constexpr NamedValue kPictureTypes[] = {
    {OV_PICTURE_I, "I"}, {OV_PICTURE_P, "P"}, {OV_PICTURE_B, "B"}, {OV_PICTURE_D, "D"}};

constexpr NamedValue kContainers[] = {{0, "elementary"},
                                      {1, "PES"},
                                      {2, "PVA"},
                                      {3, "MPEG 1 system"},
                                      {4, "MPEG 2 program"},
                                      {5, "MPEG 2 transport"},
                                      {6, "MXF"},
                                      {7, "MP4"},
                                      {8, "AVI"},
                                      {9, "MKV"},
                                      {10, "ASF"}};

constexpr NamedValue kCodecs[] = {
    {2, "MPEG 1 video"},     {3, "MPEG 2 video"},        {4, "MPEG 4 video"},      {5, "H.263 video"},
    {10, "H.264 video"},     {15, "VC-1 video"},         {20, "DV video"},         {25, "J2K video"},
    {30, "VC-3 video"},      {35, "DivX 3 video"},       {36, "DivX 4 video"},     {131, "MPEG 1 audio"},
    {132, "MPEG 2 audio"},   {140, "AAC generic audio"}, {141, "AAC RAW audio"},   {142, "AAC LATM audio"},
    {143, "AAC ADTS audio"}, {150, "AC3 audio"},         {151, "AC3+ audio"},      {160, "AMR audio"},
    {165, "WMA audio"},      {170, "SDDS audio"},        {172, "DTS audio"},       {201, "PCM audio"},
    {202, "DVD LPCM audio"}, {210, "AES3 302 audio"},    {211, "AES3 332 audio"},  {212, "AES3 382 audio"},
    {213, "AES3 331 audio"}, {214, "BWF audio"},         {230, "TWOS LPCM audio"}, {231, "QT PCM audio"},
    {240, "AIFF audio"},     {241, "ALAW audio"}};
constexpr uint32_t kFirstVideoCodec = 2;
constexpr uint32_t kFirstAudioCodec = 128;

constexpr NamedValue kVideoFormatFlags[] = {{OV_VIDEO_FORMAT_INTERLACED, "INTERLACED"},
                                            {OV_VIDEO_FORMAT_PROGRESSIVE, "PROGRESSIVE"},
                                            {OV_VIDEO_FORMAT_HAS_PULLDOWN, "HAS_PULLDOWN"},
                                            {OV_VIDEO_FORMAT_TFF, "TFF"},
                                            {OV_VIDEO_FORMAT_BFF, "BFF"}};

// Unsigned fields are printed as signed ones of their width.
template <std::integral T>
void field(const char* label, T value) {
  ov_dbg()->info("%s %lld", label, sizeof(T) == 8 ? static_cast<long long>(value) : int32_t(value));
}

void field(const char* label, double value) { ov_dbg()->info("%s %f", label, value); }

void field(const char* label, const char* text) { ov_dbg()->info("%s %s", label, text); }

void printId(const uint8_t (&id)[4]) {
  ov_dbg()->info("ID [%d, %d, %d, %d] (%c, %c, %c, %c)", id[0], id[1], id[2], id[3], id[0], id[1], id[2], id[3]);
}

std::string videoFormatFlagsText(uint32_t flags) {
  std::string text;
  for (const auto& [bit, name] : kVideoFormatFlags) {
    if (!(flags & bit)) continue;
    if (!text.empty()) text += '|';
    text += name;
  }
  return text.empty() ? "N/A" : text;
}

// A sender's record may be unaligned, and shorter than ours.
template <class Record>
Record copyOf(const void* info, size_t size) {
  Record record{};
  std::memcpy(&record, info, std::min(size, sizeof record));
  return record;
}

void print(const OvAuxStatistics& r) {
  field("frames incoming", r.framesIncoming);
  field("frames encoded", r.framesEncoded);
  field("time_ms_ellapsed", r.elapsedMs);
  field("summary_size", r.summarySize);
  field("average br", r.averageBitrate);
  field("average speed", r.averageSpeed);
  field("current psnr y", r.psnrY);
  field("current psnr u", r.psnrU);
  field("current psnr v", r.psnrV);
  field("current psnr a", r.psnrA);
  field("overall psnr y", r.overallPsnrY);
  field("overall psnr u", r.overallPsnrU);
  field("overall psnr v", r.overallPsnrV);
  field("overall psnr a", r.overallPsnrA);
  field("min qp", r.minQp);
  field("max qp", r.maxQp);
  field("avg qp", r.averageQp);
  field("overall avg qp", r.overallAverageQp);
}

void print(const OvAuxVideoUnit& r) {
  field("length", r.length);
  field("type", nameOf(kPictureTypes, r.pictureType, "?"));
  ov_dbg()->info("flags (%X)%s%s", r.flags, r.flags & OV_UNIT_SEQUENCE_HEADER ? "SEQHDR " : "",
                 r.flags & OV_UNIT_GOP_HEADER ? "GOPHDR " : "");
  field("svcd_offset", r.svcdOffset);
  field("pict_hdr_offset", r.pictureHeaderOffset);
  field("first_frame_offset", r.firstFrameOffset);
  field("PTS", r.pts);
  field("DTS", r.dts);
}

void print(const OvAuxAudioUnit& r) {
  field("length", r.length);
  field("PTS", r.pts);
}

void print(const OvAuxVideoUnitStart& r) {
  field("chapter_state", r.chapterState);
  field("tc_frame_nr", r.timecodeFrame);
  field("ts_frame_nr", r.timeStampFrame);
  field("flags", r.flags);
}

void print(const OvAuxVideoStreamInfo& r) {
  printId(r.id);
  field("length", r.length);
  field("program_stream_flag", r.programStreamFlag);
  field("stream_id", r.streamId);
  field("pid", r.pid);
  field("seqhdr_length", r.sequenceHeaderLength);
}

void print(const OvAuxAudioStreamInfo& r) {
  printId(r.id);
  field("length", r.length);
  field("program_stream_flag", r.programStreamFlag);
  field("stream_id", r.streamId);
  field("substream_id", r.substreamId);
  field("PID", r.pid);
  field("audio_type", r.audioType);
  field("audhdr_length", r.audioHeaderLength);
  field("pvt1hdr_length", r.privateHeaderLength);
}

void print(const OvAuxVideoUnitInfo& r) {
  field("filePos", r.filePos);
  field("PTS", r.pts);
  field("num_in_sector", r.numInSector);
  field("frame_type", r.frameType);
  field("temp_ref", r.temporalReference);
  field("forw_ref_frame", r.forwardReference);
  field("coding_order", r.codingOrder);
  field("display_order", r.displayOrder);
}

void print(const OvAuxAudioUnitInfo& r) {
  field("filePos", r.filePos);
  field("PTS", r.pts);
  field("num_in_sector", r.numInSector);
}

void print(const OvAuxTimeStamp& r) {
  field("rtStart", r.start);
  field("rtStop", r.stop);
  ov_dbg()->info("flags %x, mode %x", r.flags, r.mode);
}

void print(const OvAuxCpbFullness& r) {
  field("initial fullness", r.initialFullness);
  field("final fullness", r.finalFullness);
  field("removal delay", r.removalDelay);
  field("fullness units", r.fullnessUnits);
  field("buffer size in bits", r.bufferSizeBits);
}

void print(const OvAuxTimecodeBreak& r) {
  field("frame_nr", r.frame);
  field("time code", r.timecode);
  field("drop frame", r.dropFrame);
}

void print(const OvAuxMuxStatistics& r) {
  field("padding", r.padding);
  field("mux_rate_computed", r.computedMuxRate);
  field("num_units_queued_v", r.queuedVideoUnits);
  field("num_units_queued_a", r.queuedAudioUnits);
  field("current pts_v", r.videoPts);
  field("current pts_a", r.audioPts);
  field("video underflows", r.videoUnderflows);
  field("audio underflows", r.audioUnderflows);
}

void print(const OvAuxWmaStreamInfo& r) {
  field("sampling_frequency", r.samplingFrequency);
  field("bits_per_sample", r.bitsPerSample);
  field("official_bitrate", r.officialBitrate);
  field("num_channels", r.channels);
  field("average_bytes_per_second", r.averageBytesPerSecond);
  field("samples_per_block", r.samplesPerBlock);
  field("super_block_align", r.superBlockAlign);
  field("encode_options", r.encodeOptions);
  field("block_align", r.blockAlign);
  field("duration", r.duration);
}

void print(const OvAuxWmvStreamInfo& r) {
  field("width", r.width);
  field("height", r.height);
  field("aspect x", r.aspectX);
  field("aspect y", r.aspectY);
  field("frame_rate_num", r.frameRateNum);
  field("frame_rate_denom", r.frameRateDenom);
  field("hdr_size", r.headerSize);
}

void print(const OvAuxDdStreamInfo& r) {
  field("sampling_frequency", r.samplingFrequency);
  field("bits_per_sample", r.bitsPerSample);
  field("num_channels", r.channels);
  field("average_bytes_per_second", r.averageBytesPerSecond);
  field("samples_per_block", r.samplesPerBlock);
  field("fscod", r.fscod);
  field("bsid", r.bsid);
  field("frmsizcod", r.frmsizcod);
  field("bsmod", r.bsmod);
  field("acmod", r.acmod);
}

void print(const OvAuxAudioHeader& r) {
  field("version", r.version);
  field("lay", r.layer);
  field("error_protection", r.errorProtection);
  field("bitrate index", r.bitrateIndex);
  field("sampling frequency", r.samplingFrequency);
  field("padding", r.padding);
  field("extension", r.extension);
  field("mode", r.mode);
  field("mode_ext", r.modeExtension);
  field("copyright", r.copyright);
  field("original", r.original);
  field("emphasis", r.emphasis);
}

void print(const OvAuxVideoFormat& r) {
  field("profile", r.profile);
  field("level", r.level);
  field("avg bitrate", r.averageBitrate);
  field("avg time_per_frame", r.averageTimePerFrame);
  field("width", r.width);
  field("height", r.height);
  field("pic AR X", r.pictureAspectX);
  field("pic AR Y", r.pictureAspectY);
  field("is vbr", r.isVbr);
  field("pass num", r.passNumber);
  field("pass type", r.passType);
  ov_dbg()->info("flags %x (%s)", r.flags, videoFormatFlagsText(r.flags).c_str());
  field("stated time_per_frame", r.statedTimePerFrame);
  field("nalu_len", r.naluLength);
}

void print(const OvAuxStreamFormat& r) {
  field("major type", nameOf(kContainers, r.majorType, "unknown"));
  field("media type", nameOf(kCodecs, r.mediaType, "unknown"));
  if (r.mediaType >= kFirstVideoCodec && r.mediaType < kFirstAudioCodec && r.videoFormat) {
    print(copyOf<OvAuxVideoFormat>(r.videoFormat, offsetof(OvAuxVideoFormat, naluLength) + 1));
  }
}

void print(const OvAuxPictureHeader& r) {
  field("pict type", nameOf(kPictureTypes, r.pictureType, "?"));
  field("temp ref", r.temporalReference);
  field("repeat first field", r.repeatFirstField);
  field("vbv delay", r.vbvDelay);
  field("top field first", r.topFieldFirst);
  field("progressive frame", r.progressiveFrame);
}

void print(const OvAuxSequenceHeader& r) {
  field("video type", r.videoType);
  field("frame rate code", r.frameRateCode);
  field("bit rate", r.bitRate);
  field("max bit rate", r.maxBitRate);
  field("pulldown flag", r.pulldownFlag);
  field("vbv_buffer_size", r.vbvBufferSize);
}

void print(const OvAuxGopHeader& r) {
  field("max_govu_length", r.maxGovuLength);
  field("reordering delay", r.reorderingDelay);
  field("idr frequency", r.idrFrequency);
  field("IDR", r.idr);
}

void print(const OvAuxUserData& r) {
  field("tag_name", r.tagName);
  field("size", r.size);
}

void print(const OvAuxPatch& r) {
  field("seekPos", r.position);
  field("bfr_size", r.size);
}

template <class Record>
void printAs(const void* info, size_t size) {
  if (size >= sizeof(Record)) print(copyOf<Record>(info, size));
}

void printSampleInfo(const void* info, size_t size) {
  if (size <= offsetof(OvAuxSampleInfo, sysClockValid)) return;
  const auto r = copyOf<OvAuxSampleInfo>(info, size);
  field("bTimestampValid", r.timestampValid);
  if (r.timestampValid) {
    field("rtStart", r.start);
    field("rtStop", r.stop);
  }
  field("cbSize", r.size);
  field("bSampleStart", r.sampleStart);
  field("cbAbsoluteOffset", r.absoluteOffset);
  field("bSysClockValid", r.sysClockValid);
  if (r.sysClockValid && size >= sizeof r) field("bSysClock", r.sysClock);
}

struct Layout {
  uint32_t id;
  const char* firstLine;
  void (*printFields)(const void* info, size_t size) = nullptr;
  const char* lastLine = nullptr;
};

constexpr Layout kLayouts[] = {
    {STATISTIC_INFO, "STATISTIC_INFO", printAs<OvAuxStatistics>, "STATISTIC_INFO END"},
    {VIDEO_AU_CODE, "VIDEO_AU_CODE ", printAs<OvAuxVideoUnit>, "VIDEO_AU_CODE END"},
    {AUDIO_AU_CODE, "AUDIO_AU_CODE ", printAs<OvAuxAudioUnit>, "AUDIO_AU_CODE END"},
    {SP_AU_CODE, "SP_AU_CODE ", printAs<OvAuxAudioUnit>, "SP_AU_CODE END"},
    {VIDEO_AU_START, "VIDEO_AU_START", printAs<OvAuxVideoUnitStart>, "VIDEO_AU_START END"},
    {STREAM_END_CODE, "[STREAM_END_CODE]"},
    {VIDEO_STREAM_INFO, "VIDEO_STREAM_INFO", printAs<OvAuxVideoStreamInfo>, "VIDEO_STREAM_INFO END"},
    {AUDIO_STREAM_INFO, "AUDIO STREAM INFO", printAs<OvAuxAudioStreamInfo>, "AUDIO STREAM INFO END"},
    {VIDEO_AU_INFO, "VIDEO AU INFO", printAs<OvAuxVideoUnitInfo>, "VIDEO AU INFO END"},
    {AUDIO_AU_INFO, "AUDIO_AU_INFO", printAs<OvAuxAudioUnitInfo>, "AUDIO_AU_INFO END"},
    {TIME_STAMP_INFO, "TIME_STAMP_INFO", printAs<OvAuxTimeStamp>, "TIME_STAMP_INFO END"},
    {CPB_FULLNESS, "CPB FULLNESS", printAs<OvAuxCpbFullness>, "CPB FULLNESS END"},
    {TIMECODE_BREAK, "TIMECODE BREAK", printAs<OvAuxTimecodeBreak>, "TIMECODE BREAK END"},
    {SAMPLE_INFO, "SAMPLE_INFO", printSampleInfo, "SAMPLE_INFO END"},
    {MUX_STATISTIC_INFO, "MUX_STATISTIC_INFO", printAs<OvAuxMuxStatistics>, "MUX_STATISTIC_INFO END"},
    {WMA_STREAM_INFO, "WMA_STREAM_INFO", printAs<OvAuxWmaStreamInfo>, "WMA_STREAM_INFO END"},
    {WMV_STREAM_INFO, "WMV_STREAM_INFO", printAs<OvAuxWmvStreamInfo>, "WMV_STREAM_INFO END"},
    {DD_STREAM_INFO, "DD_STREAM_INFO", printAs<OvAuxDdStreamInfo>, "DD_STREAM_INFO END"},
    {AUDIO_SYNC_CODE, "AUDIO SYNC CODE", printAs<OvAuxAudioHeader>, "AUDIO SYNC CODE END"},
    {STREAM_FORMAT_INFO, "STREAM_FORMAT_INFO", printAs<OvAuxStreamFormat>, "STREAM_FORMAT_INFO_END"},
    {ID_PICTURE_START_CODE, "PIC START CODE", printAs<OvAuxPictureHeader>, "PIC START CODE END"},
    {ID_SEQ_START_CODE, "SEQ START CODE", printAs<OvAuxSequenceHeader>, "SEQ START CODE END"},
    {ID_GOP_START_CODE, "GOP START CODE", printAs<OvAuxGopHeader>, "GOP START CODE END"},
    {ID_USER_START_CODE, "USERDATA INFO", printAs<OvAuxUserData>, "USERDATA INFO END"},
    {ID_EXT_START_CODE, "[ID EXT START CODE]"},
    {ID_SEQ_END_CODE, "[ID SEQ END CODE]"},
    {BUF_SEEK_INFO, "BUF_SEEK_INFO", printAs<OvAuxPatch>, "BUF_SEEK_INFO END"},
};

}  // namespace

int OvAuxInfoDbg::auxCb(unsigned int, unsigned int id, void* info, unsigned int size) {
  const Layout* layout = std::ranges::find(kLayouts, id, &Layout::id);
  if (layout == std::end(kLayouts)) {
    ov_dbg()->info("UNKNOWN AU id=%d", int(id));
    return OV_OK;
  }
  ov_dbg()->info("%s", layout->firstLine);
  if (layout->printFields && info) layout->printFields(info, size);
  if (layout->lastLine) ov_dbg()->info("%s", layout->lastLine);
  return OV_OK;
}
