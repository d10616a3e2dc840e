#pragma once

// What the links, the task and the transcoder have in common.

#include <initializer_list>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/util.h"
#include "core/codec/codec.h"
#include "core/transcode/link.h"
#include "core/value/ptr_list.h"

class OvDecodePipe;
class OvIStream;
class OvTask;

/// For a decoder or an encoder that does not say.
inline constexpr int kDefaultBitsPerSample = 16;

/// In the task's order.
TPtrList<TransLink> linksOfType(const OvTask& task, int type);

/// The encoder that the link feeds; an assertion when its stream has been removed.
OvCodec& encoderOf(const TransLink& link);

/// "clip.avi audio#1", for the debug log.
std::string describeStream(const OvIStream& stream);

/// The first pair of the open parameter "inOutPoints"; empty when there is none.
InOutPoints requestedInOutPoints(const AnyDict& params);
/// Why a link cannot take the open parameter "inOutPoints": it names more than one part, or an out-point before its
/// in-point. Empty when it can.
std::string inOutPointsRefusal(const AnyDict& params, int type, int stream);

/// Why no sample or frame of the stream lies at the in-point: it is before the start, or past 0 and at or after the end
/// when the decoder gives the stream's "duration". Empty when the in-point lies inside.
std::string inPointRefusal(const OvDecodePipe& decoder, int type, int stream, const MediaTime& inPoint);
/// The same for the link's input at its in-point.
std::string inPointRefusal(const TransLink& link);

/// The decoder's description of the link's stream for smart rendering. Anything but a dictionary means that it has
/// none.
Any smartRenderParams(const TransLink& link);

/// The encoder's verdict on such a description; invalid when it does not know the question.
Any askSmartRenderPossible(const OvCodec& encoder, const Any& description);

/// The part of TransLink::log that describes the decoder's stream, and the encoder with the parameters `names`.
void logLinkEnds(const TransLink& link, std::initializer_list<const char*> names);

/// The part that lists the filters of a processing pipe, which may be null.
template <class Pipe>
void logLinkFilters(const Pipe* pipe) {
  if (!pipe || pipe->count() == 0) return;
  ov_dbg()->debug("---");
  ov_dbg()->debug("Processing:");
  for (int i = 0; i < pipe->count(); ++i) {
    ov_dbg()->debug("  %d. %s ", i, pipe->filter(i)->name());
    const Any info = pipe->filter(i)->getParam("info");
    if (!info.asDict().empty()) OvUtil::debugOutDict(info.asDict(), 1);
  }
}
