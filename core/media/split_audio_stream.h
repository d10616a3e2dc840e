#pragma once

#include <cstdint>
#include <memory>

#include "core/base/export.h"
#include "core/media/split_stream.h"

/// Writes PCM as one WAV file, or as one for each channel: "mix.wav" gives "mix#00.wav", "mix#01.wav" and so on.
/// Samples are written when their AUDIO_AU_CODE arrives and the headers at STREAM_END_CODE; without that, a file keeps
/// zeros in their place. After a write failed, STREAM_END_CODE ends each file with the sample frames that all of them
/// hold, and a header that tells them. Each file is held against other writers until its header is written, and is on
/// the disk before STREAM_END_CODE returns. A file past 4 GiB takes the 64-bit form, "RF64", for which its samples move
/// 36 bytes further at STREAM_END_CODE, and reach the disk before the header: that call then takes as long as a copy of
/// the file.
///
/// Its parameters, besides those of the FIFO:
/// - "outfilename": the one file, or the name from which the others are made.
/// - "isPcm": an Int32 0 writes the bytes to that file as they come, without a header.
/// - "split": one file for each channel, of which there may be 32.
/// - "samplerate", "channels" and "bitsPerSample": the format of the samples.
class OV_API OvBsSplitAudio : public OvBsSplitBase {
 public:
  explicit OvBsSplitAudio(OvCodec* owner = nullptr);
  ~OvBsSplitAudio() override;

  using OvBufStream::init;
  /// OV_ERR_FAILED for an impossible format, and when a file cannot be created.
  int init(const AnyDict& params) override;
  void destroy(int abort) override;

  // Only a stream that is initialised with "isPcm" 0 has observers; any other answers OV_ERR_UNSUPPORTED.
  int registerObserver(OvAuxInfoObserver* observer) override;
  int unregisterObserver(OvAuxInfoObserver* observer) override;
  int unregisterAllObservers() override;

  void cbAuxinfo(unsigned int param, unsigned int id, void* info, unsigned int size) override;

 private:
  struct Files;

  bool _createFile(const Any& name);
  void _writeSamples(uint32_t length);
  bool _writePiece(size_t frames);
  void _closeFiles(bool withHeaders);
  void _endWithWhatIsThere();

  std::unique_ptr<Files> _files;
};
