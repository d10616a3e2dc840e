#include "core/media/split_audio_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "core/arch/detail/file_claim.h"
#include "core/base/detail/output_file.h"
#include "core/base/detail/riff.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/status.h"
#include "core/media/detail/split_names.h"
#include "core/stream/auxinfo.h"
#include "core/stream/file_buf_stream.h"

namespace {

constexpr int kMaxSplitChannels = 32;
constexpr size_t kPieceBytes = 0x40000;
constexpr int kPlainHeaderBytes = 44;
constexpr int kExtensibleHeaderBytes = 80;
constexpr int kWideSizesBytes = kChunkHeaderBytes + 28;  // The "ds64" chunk.

bool isPlain(const WaveFormat& format) { return format.channels <= 2 && format.bitsPerSample == 16; }

int headerBytes(const WaveFormat& format) { return isPlain(format) ? kPlainHeaderBytes : kExtensibleHeaderBytes; }

// Past this, a size no longer fits its field, and the file takes the 64-bit form: "RF64", whose "ds64" chunk holds the
// sizes and the number of sample frames. Files within it keep the usual form.
bool needsWideSizes(int64_t fileLength) { return fileLength - kChunkHeaderBytes > kRiffMaxValue; }

// `fileLength` counts the usual header, which the 64-bit form lengthens by its "ds64" chunk.
RiffBuilder wavHeader(const WaveFormat& format, int64_t fileLength) {
  const int64_t dataBytes = fileLength - headerBytes(format);
  const bool wide = needsWideSizes(fileLength);
  RiffBuilder header;
  if (wide) {
    header.id("RF64").u32(kRiffMaxValue).id("WAVE");
    header.chunk(ovFourCC("ds64"), [&] {
      header.u64(fileLength + kWideSizesBytes - kChunkHeaderBytes).u64(dataBytes).u64(dataBytes / format.blockAlign());
      header.u32(0);  // No table of other chunks' sizes.
    });
  } else {
    header.id("RIFF").u32(fileLength - kChunkHeaderBytes).id("WAVE");
  }
  header.chunk(ovFourCC("fmt "), [&] {
    header.waveFormat(isPlain(format) ? kWaveFormatPcm : kWaveFormatExtensible, format, format.bytesPerSample() * 8);
    if (!isPlain(format)) header.waveExtension(format, 0);
  });
  if (!isPlain(format)) {
    header.chunk(ovFourCC("fact"), [&] { header.u32(dataBytes / format.blockAlign() * format.channels); });
  }
  header.id("data").u32(wide ? kRiffMaxValue : dataBytes);
  return header;
}

// Each byte equals the next, and the first is zero.
bool isZero(std::span<const uint8_t> bytes) {
  return bytes.empty() || (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// Moves the bytes from `start` to the end `by` bytes further, from the last piece to the first. A piece of zeros that
// lands on zeros is not written, so that holes in a sparse file stay holes; the last piece is, so the file grows.
bool moveTail(OutputFile& file, int64_t start, int64_t end, int64_t by) {
  constexpr int64_t kMovePiece = 1 << 20;
  std::vector<uint8_t> piece(kMovePiece);
  bool landsOnZeros = false;  // Whether the bytes that follow the current piece were zeros before the move.
  for (int64_t pieceEnd = end; pieceEnd > start && file.ok();) {
    const int64_t pieceStart = std::max(start, pieceEnd - kMovePiece);
    const auto bytes = std::span(piece).first(size_t(pieceEnd - pieceStart));
    if (!file.readAt(pieceStart, bytes.data(), bytes.size())) return false;
    const bool zeros = isZero(bytes);
    if (!(zeros && landsOnZeros)) file.writeAt(pieceStart + by, bytes.data(), bytes.size());
    landsOnZeros = isZero(bytes.first(std::min<size_t>(by, bytes.size())));
    pieceEnd = pieceStart;
  }
  return file.flush();
}

// Ends a file that holds all its samples, through the descriptor that wrote them, so that no other writer can take it
// meanwhile. A file past the usual sizes first makes room for the sizes of its 64-bit form; its header stays zeros
// until the moved samples are on the disk, so that neither a failure nor a crash leaves a file whose header tells of
// samples that are not where it says.
bool finishFile(OutputFile& file, const Any& name, const WaveFormat& format) {
  if (!file.isStillAt(name)) return false;
  const int64_t length = file.length();
  if (needsWideSizes(length) && !(moveTail(file, headerBytes(format), length, kWideSizesBytes) && file.sync())) {
    return false;
  }
  const RiffBuilder header = wavHeader(format, length);
  return file.writeAt(0, header.bytes().data(), header.size()) && file.sync() && file.close();
}

void pickChannel(uint8_t* to, const uint8_t* from, size_t frames, const WaveFormat& format, size_t channel) {
  const size_t width = format.bytesPerSample();
  from += channel * width;
  for (size_t i = 0; i < frames; ++i) std::memcpy(to + i * width, from + i * format.blockAlign(), width);
}

// The system's reason for a failed write, to tell with it; another program's change has a message of its own.
int reasonToTell(const OutputFile& file) { return file.error() == ESTALE ? 0 : file.error(); }

}  // namespace

struct OvBsSplitAudio::Files {
  struct File {
    Any name;
    OutputFile output;
    bool failed = false;
  };

  WaveFormat streamFormat;
  WaveFormat fileFormat;
  std::deque<File> list;
  uint64_t announced = 0;  // Bytes in the FIFO whose record has arrived; between records, less than a sample frame.
  std::vector<uint8_t> piece;
  std::vector<uint8_t> channelPiece;
};

AnyVector channelFileNames(const Any& name, bool split, int channels) {
  if (!split) return AnyVector(name);
  AnyVector names;
  for (int i = 0; i < channels; ++i) {
    names.append(siblingFileName(name, Any::strcat(ovFormat("#%02d.", i), OvFile::getExt(name))));
  }
  return names;
}

OvBsSplitAudio::OvBsSplitAudio(OvCodec* owner) : OvBsSplitBase(owner) {}

OvBsSplitAudio::~OvBsSplitAudio() { OvBsSplitAudio::destroy(0); }

int OvBsSplitAudio::init(const AnyDict& params) {
  if (params["isPcm"] == Any(0)) return _initFileStream(params);

  if (const int status = OvBufStreamFifoCb::init(params); status != OV_OK) return status;
  const bool split = _params["split"].isTrue();
  const WaveFormat format{_params["channels"].asInt32(), _params["samplerate"].asInt32(),
                          _params["bitsPerSample"].asInt32()};
  bool ready = format.isStorable() && (!split || format.channels <= kMaxSplitChannels);
  if (ready) {
    _files = std::make_unique<Files>();
    _files->streamFormat = _files->fileFormat = format;
    _files->piece.resize(kPieceBytes);
    if (split) _files->fileFormat.channels = 1;
    if (split) _files->channelPiece.resize(kPieceBytes / format.channels);
  }

  const AnyVector names = ready ? channelFileNames(_params["outfilename"], split, format.channels) : AnyVector();
  // All are held before any is emptied, so that a refusal leaves every file as it was.
  ClaimsAhead ahead;
  for (const Any& file : names) {
    if (!ready) break;
    ready = ahead.claim(file);
    if (!ready) _reportFailure("open", file);
  }
  for (int i = 0; ready && i < names.size(); ++i) ready = _createFile(names[i]);
  if (!ready) destroy(0);
  return ready ? OV_OK : OV_ERR_FAILED;
}

void OvBsSplitAudio::destroy(int abort) {
  if (_files) _closeFiles(false);
  _files.reset();
  OvBsSplitBase::destroy(abort);
}

int OvBsSplitAudio::registerObserver(OvAuxInfoObserver* observer) {
  return _fileStream ? _fileStream->registerObserver(observer) : OV_ERR_UNSUPPORTED;
}

int OvBsSplitAudio::unregisterObserver(OvAuxInfoObserver* observer) {
  return _fileStream ? _fileStream->unregisterObserver(observer) : OV_ERR_UNSUPPORTED;
}

int OvBsSplitAudio::unregisterAllObservers() {
  return _fileStream ? _fileStream->unregisterAllObservers() : OV_ERR_UNSUPPORTED;
}

void OvBsSplitAudio::cbAuxinfo(unsigned int, unsigned int id, void* info, unsigned int size) {
  if (!_files) return;
  if (id == AUDIO_AU_CODE && info && size >= sizeof(uint32_t)) _writeSamples(loadLE<uint32_t>(info));
  if (id == STREAM_END_CODE) _closeFiles(true);
}

bool OvBsSplitAudio::_createFile(const Any& name) {
  constexpr uint8_t kPlaceholder[kExtensibleHeaderBytes] = {};
  Files::File& file = _files->list.emplace_back();
  file.name = name;
  // Read back, where it can be, for the move to the 64-bit form.
  const bool opened = openWithReadBack(file.output, name);
  file.failed = !file.output.write(kPlaceholder, headerBytes(_files->fileFormat)) || !file.output.flush();
  if (file.failed) _reportFailure(opened ? "write to" : "open", name);
  return !file.failed;
}

void OvBsSplitAudio::_writeSamples(uint32_t length) {
  if (_writeFailed) return;
  bufstream* reader = output();
  const size_t blockAlign = _files->streamFormat.blockAlign();
  for (_files->announced += length; _files->announced >= blockAlign;) {
    const size_t frames = std::min<uint64_t>(_files->announced, kPieceBytes) / blockAlign;
    const auto bytes = uint32_t(frames * blockAlign);
    OV_ASSERT(reader->copybytes(reader, _files->piece.data(), bytes) == bytes);
    _files->announced -= bytes;
    if (!_writePiece(frames)) return stopProcessing();
  }
}

bool OvBsSplitAudio::_writePiece(size_t frames) {
  for (size_t i = 0; i < _files->list.size(); ++i) {
    const uint8_t* samples = _files->piece.data();
    if (_files->list.size() > 1) {
      pickChannel(_files->channelPiece.data(), samples, frames, _files->streamFormat, i);
      samples = _files->channelPiece.data();
    }
    Files::File& file = _files->list[i];
    if (!file.output.write(samples, frames * _files->fileFormat.blockAlign())) {
      file.failed = true;
      _reportFailure("write to", file.name, reasonToTell(file.output));
      return false;
    }
  }
  return true;
}

// After a write failed, such as on a full disk, the stream ends as a stop ends it: each file with the sample frames
// that every file of the set holds whole, under a header that tells them, and within the usual form, whose move would
// need room. A file that another program changed is left as it is.
void OvBsSplitAudio::_endWithWhatIsThere() {
  const WaveFormat& format = _files->fileFormat;
  const int header = headerBytes(format);
  int64_t frames = (kRiffMaxValue + kChunkHeaderBytes - header) / format.blockAlign();
  std::vector<Files::File*> endable;
  // Each file was flushed as the stream closed.
  for (Files::File& file : _files->list) {
    const std::optional<int64_t> length = file.output.lengthOnDisk();
    if (!length) continue;
    endable.push_back(&file);
    frames = std::min(frames, std::max<int64_t>(*length - header, 0) / format.blockAlign());
  }
  const int64_t length = header + frames * format.blockAlign();
  const RiffBuilder start = wavHeader(format, length);
  for (Files::File* file : endable) {
    if (!file->output.endAt(length, start.bytes())) _reportFailure("write to", file->name, errno);
  }
  for (Files::File& file : _files->list) file.output.abandon();
}

// Each file stays open until its header is written. One that another program changed gets none.
void OvBsSplitAudio::_closeFiles(bool withHeaders) {
  const auto report = [&](Files::File& file) {
    if (file.failed) return;
    file.failed = true;
    _reportFailure("write to", file.name, reasonToTell(file.output));
  };
  for (Files::File& file : _files->list) {
    if (file.output.isOpen() && withHeaders && !file.output.flush()) report(file);
  }
  if (withHeaders && _writeFailed) return _endWithWhatIsThere();
  for (Files::File& file : _files->list) {
    if (!file.output.isOpen()) continue;
    if (!withHeaders) {
      if (!file.output.close()) report(file);
    } else if (!finishFile(file.output, file.name, _files->fileFormat)) {
      file.output.abandon();
      report(file);
    }
  }
}
