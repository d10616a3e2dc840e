#pragma once

#include "core/codec/codec.h"

class OvDecodePipe;
class OvFrame;

/// Takes frames in and hands frames out, or changes them in place.
///
/// The base keeps the parameters that place a filter in a chain: "_on", "_position", "_front" and the inclusive range
/// "_inFrames" to "_outFrames". Setting "_totalFrames" fits that range to the input; "info" reads the filter's own
/// settings as store writes them.
class OV_API OvVideoFilter : public OvCodec {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_VIDEO_FILTER;

  int setParam(const char* name, const Any& value) override;
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  void* getInterface(int id) const override;
  /// Adds the chain parameters and "name" to what `state` holds.
  void store(AnyDict& state) const override;
  int restore(const AnyDict& state) override;

  /// The frame is lent for the call.
  virtual int writeFrame(OvFrame* frame) = 0;
  /// Changes the frame in place; an assertion unless applySupported().
  virtual int apply(OvFrame& frame);
  virtual bool applySupported() const;
  /// The number of output frames that wait.
  virtual int framesReady() const = 0;
  /// The current output frame, lent until pop, writeFrame or close.
  virtual OvFrame* getFramePtr() = 0;
  /// Releases the current output frame.
  virtual int pop() = 0;

 protected:
  explicit OvVideoFilter(const OvModule* module = nullptr);

 private:
  void _fitRange(int totalFrames);

  AnyDict _filterParams;
};

/// A chain of video filters, which it owns. One thread at a time calls it; in a job, the thread that runs the job.
class OV_API OvVProcessPipe : public OvVideoFilter {
 public:
  OvVProcessPipe();

  /// A new, initialised "vprocess" pipe, which the caller frees with OvCodec::destroy; null when there is none.
  static OvVProcessPipe* create();

  /// Takes the filter over; a position outside the chain appends.
  virtual int insertFilter(OvVideoFilter* filter, int position = -1) = 0;
  /// Pulls frames of a video stream through the chain until one is ready. OV_ERR_END_OF_STREAM at the end of the
  /// input; OV_ERR_NEED_INPUT when input is needed and `decoder` is null.
  virtual int process(OvDecodePipe* decoder, int stream) = 0;
  using OvCodec::process;
  virtual int removeFilter(int position) = 0;
  virtual int clearFilters() = 0;
  /// Null when the index is out of range.
  virtual OvVideoFilter* filter(int index) const = 0;
  virtual int count() const = 0;
  /// The frames written into the pipe.
  virtual int totalIn() const = 0;
  /// The frames that the pipe has produced.
  virtual int totalOut() const = 0;
  /// The filter of that name that has `n` of the same name before it, or null.
  virtual OvVideoFilter* filterByName(const char* name, int n = 0) const = 0;
};
