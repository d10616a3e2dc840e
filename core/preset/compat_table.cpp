// The encoders that each muxer takes.

#include "core/preset/detail/table_names.h"
#include "core/preset/detail/tables.h"

using namespace table_names;

namespace {

// Each row names a muxer and then the encoders that it takes. The entries are modules, not
// formats, so every encoder of a format must be listed by itself: kMxfMux takes kH264Broadcast but
// not kH264. Some rows build on others and should be compared when one changes: kTsOldMux has the
// encoders of kPsMux and kVc1, kTsMux adds kMpeg4 to those, and kDvAviMux joins the rows of
// kDvOldMux and kDvMux.
const CompatRow kRows[] = {
    {kRawMux, {kRawVideo,      kRawAudio, kMpeg2,      kMpegAudio,      kVc1,          kJpeg2000, kH264,
               kH264Broadcast, kH264Cuda, kH264Opencl, kH264MediaSdk,   kH264Hardware, kSvc,      kAac,
               kAc3,           kAc3Pro,   kEac3Pro,    kMpeg4,          kAmr,          kAvs,      kDivxH264,
               kDivx,          kVc3,      kDts,        kH264Alternative}},
    {kRawAviMux, {kRawVideo, kRawAudio}},
    {kPsMux,
     {kMpeg2, kMpegAudio, kLpcm, kH264, kH264Broadcast, kH264Cuda, kH264Opencl, kH264MediaSdk, kH264Hardware, kAac,
      kAc3, kAc3Pro, kEac3Pro}},
    {kTsOldMux,
     {kMpeg2, kMpegAudio, kLpcm, kH264, kH264Broadcast, kH264Cuda, kH264Opencl, kH264MediaSdk, kH264Hardware, kVc1,
      kAac, kAc3, kAc3Pro, kEac3Pro}},
    {kTsMux,
     {kMpeg2, kMpegAudio, kLpcm, kH264, kH264Broadcast, kH264Cuda, kH264Opencl, kH264MediaSdk, kH264Hardware, kVc1,
      kAac, kAc3, kAc3Pro, kEac3Pro, kMpeg4}},
    {kMp4Mux,
     {kMpeg2, kLpcm, kH264, kH264Broadcast, kH264Cuda, kH264Opencl, kH264MediaSdk, kH264Hardware, kAac, kAc3Pro,
      kEac3Pro, kMpeg4, kAmr, kDts}},
    {kAsfMux, {kVc1, kWma}},
    {kMj2Mux, {kJpeg2000, kLpcm, kAac}},
    {kMp4BroadcastMux, {kH264, kH264Broadcast, kH264Hardware, kAac, kAc3Pro, kEac3Pro, kDts}},
    {kMxfMux, {kH264Broadcast, kH264Cuda, kH264Opencl, kMpeg2, kLpcm, kDvOld, kDv, kJpeg2000, kVc3}},
    {kMatroskaMux, {kAac, kAc3Pro, kEac3Pro, kDivxH264, kDivx, kMp3, kDts, kH264Alternative}},
    {kMp4DivxMux, {kAac, kAc3Pro, kEac3Pro, kDivxH264, kDts, kH264Alternative}},
    {kDvOldMux, {kDvOld, kDummyAudio}},
    {kDvMux, {kDv, kDummyAudio}},
    {kDvAviMux, {kDvOld, kDv, kDummyAudio}},
    {kDmfMux, {kAc3Pro, kEac3Pro, kDivx, kMp3}},
    {kMultiviewRawMux, {kMvc, kRawAudio, kMpegAudio, kAac, kAc3, kAc3Pro, kEac3Pro}},
};

}  // namespace

// The span views the array without copying it, and stays valid because kRows has static storage
// duration.
std::span<const CompatRow> compatTable() { return kRows; }
