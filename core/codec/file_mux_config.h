#pragma once

#include <list>

#include "core/base/export.h"
#include "core/codec/elementary_stream.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"

/// A job for OvFileMux: the files of encoded streams, the muxer that is to join them, and its output. Copies are deep.
class OV_API OvFileMuxConfig {
 public:
  void addStream(const OvElementaryStream& stream) { _streams.push_back(stream); }
  /// Ignores an index out of range.
  void removeStream(int index);
  /// Removes all streams.
  void clear() { _streams.clear(); }
  int nrStreams() const { return static_cast<int>(_streams.size()); }
  /// Valid until that stream is removed. An index out of range is a broken precondition.
  OvElementaryStream& at(int index);
  const OvElementaryStream& at(int index) const;

  /// What the muxer's `store` wrote; its "name" says which muxer that is.
  const AnyDict& muxerState() const { return _muxerState; }
  void setMuxerState(const AnyDict& state) { _muxerState = state; }

  /// Writes the file name and the streams, but not the muxer's state; other keys stay.
  void store(AnyDict& state) const;
  /// OV_ERR_FAILED, with no streams left, for a dictionary that `store` did not write.
  int restore(const AnyDict& state);

  Any filename;  ///< Of the output.

 private:
  std::list<OvElementaryStream> _streams;
  AnyDict _muxerState;
};
