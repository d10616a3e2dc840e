#pragma once

#include <cstdint>
#include <optional>

#include "core/codec/audio_filter.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/media/pcm.h"
#include "core/transcode/filters_state.h"
#include "core/transcode/input_stream.h"

/// One audio stream that goes into a mix: filtered, in four-byte samples at the rate of the mix, and counted from its
/// start time.
class MixInput {
 public:
  static constexpr int kSampleBytes = 4;

  /// `file` is the name under which the description knows the decoder, which stays the caller's.
  MixInput(const Any& file, OvDecodePipe* decoder, int stream);

  /// Selects the stream and goes to its start. `filters` may be null.
  int open(int outRate, const FiltersState* filters, const MediaTime& start);
  /// OV_OK, OV_ERR_END_OF_STREAM or OV_ERR_FAILED.
  int seek(int64_t sample);
  /// Fills the buffer with `count` samples, and returns how many of them come before the end of the input or a
  /// failure. The others are silence.
  int read(int count);

  bool isStream(const Any& file, int stream) const { return _file == file && _source.number == stream; }
  bool failed() const { return _status == OV_ERR_FAILED; }
  /// The sample of the mix, counted like `length`, at which the input's own sound ended; empty until the input has
  /// told its end.
  std::optional<int64_t> endedAt() const { return _endedAt; }
  const OvDecodePipe* decoder() const { return _source.decoder; }
  int64_t length() const;
  Any codec() const { return _source.getParam("codec"); }
  OvPcm& buffer() { return _buffer; }

 private:
  int _seekSource(int64_t sample);
  int _readDirectly(int count);
  int _readThroughPipe(int count);

  Any _file;
  OvIStream _source;
  CodecPtr<OvAProcessPipe> _pipe;  ///< Null when the samples need no work.
  OvPcm _buffer;
  int _status = OV_OK;
  int _sourceRate = 0;
  int64_t _start = 0;  ///< In samples of the source, like the end.
  int64_t _end = 0;
  int64_t _origin = 0;  ///< The sample of the mix that the last seek went to.
  int64_t _taken = 0;   ///< The samples read directly from the source since then.
  std::optional<int64_t> _endedAt;
};
