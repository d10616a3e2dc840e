#pragma once

#include <cstdint>
#include <span>

#include "builtin/output/avi/async_file.h"
#include "builtin/output/avi/avi_layout.h"

struct AviConfig {
  AviFormat format;
  bool async = true;
  size_t bufferSize = 0;                ///< Kept within 1 and 100 MiB; 0 stands for 20 MiB.
  size_t maxBuffers = 0;                ///< Kept within 2 and 10; 0 stands for 5.
  int64_t maxExtentBytes = 0x40000000;  ///< Data that would take a RIFF list beyond this starts the next one.
};

/// Writes a video and an audio stream, each optional, as an AVI file in the OpenDML layout: `writeHeader`, frames and
/// samples in any order, `finish`. One thread at a time calls it. Once a write has failed, all later ones fail too.
class ovAVIwriter {
 public:
  enum class Result { Ok = 0, WriteFailed = 1, NoFile = 2, SetupFailed = 3 };

  /// Takes the file over. Unless `result` is Ok, every operation returns it again.
  ovAVIwriter(FilePtr file, const AviConfig& config, Result& result);

  Result writeHeader();
  /// With `flip` the frame's rows are stored last to first.
  Result writeVideo(std::span<const uint8_t> frame, bool flip = false);
  Result writeAudio(const uint8_t* samples, uint32_t sampleFrames);
  /// Completes the indexes and the header, and closes the file once it is on the disk. Ok only when the file holds all
  /// that the writer was given. When the disk failed, the header is put back as `writeHeader` wrote it, which says
  /// nothing of the length, so that readers do not take what the file holds for all of it.
  Result finish();
  /// The errno of the first write that the system refused; 0 when there was none, as when the writer itself refused a
  /// chunk that no index could list.
  int systemError() const { return _file.error(); }

 private:
  int64_t _riffSize() const { return _file.position() - _riffPosition - kChunkHeaderBytes; }
  Result _check(bool succeeded);
  Result _writeChunk(AviTrack& track, std::span<const uint8_t> data, uint32_t units, size_t reversedRows);
  bool _makeRoom(AviTrack& track, size_t size);
  void _alignFor(const AviTrack& track);
  void _writeIndex(AviTrack& track);
  void _endExtent();
  void _beginExtent(const RiffBuilder& header);

  const AviConfig _config;
  Result _result;
  AsyncFile _file;
  AviContents _contents;
  RiffBuilder _unfinishedHeader;
  bool _headerTellsLength = false;  // The header may have been brought up to date since `writeHeader`.
  int64_t _riffPosition = 0;
  int64_t _moviPosition = 0;
};
