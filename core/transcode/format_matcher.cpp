/*
 * Carries the format of a decoder's streams over to encoders, moving each value to one that the
 * encoder or the preset permits. The public calls wrap the decoder and a stream number in a Source
 * and then ask one choosing method per property. A choosing method sets no parameter itself; it
 * returns an empty result when its flag is off or the input gives nothing usable, and the caller
 * then leaves the encoder as it is. Ranges taken from an encoder are read at the moment of choice,
 * so parameters set earlier can influence them and the order of the steps matters.
 */
#include "core/transcode/format_matcher.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/num.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/plugin_names.h"
#include "core/preset/preset.h"
#include "core/transcode/detail/encoder_ranges.h"
#include "core/transcode/encode_pipe.h"

namespace {

// The maximum of a variable bit rate over its average.
constexpr double kPeakFactor = 1.4;
// Wide enough to absorb a rounded aspect: 1.77778 and 1920 / 1080 differ by about 0.000002.
constexpr double kAspectTolerance = 0.0001;
constexpr int kDefaultBitsPerSample = 16;
constexpr int kShortestGop = 2;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A bound that the dictionary lacks does not limit.
double limitByKeys(double value, const AnyDict& range, const char* lowKey, const char* highKey) {
  // A missing or non-numeric bound becomes an infinity, so the same call serves ranges that are
  // open at one end or both.
  const auto bound = [&](const char* key, double open) { return range[key].isNumber() ? range[key].toDouble() : open; };
  return limitTo(value, bound(lowKey, -kInfinity), bound(highKey, kInfinity));
}

// The nearest width decides, then the nearest height.
std::optional<Pair> nearestSize(const AnyVector& sizes, Pair wanted) {
  // Pairs compare by their first member and then by the second, which puts the width before the
  // height. For 1280x720, a listed 720x576 (560 off) beats 1920x1080 (640 off). The 64-bit
  // operands keep the differences from overflowing.
  const auto distance = [&](Pair size) {
    return std::pair(std::abs(int64_t{size.first} - wanted.first), std::abs(int64_t{size.second} - wanted.second));
  };
  std::optional<Pair> best;
  for (const Any& entry : sizes) {
    const AnyDict& listed = entry.asDict();
    if (!listed["w"].isNumber() || !listed["h"].isNumber()) continue;
    const Pair size(listed["w"].toInt32(), listed["h"].toInt32());
    // The strict comparison keeps the earlier of two entries that are equally near.
    if (!best || distance(size) < distance(*best)) best = size;
  }
  return best;
}

// All the rates at the smallest distance.
AnyVector nearestRates(const AnyVector& rates, const OvFramerate& wanted) {
  AnyVector nearest;
  double smallest = kInfinity;
  for (const Any& rate : rates) {
    if (!rate.isFramerate()) continue;
    const double distance = std::fabs(rate.asFramerate().rate().ratio() - wanted.rate().ratio());
    // A strictly nearer rate discards what was collected so far, while an equal one joins it. For
    // 25 out of 24, 25 interlaced, 25 progressive and 30, the 24 is dropped, both 25s stay and 30
    // is passed over.
    if (distance < smallest) nearest.clear();
    if (distance <= smallest) nearest.append(rate);
    smallest = std::min(smallest, distance);
  }
  return nearest;
}

// Those that are interlaced, or progressive, as `model` is.
AnyVector ratesOfKind(const AnyVector& rates, const OvFramerate& model) {
  AnyVector alike;
  for (const Any& rate : rates) {
    // The negations reduce both values to a plain yes or no, so different kinds of interlacing
    // count as alike.
    if (rate.isFramerate() && !rate.asFramerate().interlaced() == !model.interlaced()) alike.append(rate);
  }
  return alike;
}

std::optional<OvFramerate> chooseRate(const AnyVector& allowed, const OvFramerate& wanted) {
  const AnyVector nearest = nearestRates(allowed, wanted);
  if (nearest.empty()) return std::nullopt;
  const AnyVector nearestAlike = ratesOfKind(nearest, wanted);
  // The passes go from the strictest comparison to looser ones, so a looser match is taken only
  // when no stricter one exists.
  for (const auto& [exact, checkDf] : {std::pair(true, true), std::pair(true, false), std::pair(false, true)}) {
    const int index = wanted.findInVector(nearestAlike, exact, checkDf);
    if (index >= 0) return nearestAlike[index].asFramerate();
  }

  // Showing every frame twice is smoother than a rate that is merely near.
  OvFramerate doubled = wanted;
  // The product is formed in 64 bits and then saturated, so a huge numerator can't wrap round to a
  // negative rate.
  doubled.setRate(OvRatio(saturateTo<int>(2LL * wanted.rate().num), wanted.rate().den));
  // The search for the doubled rate starts again from all allowed rates, since the nearest ones
  // seldom include it. With 24 and 50 allowed for 25, the nearest list holds just 24, yet 50 can
  // still be found here.
  const AnyVector alike = ratesOfKind(allowed, wanted);
  if (const int index = doubled.findInVector(alike, false, false); index >= 0) return alike[index].asFramerate();
  // `nearest` was found not to be empty above, so front() has an entry in either case. A rate of
  // the other kind is the last resort.
  return (nearestAlike.empty() ? nearest : nearestAlike).front().asFramerate();
}

// The frame aspect that results when pixels are square: 1920x1080 gives about 1.7778.
double squarePixelAspect(const Any& width, const Any& height) {
  return OvRatio(width.asInt32(), height.asInt32()).ratio();
}

// An entry of 0 stands for `squarePixels`. The last of the nearest wins.
std::optional<double> nearestAspect(const AnyVector& aspects, double wanted, double squarePixels) {
  // For 1920x1080 and a wanted 1.78, an entry of 0 counts as 1.7778 and so beats an entry of
  // 1.3333. The entry itself is kept as the result, so the encoder receives the 0 and not the
  // computed aspect.
  const auto distance = [&](double aspect) { return std::fabs((aspect == 0 ? squarePixels : aspect) - wanted); };
  std::optional<double> best;
  for (const Any& aspect : aspects) {
    if (aspect.isNumber() && (!best || distance(aspect.toDouble()) <= distance(*best))) best = aspect.toDouble();
  }
  return best;
}

// The fraction is cut off before the limits apply, so the result lies within the range, bounds
// included.
int limitRate(double rate, const Any& range) {
  return limitTo(truncateTo<int>(rate), range.asPair().first, range.asPair().second);
}

}  // namespace

// Borrows the decoder for the length of one match. Parameters come back by value, so a caller that
// wants a reference into one has to keep the Any in a variable first.
struct OvFormatMatcher::Source {
  Any operator[](const char* name) const { return decoder->getStreamParam(type, stream, name); }

  const OvDecodePipe* decoder;
  int type;
  int stream;
};

OvFormatMatcher::OvFormatMatcher(int flags, int, const OvPreset* preset)
    : _flags(flags), _meta(preset ? preset->presetMeta() : nullptr) {}

int OvFormatMatcher::matchFile(const OvDecodePipe* decoder, OvEncodePipe* pipe) const {
  OV_ASSERT(decoder && pipe);
  if (const int available = decoder->nrVideoStreams(); available > 0) {
    // The pipe takes the PAL setting once, from the first stream and before its encoders are
    // matched; matchVideo has no pipe and gives it to the encoder instead.
    _matchPal({decoder, OV_STREAM_VIDEO, 0}, *pipe);
    for (int i = 0; i < pipe->nrVideoStreams(); ++i) {
      // With one input stream and three encoders, all three are matched to stream 0. The check for
      // available streams above makes sure that stream 0 exists.
      const int stream = i < available ? i : 0;
      ov_dbg()->info("[Video format match %d to %d]", stream, i);
      _matchVideo({decoder, OV_STREAM_VIDEO, stream}, *pipe->videoEncoder(i));
    }
  }
  if (const int available = decoder->nrAudioStreams(); available > 0) {
    for (int i = 0; i < pipe->nrAudioStreams(); ++i) {
      const int stream = i < available ? i : 0;
      ov_dbg()->info("[Audio format match %d to %d]", stream, i);
      matchAudio(decoder, stream, pipe->audioEncoder(i));
    }
  }
  return OV_OK;
}

int OvFormatMatcher::matchVideo(const OvDecodePipe* decoder, int stream, OvVideoEncoder* encoder) const {
  OV_ASSERT(decoder && encoder);
  ov_dbg()->info("[Video format match]");
  const Source source{decoder, OV_STREAM_VIDEO, stream};
  _matchPal(source, *encoder);
  _matchVideo(source, *encoder);
  return OV_OK;
}

int OvFormatMatcher::matchAudio(const OvDecodePipe* decoder, int stream, OvAudioEncoder* encoder) const {
  OV_ASSERT(decoder && encoder);
  ov_dbg()->info("[Audio format match]");
  const Source source{decoder, OV_STREAM_AUDIO, stream};
  if (const auto channels = _audioChannelsMatch(source, *encoder)) {
    ov_dbg()->info("setting nr channels to %d", *channels);
    encoder->setParam("channels", *channels);
  }
  if (const auto rate = _audioSamplerateMatch(source, *encoder)) {
    ov_dbg()->info("setting samplerate to %dHz", *rate);
    encoder->setParam("samplerate", *rate);
  }
  // A target of 0 is the sign for "no choice", as a bit rate has no empty state of its own here.
  if (const auto rate = _audioBitrateMatch(source, *encoder); rate.target != 0) {
    ov_dbg()->info("setting audio bitrate to %s", rate.desc().asString());
    encoder->setParam("bitrate", rate);
  }
  if (const auto bits = _audioQuantizationMatch(source, *encoder)) {
    ov_dbg()->info("setting audio bits per sample to %d", *bits);
    trySetParam(*encoder, "bitsPerSample", *bits);
  }
  return OV_OK;
}

void OvFormatMatcher::_matchPal(const Source& source, OvCodec& target) const {
  // A flag that is off yields an invalid value, so it ends in the same early return as an input
  // that doesn't tell.
  const Any pal = _matches(OV_MATCH_PAL) ? source["pal"] : Any();
  if (!pal.isValid()) return;
  ov_dbg()->info("setting type to %s", pal.isTrue() ? "PAL" : "NTSC");
  target.setParam("pal", pal.isTrue());
}

void OvFormatMatcher::_matchFramerate(const Source& source, OvCodec& encoder, const char* verb) const {
  const auto rate = _framerateMatch(source, encoder);
  if (!rate) return;
  ov_dbg()->info("%s framerate to %s", verb, rate->desc(true, true).asString());
  encoder.setParam("framerate", *rate);
}

void OvFormatMatcher::_matchVideo(const Source& source, OvCodec& encoder) const {
  // The sizes that an encoder allows may depend on its rate, and the other way round.
  _matchFramerate(source, encoder, "setting");
  if (const auto size = _dimensionsMatch(source, encoder)) {
    ov_dbg()->info("setting dimensions to %dx%d", size->first, size->second);
    encoder.setParam("width", size->first);
    encoder.setParam("height", size->second);
  }
  // The rate is chosen afresh, from the source and not from the first result, because the new size
  // may have changed the permitted rates.
  _matchFramerate(source, encoder, "(re)setting");

  // This has to follow the dimensions: the choice reads the encoder's width and height to work out
  // what square pixels would give.
  if (const auto aspect = _frameAspectMatch(source, encoder)) {
    ov_dbg()->info("setting aspect to %f", *aspect);
    encoder.setParam("frameAspect", *aspect);
  }
  if (const auto rate = _videoBitrateMatch(source, encoder); rate.target != 0) {
    ov_dbg()->info("setting bitrate to %s", rate.desc().asString());
    encoder.setParam("bitrate", rate);
  }
  if (const auto gop = _gopMatch(source, encoder)) {
    ov_dbg()->info("matching GOP size to N:%d, M:%d", gop->first, gop->second);
    encoder.setParam("N", gop->first);
    encoder.setParam("M", gop->second);
  }
}

// The preset's range replaces that of the encoder as a whole; the two are not intersected.
Any OvFormatMatcher::_videoRange(const OvCodec& encoder, const char* name) const {
  return _meta && _meta->get(name).isValid() ? _meta->get(name) : encoder.getParam(name);
}

std::optional<Pair> OvFormatMatcher::_dimensionsMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_SIZE)) return std::nullopt;
  const Any width = source["width"];
  const Any height = source["height"];
  if (!width.isNumber() || !height.isNumber()) return std::nullopt;

  // `limits` refers into this value, so it must stay a named variable. A range comes in two forms,
  // a dictionary of bounds or a list of sizes, and an empty dictionary leads to the list.
  const Any range = _videoRange(encoder, "sizeRange");
  const AnyDict& limits = range.asDict();
  if (limits.empty()) return nearestSize(range.asVector(), {width.toInt32(), height.toInt32()});
  // Width and height are limited independently, so the proportions can change: 1920x1080 under a
  // "wmax" of 1280 and an "hmax" of 1080 becomes 1280x1080.
  return Pair(truncateTo<int>(limitByKeys(width.toDouble(), limits, "wmin", "wmax")),
              truncateTo<int>(limitByKeys(height.toDouble(), limits, "hmin", "hmax")));
}

std::optional<OvFramerate> OvFormatMatcher::_framerateMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_FRAMERATE)) return std::nullopt;
  const Any given = source["framerate"];
  if (!given.isFramerate()) return std::nullopt;
  const OvFramerate& wanted = given.asFramerate();

  // An empty list in the preset doesn't count as a restriction; the encoder's own rates apply
  // then.
  const bool presetHasRates = _meta && !_meta->getVector("framerateRange").empty();
  const Any range = presetHasRates ? *_meta->framerateRange() : encoder.getParam("framerateRange");
  std::optional<OvFramerate> rate = chooseRate(range.asVector(), wanted);
  // Both rates are interlaced at this point, so the copy can't turn a progressive rate into an
  // interlaced one or the reverse.
  if (rate && rate->interlaced() && wanted.interlaced() && encoder.getParam("canChangeDominance")) {
    rate->setInterlaced(wanted.interlaced());
  }
  return rate;
}

OvBitrate OvFormatMatcher::_videoBitrateMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_VIDEO_BITRATE)) return {};
  const double given = source["vBitrate"].asDouble(0.0);
  if (given == 0) return {};
  const Any records = _videoRange(encoder, "bitrateRange");
  const Any cbr = bitrateRangesOfType(records, OV_BITRATE_CBR)[0];
  const Any vbr = bitrateRangesOfType(records, OV_BITRATE_VBR)[0];

  // The rate of a variable source is its peak.
  if (source["vbr"]) {
    // Without a variable range, the peak is scaled down to an average and sent as a constant rate.
    if (!vbr.isPair()) return {OV_BITRATE_CBR, limitRate(given / kPeakFactor, cbr)};
    // The peak is limited first and the average derived from the result, which keeps their
    // proportion. With a range of 2000000 to 9000000, a peak of 9800000 becomes 9000000 and the
    // target 6428571.
    const int peak = limitRate(given, vbr);
    return {OV_BITRATE_VBR, limitRate(peak / kPeakFactor, vbr), 0, peak};
  }
  if (cbr.isPair()) return {OV_BITRATE_CBR, limitRate(given, cbr)};
  const int target = limitRate(given, vbr);
  // A constant source on an encoder with variable rates only: its rate becomes the average, and
  // the peak is put above it as far as the range permits. With an upper bound of 8000000, a rate
  // of 6000000 gets the peak 8000000 rather than 8400000.
  return {OV_BITRATE_VBR, target, 0, limitRate(kPeakFactor * target, vbr)};
}

std::optional<double> OvFormatMatcher::_frameAspectMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_ASPECT)) return std::nullopt;
  const Any wanted = source["frameAspect"];
  if (!wanted.isNumber()) return std::nullopt;
  const double squarePixels = squarePixelAspect(encoder.getParam("width"), encoder.getParam("height"));
  const Any range = _videoRange(encoder, "aspectRange");
  if (range.asDict().empty()) return nearestAspect(range.asVector(), wanted.toDouble(), squarePixels);

  const double aspect = limitByKeys(wanted.toDouble(), range.asDict(), "min", "max");
  // Square pixels are kept only if the limited aspect fits the sizes of both source and encoder.
  // 1920x1080 at 1.77778 going to 1280x720 yields 0, the value for square pixels. 720x576 at
  // 1.3333 does not, as its size alone would give 1.25.
  const bool staysSquare = OvNum::equ(aspect, squarePixelAspect(source["width"], source["height"]), kAspectTolerance) &&
                           OvNum::equ(aspect, squarePixels, kAspectTolerance);
  return staysSquare ? 0.0 : aspect;
}

// N is the length of a GOP, M the distance between its reference frames, and P the number of its P frames.
std::optional<Pair> OvFormatMatcher::_gopMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_GOP)) return std::nullopt;
  if (encoder.name() != std::string_view(OV_PLUGIN_MPEG2_ENCODER)) return std::nullopt;
  if (!isOneOf(source["codec"].utf8(), {"MPEG-2", "MPEG-1"})) return std::nullopt;
  const int sourceN = source["N"].asInt32(0);
  const int sourceM = source["M"].asInt32(0);
  // These conditions keep the division by the source's M below valid and its quotient at 1 or
  // more.
  if (sourceN < kShortestGop || sourceM < 1 || sourceM > sourceN) return std::nullopt;

  const Any gopRange = encoder.getParam("gopRange");
  const AnyDict& range = gopRange.asDict();
  const int m = limitTo(sourceM, range.getInt32("minM"), range.getInt32("maxM"));
  // The limits may have pushed M below 1, and it serves as a divisor from here on.
  if (m < 1) return std::nullopt;
  const bool limitsP = range["minP"].isInt32() && range["maxP"].isInt32();
  // As N = (P + 1) * M, bounds on P follow from those on N when the encoder gives none for P: an N
  // of at most 15 with an M of 3 allows 15 / 3 - 1 = 4 P frames.
  const int64_t minP = limitsP ? range.getInt32("minP") : int64_t{range.getInt32("minN")} / m - 1;
  const int64_t maxP = limitsP ? range.getInt32("maxP") : int64_t{range.getInt32("maxN")} / m - 1;
  // The number of P frames is preserved rather than N. A source with N 15 and M 3 has 4 of them;
  // if the encoder limits M to 2, the new N is (4 + 1) * 2 = 10. The 64-bit arithmetic holds the
  // product until it is saturated.
  const int n = saturateTo<int>((limitTo<int64_t>(sourceN / sourceM - 1, minP, maxP) + 1) * m);
  return n >= kShortestGop ? std::optional(Pair(n, m)) : std::nullopt;
}

std::optional<int> OvFormatMatcher::_audioChannelsMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_CHANNELS)) return std::nullopt;
  return nearestListed(encoder.getParam("channelsRange"), source["channels"]);
}

std::optional<int> OvFormatMatcher::_audioSamplerateMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_SAMPLERATE)) return std::nullopt;
  return nearestListed(encoder.getParam("samplerateRange"), source["samplerate"]);
}

std::optional<int> OvFormatMatcher::_audioQuantizationMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_BITS_PER_SAMPLE)) return std::nullopt;
  Any range = encoder.getParam("bitsPerSampleRange");
  // An encoder that lists no sample sizes is treated as taking 16 bits only, so a 24-bit source
  // leads to 16.
  if (!range.isVector()) range = AnyVector(Any(kDefaultBitsPerSample));
  return nearestListed(range, source["bitsPerSample"]);
}

OvBitrate OvFormatMatcher::_audioBitrateMatch(const Source& source, const OvCodec& encoder) const {
  if (!_matches(OV_MATCH_AUDIO_BITRATE)) return {};
  const double kilobits = source["aBitrate"].asDouble();
  if (kilobits == 0) return {};
  const AnyVector ranges = bitrateRangesOfType(encoder.getParam("bitrateRange"), OV_BITRATE_CBR);
  // The source rate is in thousands while the list is not, so 192 is looked up as 192000. No match
  // gives a target of 0, which matchAudio takes as nothing to set.
  return {OV_BITRATE_CBR, nearestListed(ranges[0], 1000 * kilobits).value_or(0)};
}
