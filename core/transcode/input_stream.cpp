/*
 * Answers questions about a stream by forwarding them to its decoder, and keeps the trimming of
 * the stream in `params`. Reading a point never creates a pair: without one, the stream counts as
 * untrimmed. Setting a point first stores a pair that covers the whole stream, then changes one
 * end of it. The list searches share one helper that passes over null entries.
 */
#include "core/transcode/input_stream.h"

#include <algorithm>

#include "core/base/exception.h"
#include "core/base/format.h"
#include "core/codec/decode_pipe.h"

namespace {

constexpr int kBitsPerByte = 8;

// The parameter that the accessor of the same name reads; only streams of `type` have it.
Any paramOfType(const OvIStream& stream, int type, const char* name) {
  // The type is checked before the decoder is asked, so a width request on an audio stream fails
  // here with the accessor's name in the message.
  OV_ASSERT(stream.type == type, ovFormat("Invalid stream type for %s()", name));
  return stream.getParam(name);
}

void assertReported(bool reported, const char* name) {
  OV_ASSERT(reported, ovFormat("Could not get '%s' from decoder", name));
}

int intParam(const OvIStream& stream, int type, const char* name) {
  const Any value = paramOfType(stream, type, name);
  assertReported(value.isInt32(), name);
  return value.asInt32();
}

// Null unless there is a pair to read.
const InOutPoints* pointsOf(const OvIStream& stream) {
  // An empty list, or one that holds a single stray value, has a count of 0 and is treated like no
  // list at all.
  const InOutPoints* points = stream.params.inOutPoints();
  return points && points->count() > 0 ? points : nullptr;
}

InOutPoints& editablePoints(OvIStream& stream) {
  // The out-point must start at the full duration, because a caller that sets only the in-point
  // relies on the other end being valid. The returned reference points into `params`, so edits
  // through it are stored.
  if (!pointsOf(stream)) stream.params.setInOutPoints(InOutPoints(MediaTime(), stream.duration()));
  return *stream.params.inOutPoints();
}

template <class Predicate>
int firstIndex(const OvIStreamList& list, Predicate matches) {
  for (int i = 0; i < list.size(); ++i) {
    // The null test comes first, as the predicates take a reference.
    if (list[i] && matches(*list[i])) return i;
  }
  return -1;
}

}  // namespace

OvIStream& OvIStream::operator=(const OvIStream& other) {
  decoder = other.decoder;
  type = other.type;
  number = other.number;
  // Assigning a stream without settings therefore changes which stream this is but leaves its
  // trimming and filters in place. The copy constructor makes no such exception.
  if (!other.params.empty()) params = other.params;
  extra = other.extra;
  return *this;
}

bool OvIStream::operator==(const OvIStream& other) const {
  return decoder == other.decoder && type == other.type && number == other.number;
}

Any OvIStream::filename() const {
  OV_ASSERT(decoder);
  return decoder->getParam("filename");
}

MediaTime OvIStream::duration() const {
  const Any seconds = getParam("duration");
  // Only a floating-point value in seconds is accepted; an integer from the decoder raises the
  // assertion too.
  OV_ASSERT(seconds.isFloat(), "decoder does not implement 'duration'");
  return MediaTime(seconds.asDouble(), OV_TIMESCALE);
}

MediaTime OvIStream::inPoint() const {
  const InOutPoints* points = pointsOf(*this);
  return points ? points->inPoint() : MediaTime();
}

MediaTime OvIStream::outPoint() const {
  const InOutPoints* points = pointsOf(*this);
  return points ? points->outPoint() : duration();
}

void OvIStream::setInPoint(const MediaTime& time) {
  // Without a stored pair outPoint() is the duration, so this check also keeps the in-point inside
  // the stream.
  OV_ASSERT(outPoint() > time, "In-point must be before out-point");
  editablePoints(*this).setInPoint(time);
}

void OvIStream::setOutPoint(const MediaTime& time) {
  OV_ASSERT(time > inPoint(), "Out-point must be after in-point");
  OV_ASSERT(time <= duration(), "Out-point must be less or equal to duration");
  editablePoints(*this).setOutPoint(time);
}

int OvIStream::samplerate() const { return intParam(*this, OV_STREAM_AUDIO, "samplerate"); }

int OvIStream::channels() const { return intParam(*this, OV_STREAM_AUDIO, "channels"); }

int OvIStream::bitsPerSample() const {
  // The type check happens in this first query, which is why the fallback below can use plain
  // getParam.
  if (const Any bits = paramOfType(*this, OV_STREAM_AUDIO, "bitsPerSample"); bits.isInt()) return bits.asInt32();
  const Any bytes = getParam("bytesPerSample");
  assertReported(bytes.isInt(), "bitsPerSample");
  return bytes.asInt32() * kBitsPerByte;
}

int OvIStream::bytesPerSample() const {
  if (const Any bytes = paramOfType(*this, OV_STREAM_AUDIO, "bytesPerSample"); bytes.isInt()) return bytes.asInt32();
  const Any bits = getParam("bitsPerSample");
  assertReported(bits.isInt(), "bytesPerSample");
  // Rounds up to whole bytes: 20 bits give (20 + 7) / 8 = 3, and 16 bits give 23 / 8 = 2.
  return (bits.asInt32() + kBitsPerByte - 1) / kBitsPerByte;
}

OvFramerate OvIStream::framerate() const {
  const Any rate = paramOfType(*this, OV_STREAM_VIDEO, "framerate");
  assertReported(rate.isFramerate(), "framerate");
  return rate.asFramerate();
}

int OvIStream::width() const { return intParam(*this, OV_STREAM_VIDEO, "width"); }

int OvIStream::height() const { return intParam(*this, OV_STREAM_VIDEO, "height"); }

Any OvIStream::getParam(const char* name) const {
  OV_ASSERT(decoder);
  return decoder->getStreamParam(type, number, name);
}

int OvIStream::setParam(const char* name, const Any& value) {
  OV_ASSERT(decoder);
  return decoder->setStreamParam(type, number, name, value);
}

int OvIStreamList::nrStreams(int typeMask) const {
  return static_cast<int>(
      std::count_if(begin(), end(), [&](const OvIStream* stream) { return stream && (stream->type & typeMask); }));
}

OvIStream* OvIStreamList::stream(int type, int n) const {
  int seen = 0;
  // `seen` advances only on streams of the right type, because && stops early. For video, audio,
  // audio and n = 1, the second audio stream matches at index 2.
  const int index = firstIndex(*this, [&](const OvIStream& stream) { return stream.type == type && seen++ == n; });
  return index < 0 ? nullptr : at(index);
}

int OvIStreamList::find(const OvIStream* stream) const {
  // A null argument matches nothing, so the result is -1.
  return firstIndex(*this, [&](const OvIStream& listed) { return stream && listed == *stream; });
}

int OvIStreamList::findByFilename(const Any& filename, int type, int number) const {
  return firstIndex(*this, [&](const OvIStream& stream) {
    // The file name is compared last, so only decoders of streams with the right type and number
    // are asked for it.
    return stream.type == type && stream.number == number && stream.filename() == filename;
  });
}

void OvIStreamList::deleteAll() {
  for (const OvIStream* stream : *this) delete stream;
  clear();
}
