/*
 * Gives links and the task their common lookups, checks and log output. The refusal functions
 * return a message instead of raising an error, so the caller decides what a bad in- or out-point
 * leads to. For smart rendering, `smartRenderParams` fetches a description from the decoder and
 * `askSmartRenderPossible` puts it to an encoder; in both, one value carries the question in and
 * the answer out.
 */
#include "core/transcode/detail/link_support.h"

#include "core/base/file.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/stream_path.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/input_stream.h"
#include "core/transcode/task.h"
#include "core/value/geometry.h"
#include "core/value/record.h"

TPtrList<TransLink> linksOfType(const OvTask& task, int type) {
  TPtrList<TransLink> links;
  for (TransLink* link : task.links()) {
    if (link->type() == type) links.append(link);
  }
  return links;
}

// A link without an encode pipe and a pipe without that stream both end in the assertion.
// `logLinkEnds` looks the encoder up itself because it accepts a missing one.
OvCodec& encoderOf(const TransLink& link) {
  OvCodec* encoder = link.encoder() ? link.encoder()->encoder(link.type(), link.encStreamNr()) : nullptr;
  OV_ASSERT(encoder, ovFormat("No %s encoder?", OvStreamPath::typeName(link.type())));
  return *encoder;
}

std::string describeStream(const OvIStream& stream) {
  const std::string file = OvFile::getFilename(stream.filename().utf8()).utf8();
  return ovFormat("%s %s#%d", file.c_str(), OvStreamPath::typeName(stream.type), stream.number);
}

namespace {

// A copy: the parameters are only read here.
InOutPoints allRequested(const AnyDict& params) {
  InOutPoints points;
  points.AnyVector::operator=(params["inOutPoints"].asVector());
  return points;
}

}  // namespace

// Drops pairs after the first without a word; `inOutPointsRefusal` is the function that turns them
// down.
InOutPoints requestedInOutPoints(const AnyDict& params) {
  const InOutPoints points = allRequested(params);
  return points.count() > 0 ? InOutPoints(points.inPoint(), points.outPoint()) : InOutPoints();
}

// An empty list passes, and so does an out-point equal to its in-point: 5 to 5 is accepted, 10 to
// 5 is refused.
std::string inOutPointsRefusal(const AnyDict& params, int type, int stream) {
  const InOutPoints points = allRequested(params);
  const char* typeName = OvStreamPath::typeName(type);
  if (points.count() > 1) {
    std::string parts;
    // Two parts read "0.000000 to 5.000000, 8.000000 to 9.000000".
    for (int i = 0; i < points.count(); ++i) {
      parts += ovFormat("%s%f to %f", i > 0 ? ", " : "", points.inPoint(i).seconds(), points.outPoint(i).seconds());
    }
    return ovFormat(
        "The in- and out-points of input %s #%d name %d parts (%s); a job takes one part of an input, and "
        "a batch list joins parts",
        typeName, stream, points.count(), parts.c_str());
  }
  if (points.count() == 1 && points.outPoint() < points.inPoint()) {
    return ovFormat("The out-point %f of input %s #%d lies before its in-point %f", points.outPoint().seconds(),
                    typeName, stream, points.inPoint().seconds());
  }
  return {};
}

// With a duration of 10, an in-point of 9.5 passes and 10 is refused. If the duration is not a
// floating-point value, the end is unknown and every in-point from 0 on passes.
std::string inPointRefusal(const OvDecodePipe& decoder, int type, int stream, const MediaTime& inPoint) {
  const double in = inPoint.seconds();
  const Any duration = decoder.getStreamParam(type, stream, "duration");
  const char* typeName = OvStreamPath::typeName(type);
  if (in < 0)
    return ovFormat("The in-point %f of input %s #%d lies before the start of the input", in, typeName, stream);
  // From the start even an empty input makes a whole output.
  if (in == 0 || !duration.isFloat() || in < duration.asDouble()) return {};
  return ovFormat("The in-point %f of input %s #%d lies past the end of the input, which lasts %f seconds", in,
                  typeName, stream, duration.asDouble());
}

std::string inPointRefusal(const TransLink& link) {
  return inPointRefusal(*link.decoder(), link.type(), link.decStreamNr(), link.inPoint());
}

// The pair of type and stream number tells the decoder which stream is meant. A decoder that does
// not answer leaves the pair in place, which is not a dictionary and so reads as no description.
Any smartRenderParams(const TransLink& link) {
  Any description = Pair(link.type(), link.decStreamNr());
  link.decoder()->getParam("srParams", description);
  return description;
}

// Since the description goes in as a dictionary, a dictionary that comes out counts as no verdict.
Any askSmartRenderPossible(const OvCodec& encoder, const Any& description) {
  Any answer = description;
  encoder.getParam("srPossible", answer);
  // A codec leaves the value alone when it does not know the name.
  return answer.isDict() ? Any() : answer;
}

// The link must have a decoder and an encode pipe, as both are used unchecked. An encoder that is
// missing from the pipe is logged and ends the output there.
void logLinkEnds(const TransLink& link, std::initializer_list<const char*> names) {
  const char* type = OvStreamPath::typeName(link.type());
  OvDecodePipe* decoder = link.decoder();
  ov_dbg()->debug("Input: '%s' @ %p %s #%d:", decoder->name(), static_cast<void*>(decoder), type, link.decStreamNr());
  AnyDict input;
  decoder->getStreamParams(link.type(), link.decStreamNr(), input);
  if (!input.empty()) OvUtil::debugOutDict(input, 1);
  ov_dbg()->debug("---");

  OvEncoder* encoder = link.encoder()->encoder(link.type(), link.encStreamNr());
  if (!encoder) return ov_dbg()->debug("No %s encoder?", type);
  ov_dbg()->debug("Output: '%s' @ %p %s #%d", encoder->name(), static_cast<void*>(encoder), type, link.encStreamNr());
  for (const char* name : names) OvUtil::debugOutAny(name, encoder->getParam(name));
  // The whole state is stored, but just its "settingsDict" is printed.
  AnyDict state;
  encoder->store(state);
  ov_dbg()->debug("  settings:");
  OvUtil::debugOutDict(state.getDict("settingsDict"), 1);
}
