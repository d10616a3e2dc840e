#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/base/status.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"

class OvFrame;
class OvPcm;

/// One stream of a BaseDecodePipe. Selecting it opens it.
class OV_API DPipeStream {
 public:
  /// `type` is one of the three OV_STREAM_ types.
  explicit DPipeStream(int type);
  DPipeStream(const DPipeStream&) = delete;
  DPipeStream& operator=(const DPipeStream&) = delete;
  virtual ~DPipeStream();

  /// The base only marks the stream open or closed and returns OV_OK; a subclass that overrides them calls it.
  virtual int open();
  virtual int close();

  int type() const { return _type; }
  bool isOpened() const { return _opened; }
  /// What the pipe reports for the stream. Its length is "frames" (Int32) or "samples" (Int64).
  AnyDict& params() { return _params; }
  const AnyDict& params() const { return _params; }

  /// Keeps the last text, unless the code is OV_OK; returns the code.
  int setError(int code);
  /// The text is cut at 1023 characters; returns the code.
  int setError(int code, const char* format, ...) OV_PRINTF(3, 4);
  const char* errorDesc() const;
  int errorCode() const { return _errorCode; }

 private:
  friend class BaseDecodePipe;

  int _type;
  bool _opened = false;
  AnyDict _params;
  Any _errorText;
  int _errorCode = OV_OK;
};

class OV_API DPipeVideoStream : public DPipeStream {
 public:
  DPipeVideoStream();
  ~DPipeVideoStream() override;

  /// Null until the importer has created it.
  OvFrame* frame() const { return _frame.get(); }

 protected:
  std::unique_ptr<OvFrame> _frame;
};

class OV_API DPipeAudioStream : public DPipeStream {
 public:
  DPipeAudioStream();
  ~DPipeAudioStream() override;

  /// Null until the importer has created it.
  OvPcm* pcm() const { return _pcm.get(); }

 protected:
  std::unique_ptr<OvPcm> _pcm;
};
