/*
 * Streams frames and samples into an AVI file, splitting it into RIFF lists of limited size. Each
 * chunk is appended and noted as pending in its track; pending chunks become a standard index when
 * the track's list is full or the extent ends. Ending an extent writes both indexes first and then
 * patches the sizes and the main header. Offsets derive from the append position, so the order of
 * appends and bookkeeping matters throughout.
 */
#include "builtin/output/avi/avi_writer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kMebibyte = 0x100000;
// "LIST", its size and "movi".
constexpr int64_t kListHeaderBytes = 12;

size_t bufferSizeOf(const AviConfig& config) {
  return config.bufferSize == 0 ? 20 * kMebibyte : std::clamp(config.bufferSize, kMebibyte, 100 * kMebibyte);
}

size_t maxBuffersOf(const AviConfig& config) {
  return config.maxBuffers == 0 ? 5 : std::clamp<size_t>(config.maxBuffers, 2, 10);
}

bool isStorable(const AviFormat& format) {
  const auto& video = format.video;
  return (!video || (video->width > 0 && video->height > 0 && video->frameBytes > 0)) &&
         (!format.audio || format.audio->isStorable());
}

}  // namespace

// Members are initialised in the order of their declaration, so `_result` tests the file before
// `_file` takes it over. Swapping those two would test an emptied pointer.
ovAVIwriter::ovAVIwriter(FilePtr file, const AviConfig& config, Result& result)
    : _config(config),
      _result(file ? Result::Ok : Result::NoFile),
      _file(std::move(file), bufferSizeOf(config), maxBuffersOf(config)) {
  // The ids carry the number of their stream.
  _contents.video.chunkId = ovFourCC("00dc");
  _contents.video.indexId = ovFourCC("ix00");
  _contents.audio.chunkId = config.format.video ? ovFourCC("01wb") : ovFourCC("00wb");
  _contents.audio.indexId = config.format.video ? ovFourCC("ix01") : ovFourCC("ix00");
  for (AviTrack* track : {&_contents.video, &_contents.audio}) track->pending.reserve(kStandardIndexEntries);

  // The thread is started only for a format that can be stored. Without `async` it is never
  // started, and the caller's thread writes the buffers.
  if (_result == Result::Ok && (!isStorable(config.format) || (config.async && !_file.start()))) {
    _result = Result::SetupFailed;
  }
  result = _result;
}

ovAVIwriter::Result ovAVIwriter::writeHeader() {
  if (_result != Result::Ok) return _result;
  // No lengths are known yet, so they are 0 here. The bytes are kept because `finish` may have to
  // restore them.
  _unfinishedHeader = aviHeader(_config.format, _contents);
  _beginExtent(_unfinishedHeader);
  return _check(_file.flush());
}

ovAVIwriter::Result ovAVIwriter::writeVideo(std::span<const uint8_t> frame, bool flip) {
  if (_result != Result::Ok) return _result;
  return _writeChunk(_contents.video, frame, 1, flip ? _config.format.video.value().height : 1);
}

ovAVIwriter::Result ovAVIwriter::writeAudio(const uint8_t* samples, uint32_t sampleFrames) {
  if (_result != Result::Ok) return _result;
  const size_t size = _config.format.audio.value().blockAlign() * sampleFrames;
  return _writeChunk(_contents.audio, {samples, size}, sampleFrames, 1);
}

// Goes on after a failed write too, so that the file still gets closed.
ovAVIwriter::Result ovAVIwriter::finish() {
  if (_result != Result::Ok && _result != Result::WriteFailed) return _result;
  // Must be set before the extent ends, as the header written there uses it to choose final values
  // over estimates.
  _contents.finished = true;
  _endExtent();
  return _check(_file.close(_headerTellsLength ? _unfinishedHeader.bytes() : std::span<const uint8_t>()));
}

// Never turns a failure back into Ok. After a refused chunk the file may close well, and `finish`
// still reports WriteFailed.
ovAVIwriter::Result ovAVIwriter::_check(bool succeeded) {
  if (!succeeded) _result = Result::WriteFailed;
  return _result;
}

ovAVIwriter::Result ovAVIwriter::_writeChunk(AviTrack& track, std::span<const uint8_t> data, uint32_t units,
                                             size_t reversedRows) {
  if (!_makeRoom(track, data.size())) return _check(false);
  _alignFor(track);

  const auto size = uint32_t(data.size());
  uint8_t header[kChunkHeaderBytes];
  storeLE<uint32_t>(header, track.chunkId);
  storeLE<uint32_t>(header + sizeof(uint32_t), size);
  _file.append(header);

  // Taken after the chunk header is appended, so the offset is that of the data. The first frame
  // of an extent gets 20: 12 bytes of list header and 8 of chunk header.
  track.pending.push_back({uint32_t(_file.position() - _moviPosition), size});
  track.pendingUnits += units;
  track.units += units;
  track.largestChunk = std::max(track.largestChunk, size);

  // Bytes that do not fill a row stay at the end: 10 bytes in 3 rows are stored as 6-8, 3-5, 0-2,
  // then 9. With one row the data goes out unchanged.
  const size_t rowBytes = size / reversedRows;
  for (size_t row = reversedRows; row-- > 0;) _file.append(data.subspan(row * rowBytes, rowBytes));
  _file.append(data.subspan(reversedRows * rowBytes));
  constexpr uint8_t kPad = 0;
  // Chunks start at even positions; the pad byte is not counted in the stored size.
  return _check(_file.append({&kPad, size % 2}));
}

// A chunk is refused before it is written when no index could list it, so that the file stays whole.
bool ovAVIwriter::_makeRoom(AviTrack& track, size_t size) {
  if (track.pending.size() == kStandardIndexEntries) _writeIndex(track);
  // The 1 leaves room for the pad byte. The indexes that close the extent come on top of this sum.
  const bool fitsExtent = _riffSize() + kChunkHeaderBytes + int64_t(size) + 1 <= _config.maxExtentBytes;
  // Pending chunks need an index in this extent; if the new chunk moves to the next extent, it
  // needs a second one there.
  const size_t indexesNeeded = fitsExtent || track.pending.empty() ? 1 : 2;
  if (track.indexes.size() + indexesNeeded > kSuperIndexEntries) return false;
  if (!fitsExtent) {
    _endExtent();
    _beginExtent(aviExtentHeader(0, 0));
  }
  return true;
}

void ovAVIwriter::_alignFor(const AviTrack& track) {
  // The track is recognised by its address, so a copy of the audio track would not be aligned.
  if (&track == &_contents.audio) _file.append(aviAlignment(_riffSize()));
}

void ovAVIwriter::_writeIndex(AviTrack& track) {
  if (track.pending.empty()) return;
  _alignFor(track);
  const RiffBuilder index = aviStandardIndex(track, _moviPosition);
  // The position is read after alignment and before the append, so it points at the index chunk
  // itself.
  track.indexes.push_back({_file.position(), uint32_t(index.size()), track.pendingUnits});
  _file.append(index.bytes());
  track.pending.clear();
  track.pendingUnits = 0;
}

// The whole header is brought up to date, so a job that dies later still leaves these extents readable. One that fails
// has its header put back at `finish`.
void ovAVIwriter::_endExtent() {
  _writeIndex(_contents.video);
  _writeIndex(_contents.audio);
  // Read after both indexes are appended, since they lie inside the "movi" list.
  const int64_t moviSize = _file.position() - _moviPosition - kChunkHeaderBytes;
  if (_riffPosition == 0) {
    _contents.riffSize = _riffSize();
    _contents.moviSize = moviSize;
    _contents.frames = _contents.video.units;
  } else {
    _file.patch(_riffPosition, aviExtentHeader(_riffSize(), moviSize).bytes());
  }
  // A write that fails may still have changed part of the header.
  _headerTellsLength = true;
  _file.patch(0, aviHeader(_config.format, _contents).bytes());
}

void ovAVIwriter::_beginExtent(const RiffBuilder& header) {
  _riffPosition = _file.position();
  _file.append(header.bytes());
  // Points at "LIST", the last 12 bytes of either header, and serves as the base of the chunk
  // offsets.
  _moviPosition = _file.position() - kListHeaderBytes;
}
