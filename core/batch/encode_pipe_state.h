#pragma once

#include "core/base/export.h"
#include "core/value/any_dict.h"
#include "core/value/geometry.h"
#include "core/value/record.h"

// Views of what OvEncodePipe::store writes, for hosts that show a saved task without restoring it. Whatever is missing
// reads as the shared empty container, an invalid value or -1.

/// One output stream.
class OV_API OvEncodePipeStreamState : public OvRecord<OvEncodePipeStreamState, AnyDict> {
 public:
  OvEncodePipeStreamState() = default;

  int type() const { return getInt32("type", -1); }
  const AnyDict& codecParams() const { return getDict("codec"); }
  const AnyDict& streamParams() const { return getDict("stream"); }
  const AnyDict& codecInfo() const { return getDict("codecInfo"); }
  const Any& codecName() const { return codecParams()["name"]; }
  /// The registry name when there is no other.
  const Any& codecDisplayName() const;

  const Any& framerate() const { return codecInfo()["framerate"]; }
  const Any& bitrate() const { return codecInfo()["bitrate"]; }
  int samplerate() const { return codecInfo().getInt32("samplerate", -1); }
  int width() const { return codecInfo().getInt32("width", -1); }
  int height() const { return codecInfo().getInt32("height", -1); }
  int channels() const { return codecInfo().getInt32("channels", -1); }

 protected:
  OvEncodePipeStreamState(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
};

/// A whole encode pipe.
class OV_API OvEncodePipeState : public OvRecord<OvEncodePipeState, AnyDict> {
 public:
  OvEncodePipeState() = default;

  const AnyVector& streams() const { return getVector("streams"); }
  int nrStreams() const { return streams().size(); }
  /// Counts the streams of exactly that type.
  int nrStreams(int type) const;
  /// An index out of range is a broken precondition.
  const OvEncodePipeStreamState& stream(int index) const;
  /// By type and number within that type.
  const OvEncodePipeStreamState& stream(const Pair& stream) const;

  const AnyDict& muxer() const { return getDict("muxer"); }
  const Any& muxerName() const { return muxer()["name"]; }
  /// The registry name when there is no other.
  const Any& muxerDisplayName() const;
  const AnyVector& programs() const { return getVector("programs"); }
  /// The stored name, or else that of the built-in preset with the stored profile.
  Any presetName() const;

 protected:
  friend OvRecord;

  OvEncodePipeState(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
  /// Each of "streams" is an OvEncodePipeStreamState.
  static void _adoptPlace(std::string_view key, Any& value);
};
