#pragma once

#include "core/base/export.h"
#include "core/base/stream_type.h"
#include "core/transcode/process_params.h"
#include "core/value/any.h"
#include "core/value/framerate.h"
#include "core/value/media_time.h"
#include "core/value/ptr_list.h"

class OvDecodePipe;

/// One stream of a decoder, with the processing that applies to it.
///
/// The accessors ask the decoder each time. A missing decoder, a stream of the wrong type and a parameter that the
/// decoder does not report are broken preconditions.
class OV_API OvIStream {
 public:
  OvIStream() = default;
  OvIStream(OvDecodePipe* decoder, int type, int number) : decoder(decoder), type(type), number(number) {}
  OvIStream(const OvIStream&) = default;
  /// Keeps its own `params` when those of `other` are empty.
  OvIStream& operator=(const OvIStream& other);

  /// Whether both name the same stream; `params` and `extra` do not count.
  bool operator==(const OvIStream& other) const;

  Any filename() const;
  MediaTime duration() const;

  // The first pair of in- and out-points; the whole stream when there is none. The setters keep
  // in-point < out-point <= duration as a precondition.

  MediaTime inPoint() const;
  MediaTime outPoint() const;
  MediaTime effectiveDuration() const { return outPoint() - inPoint(); }
  void setInPoint(const MediaTime& time);
  void setOutPoint(const MediaTime& time);

  // Audio streams only. Each sample size is derived from the other when the decoder reports just one.

  int samplerate() const;
  int channels() const;
  int bitsPerSample() const;
  int bytesPerSample() const;

  // Video streams only.

  OvFramerate framerate() const;
  int width() const;
  int height() const;

  /// The decoder's parameter of this stream; invalid when it has none of that name.
  Any getParam(const char* name) const;
  int setParam(const char* name, const Any& value);

  OvDecodePipe* decoder = nullptr;  ///< Not owned.
  int type = -1;                    ///< An OV_STREAM_ type.
  int number = -1;                  ///< The position among the decoder's streams of that type.
  ProcessParams params;
  Any extra;  ///< Free for the host; the engine only copies it.
};

/// A list of input streams. It deletes them only in `deleteAll`.
class OV_API OvIStreamList : public TPtrList<OvIStream> {
 public:
  using TPtrList::TPtrList;

  /// Counts the streams whose type has a bit in `typeMask`.
  int nrStreams(int typeMask = OV_STREAM_ALL) const;
  /// Stream `n` of those with exactly that type; null when there are fewer.
  OvIStream* stream(int type, int n) const;
  /// The first index of a stream that equals `*stream`, or -1. `indexOf` compares the pointers instead.
  int find(const OvIStream* stream) const;
  bool exists(const OvIStream* stream) const { return find(stream) >= 0; }
  /// The first index of that stream of that file, or -1.
  int findByFilename(const Any& filename, int type, int number) const;
  /// Deletes every stream and empties the list.
  void deleteAll();
};
