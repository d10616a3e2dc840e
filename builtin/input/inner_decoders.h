#pragma once

// What the importers share that open the media files of a package or a description with other decoders.

#include <optional>
#include <vector>

#include "core/base/detail/file_id.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"

/// While it lives, marks a description as being opened on this thread, so that one which leads back to itself is
/// noticed under whatever name it does so, and so that descriptions of any kind that open one another stop at a depth
/// that the stack holds.
class OpeningDescription {
 public:
  /// The most descriptions that may be open inside one another.
  static constexpr int kMaxDepth = 32;

  /// Reports a refusal in the message buffer. A path that names no file is never a repeat.
  explicit OpeningDescription(const Any& path);
  OpeningDescription(const OpeningDescription&) = delete;
  OpeningDescription& operator=(const OpeningDescription&) = delete;
  ~OpeningDescription();

  /// The description leads back to itself or lies too deep, and must not be opened.
  bool isRefused() const { return _isRefused; }

 private:
  const OpeningDescription* _outer;
  std::optional<FileId> _id;
  int _depth;
  bool _isRefused = false;
};

/// Owns the decoders that an importer has opened.
class InnerDecoders {
 public:
  /// Returns the decoder, which is not null. Its error code as it is now is what it said at opening.
  OvDecodePipe* keep(CodecPtr<OvDecodePipe> decoder);

  /// The first of them whose error code has since become a failure, such as that of a file which ends before what it
  /// declares; null while there is none. Warnings and the end of a stream are no failure.
  const OvDecodePipe* firstFailed() const;
  /// Whether this one of them has failed, as firstFailed tells.
  bool hasFailed(const OvDecodePipe* decoder) const;
  /// firstFailed, the first time that there is one; null before and after, so that an importer takes it on once.
  const OvDecodePipe* newFailure();

  /// The sum of their "filesize".
  long long fileSize() const;
  /// Every file that they read, for the importer's "_inputFiles".
  AnyVector files() const;

 private:
  bool _hasFailed(size_t index) const;

  std::vector<CodecPtr<OvDecodePipe>> _decoders;
  std::vector<int> _errorsAtOpening;  // One for each decoder.
  bool _failureTaken = false;
};

/// The dictionary of the decoder's first stream of that type.
AnyDict firstStreamParams(const OvDecodePipe& decoder, int type);

/// Lays the frame out as the parameters of a video stream describe it; fails for an unknown pixel format.
int initFrameFor(OvFrame& frame, const AnyDict& params);

/// Appends at most `limit` samples of `from`, which may be null, and returns their number; OV_ERR_FAILED when they are
/// not of the format of `to`.
int appendSamples(OvPcm& to, const OvPcm* from, int limit);

/// An importer, of the decode pipe `Base`, that reads other files with inner decoders.
template <class Base>
class TakesOnInnerFailures : public Base {
 protected:
  /// Takes on the first read failure of `decoders` as the importer's own error, once, so that a caller who asks after
  /// the end knows that the files were not read whole. Returns `result`, which passes unchanged.
  int takeOnFailure(InnerDecoders& decoders, int result) {
    if (const OvDecodePipe* failed = decoders.newFailure()) {
      this->setError(failed->errorCode(), "%s", failed->errorDesc());
    }
    return result;
  }
};

/// An importer that keeps a dictionary for each stream, with its selection under "_selected".
class PackageImporter : public TakesOnInnerFailures<OvDecodePipe> {
 public:
  /// Answers what all such importers do, and makes the value invalid for any other name.
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  int nrStreams(int typeMask) const override;
  int selected(AnyDict& streams) const override;
  bool isSelected(int type, int stream) const override { return streamParams(type, stream)["_selected"].isTrue(); }

 protected:
  /// Keeps "filename" and "FOURCC"; false for any other name.
  bool keepParam(const char* name, const Any& value);
  /// Drops the streams and the decoders.
  void release();

  void addStream(int type, AnyDict params) { _streamParams[type].append(std::move(params)).set("_selected", 0); }
  bool hasStream(int type, int stream) const { return !streamParams(type, stream).isNull(); }
  /// The shared empty dictionary when there is no such stream.
  const AnyDict& streamParams(int type, int stream) const;
  void setSelected(int type, int stream, bool on) { _streamParams[type][stream].asDict().set("_selected", on); }

  Any _filename;
  Any _fourcc;
  InnerDecoders _decoders;

 private:
  OvAVS3plet<AnyVector> _streamParams;
};
