#pragma once

#include <cstdint>

#include "core/codec/codec.h"

class OvDecodePipe;
class OvPcm;

/// Takes samples in and hands samples out.
///
/// The base keeps the parameters that place a filter in a chain, "_on", "_position" and "_front", and any whose name
/// begins with "vf_base"; "info" reads the filter's own settings as store writes them.
class OV_API OvAudioFilter : public OvCodec {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_AUDIO_FILTER;

  int setParam(const char* name, const Any& value) override;
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  void* getInterface(int id) const override;
  /// Adds the chain parameters and "name" to what `state` holds.
  void store(AnyDict& state) const override;
  int restore(const AnyDict& state) override;

  /// The buffer is lent for the call.
  virtual int writePcm(const OvPcm* pcm) = 0;
  /// The number of output samples that wait.
  virtual int samplesReady() const = 0;
  /// The output buffer, which stays the filter's.
  virtual OvPcm* getPcmPtr() = 0;
  /// Drops the first `count` output samples.
  virtual int consume(int count) = 0;

 protected:
  explicit OvAudioFilter(const OvModule* module = nullptr);

 private:
  AnyDict _filterParams;
};

/// A chain of audio filters, which it owns. One thread at a time calls it; in a job, the thread that runs the job.
class OV_API OvAProcessPipe : public OvAudioFilter {
 public:
  OvAProcessPipe();

  /// A new, initialised "aprocess" pipe, which the caller frees with OvCodec::destroy; null when there is none.
  static OvAProcessPipe* create();

  /// Takes the filter over; a position outside the chain appends.
  virtual int insertFilter(OvAudioFilter* filter, int position = -1) = 0;
  /// Pulls an audio stream through the chain until `samples` are ready; OV_ERR_END_OF_STREAM at the end of the input.
  /// After another failure, the parameter "_readFailed" is true when it was the decoder's and not a filter's.
  virtual int process(OvDecodePipe* decoder, int stream, int samples) = 0;
  using OvCodec::process;
  virtual int removeFilter(int position) = 0;
  virtual int clearFilters() = 0;
  /// Null when the index is out of range.
  virtual OvAudioFilter* filter(int index) const = 0;
  virtual int count() const = 0;
  /// The samples written into the pipe.
  virtual int64_t totalIn() const = 0;
  /// The samples that the pipe has produced.
  virtual int64_t totalOut() const = 0;
  /// The filter of that name that has `n` of the same name before it, or null.
  virtual OvAudioFilter* filterByName(const char* name, int n = 0) const = 0;
};
