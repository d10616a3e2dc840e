// The members of OvUtil that set up an encode pipe.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/util.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/stream_path.h"
#include "core/transcode/detail/encoder_ranges.h"
#include "core/transcode/encode_pipe.h"
#include "core/value/bitrate.h"
#include "core/value/framerate.h"
#include "core/value/geometry.h"

namespace {

// The maximum of a variable bit rate over its target, where the encoder has no ratio of its own.
constexpr double kDefaultPeakFactor = 1.3;

// Tries the exact rate first and then near variants, stopping at the first one the encoder
// accepts. Each variant is a copy of `rate` with one property changed, so the changes never add
// up: no pulldown, the other drop-frame setting, the other scan type. When all are refused,
// nothing is reported.
void setFramerateOrVariant(OvCodec& encoder, const OvFramerate& rate) {
  std::vector<OvFramerate> attempts = {rate};
  if (rate.pulldown() != OV_PULLDOWN_NONE) attempts.emplace_back(rate).setPulldown(OV_PULLDOWN_NONE);
  if (rate.is29p() || rate.is59i()) attempts.emplace_back(rate).setDf(!rate.df());
  attempts.emplace_back(rate).setInterlaced(rate.interlaced() ? OV_PROGRESSIVE : OV_TOP_FIELD_FIRST);
  for (const OvFramerate& attempt : attempts) {
    if (trySetParam(encoder, "framerate", attempt) == OV_OK) return;
  }
}

OvBitrate currentBitrate(const OvCodec& encoder) { return encoder.getParam("bitrate").asBitrate(); }

// Returns their sum.
int64_t appendTargets(const OvEncodePipe& pipe, int type, AnyVector& targets) {
  // Summed in 64 bits, as the targets of several streams together can exceed an int.
  int64_t sum = 0;
  for (int i = 0; i < pipe.nrStreams(type); ++i) {
    sum += targets.append(currentBitrate(*pipe.encoder(type, i)).target).asInt32();
  }
  return sum;
}

// The bounds are exclusive: a total of 499'999 gives 32'000, 500'000 already gives 64'000, and
// 10'000'000 or more gives the largest share. The share is for one stream and is not divided when
// there are several.
int audioShare(int total) {
  constexpr struct {
    int totalBelow;
    int share;
  } kSteps[] = {{500'000, 32'000}, {700'000, 64'000}, {1'000'000, 128'000}, {10'000'000, 224'000}};
  constexpr int kLargestShare = 384'000;
  for (const auto& [totalBelow, share] : kSteps) {
    if (total < totalBelow) return share;
  }
  return kLargestShare;
}

// Of several records of one type the last counts.
Any allowedBitrates(const OvCodec& encoder, int type) {
  return bitrateRangesOfType(encoder.getParam("bitrateRange"), type).popBack();
}

// Takes the constant rate nearest to `share` among those the encoder allows. Without such a rate
// the encoder's current one is kept, so the result can differ from the share.
OvBitrate chooseAudioRate(const OvCodec& encoder, int share) {
  const auto target = nearestListed(allowedBitrates(encoder, OV_BITRATE_CBR), share);
  return target ? OvBitrate(OV_BITRATE_CBR, *target) : currentBitrate(encoder);
}

// Keeps the encoder's mode if it is constant or variable; otherwise takes constant where the
// encoder gives a range for it, else variable. Without a range for the chosen mode the current
// rate is returned and `share` has no effect.
OvBitrate chooseVideoRate(const OvCodec& encoder, int share) {
  const OvBitrate current = currentBitrate(encoder);
  int type = current.type;
  if (type != OV_BITRATE_CBR && type != OV_BITRATE_VBR) {
    type = allowedBitrates(encoder, OV_BITRATE_CBR).isPair() ? OV_BITRATE_CBR : OV_BITRATE_VBR;
  }
  const Any range = allowedBitrates(encoder, type);
  if (!range.isPair()) return current;

  const auto [low, high] = range.asPair();
  const int target = limitTo(share, low, high);
  if (type == OV_BITRATE_CBR) return {type, target};
  // A zero target has to be caught here, as the scaling below divides by it. A target of 4'000'000
  // gets a maximum of 5'200'000, or `high` if that is less.
  if (current.type != OV_BITRATE_VBR || current.target == 0) {
    return {type, target, 0, std::min(high, truncateTo<int>(target * kDefaultPeakFactor))};
  }
  // Keeps the ratio of maximum to target: with 4'000'000 and 6'000'000 set, a new target of
  // 2'000'000 gets a maximum of 3'000'000.
  return {type, target, current.min, std::min(high, saturateTo<int>(mulDiv(target, current.max, current.target)))};
}

}  // namespace

void OvUtil::matchParams(const OvDecodePipe* decoder, int type, OvEncodePipe* pipe, const AnyVector& names) {
  if (!decoder || !pipe) return;
  if ((type == OV_STREAM_VIDEO || type == OV_STREAM_AUDIO) && decoder->nrStreams(type) < 1) {
    return ov_dbg()->error("OvUtil::matchParams Invalid %s stream nr", OvStreamPath::typeName(type));
  }
  if (type != OV_STREAM_VIDEO) type = OV_STREAM_AUDIO;
  OvEncoder* encoder = pipe->encoder(type, 0);
  if (!encoder) return ov_dbg()->error("OvUtil::matchParams - No encoder");

  for (const Any& entry : names) {
    const std::string name = entry.utf8();
    // The path names stream 0, so the value comes from the decoder's first stream of the type and
    // goes to the first encoder of that type.
    const Any value = decoder->getParam(OvStreamPath{type, 0, name.c_str()}.text().c_str());
    if (!value.isValid()) {
      ov_dbg()->warning("Can not match param:%s", name.c_str());
    } else if (name == "framerate" && value.isFramerate()) {
      // Only the frame rate has fallbacks. Other values are tried once and a refusal is ignored,
      // so one bad name does not keep the rest from being matched.
      setFramerateOrVariant(*encoder, value.asFramerate());
    } else {
      trySetParam(*encoder, name.c_str(), value);
    }
  }
}

// Appends to the lists without clearing them, unlike `targetBitrate`.
void OvUtil::getRates(const OvEncodePipe* pipe, AnyVector& video, AnyVector& audio, int* rest) {
  OV_ASSERT(pipe);
  const int64_t videoSum = appendTargets(*pipe, OV_STREAM_VIDEO, video);
  const int64_t audioSum = appendTargets(*pipe, OV_STREAM_AUDIO, audio);
  if (!rest) return;
  // The estimate is scaled by 1000 to compare with the targets: 5000 with 4'000'000 of video and
  // 192'000 of audio leaves 808'000. The rest is negative when the streams take more than the
  // estimate.
  const Any estimate = pipe->getParam("estimateSecKb");
  *rest = estimate.isNumber() ? saturateTo<int>(Int128{estimate.toInt64()} * 1000 - videoSum - audioSum) : 0;
}

// Only proposes rates; no encoder is changed. Audio is served first and the video streams share
// the remainder equally: of 5'000'000 with one audio stream at 224'000, two video streams are
// offered 2'388'000 each, before their encoders' limits.
bool OvUtil::targetBitrate(const OvEncodePipe* pipe, int total, AnyVector& video, AnyVector& audio) {
  OV_ASSERT(pipe);
  video.clear();
  audio.clear();
  int64_t remaining = total;
  for (int i = 0; i < pipe->nrAudioStreams(); ++i) {
    const OvBitrate rate = chooseAudioRate(*pipe->audioEncoder(i), audioShare(total));
    // Subtracts the rate really chosen, not the share, so that video makes up for the difference.
    remaining -= rate.target;
    audio.append(rate);
  }
  const int nrVideo = pipe->nrVideoStreams();
  for (int i = 0; i < nrVideo; ++i) {
    // `remaining` is negative when audio alone exceeds the total; the encoder's lower limit then
    // decides. Without video streams the loop does not run, so there is no division by zero.
    video.append(chooseVideoRate(*pipe->videoEncoder(i), saturateTo<int>(remaining / nrVideo)));
  }
  return true;
}

bool OvUtil::suggestRates(const OvEncodePipe*, float, float, float, int*, int*) { return false; }

Any OvUtil::codecStructParam(const char* name) {
  constexpr std::string_view kPrefix = "enc.";
  const std::string_view text = name ? name : "";
  // "enc.width" gives "width". The bare prefix, a null name and a name without the prefix give an
  // invalid value.
  return text.size() > kPrefix.size() && text.starts_with(kPrefix) ? Any(text.substr(kPrefix.size())) : Any();
}
