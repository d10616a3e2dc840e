/*
 * Passes data through to a writer while collecting corrections to bytes already written, and
 * applies them once the writer has finished the file. `auxinfo` stores the patches and the latest
 * block move; `close` carries them out, patches first. For our own writer, a shared reference
 * taken in `open` keeps the first file open until then. Failures along the way go to `_failure`,
 * since `close` returns nothing.
 */
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/base/detail/output_file.h"
#include "core/stream/auxinfo.h"
#include "core/stream/detail/file_writer.h"
#include "core/stream/detail/slots.h"
#include "core/stream/detail/write_failure.h"
#include "core/stream/file_records.h"
#include "core/value/any.h"

namespace {

// Bounds the memory for shifting the region: 2.5 MiB are moved in three steps, the last one of
// half a MiB. The block itself is held whole.
constexpr uint64_t kMovePiece = 1 << 20;

// Where the region ends after the move; nothing when the record does not fit the file.
std::optional<int64_t> movedEnd(const OvAuxBlockMove& move, int64_t fileSize) {
  // With a header of 40 bytes, a region of 600 at 40 and a block of 100 at 640, the end is 40 +
  // 100 + 600 = 740. The sums are checked because sizes and positions come from the sender of the
  // record.
  int64_t end = 0;
  int64_t blockEnd = 0;
  if (__builtin_add_overflow(move.header.size, move.block.size, &end) ||
      __builtin_add_overflow(end, move.region.size, &end) ||
      __builtin_add_overflow(move.block.position, move.block.size, &blockEnd)) {
    return std::nullopt;
  }
  // The block may not start beyond the new end, or the unsigned shift in `moveBlock` would wrap
  // around.
  const bool fits =
      move.region.position <= move.block.position && move.block.position <= uint64_t(end) && blockEnd <= fileSize;
  return fits ? std::optional(end) : std::nullopt;
}

bool moveBlock(OutputFile& file, const OvAuxBlockMove& move) {
  const std::optional<int64_t> end = movedEnd(move, file.length());
  if (!file.ok() || !end) return false;

  // The block is read whole before anything is written, because the shifted region may cover its
  // old place. In the example above, the region goes from 40..640 to 140..740 and so overwrites
  // 640..740. A failure up to here leaves the file as it was.
  const std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[move.block.size]);
  const std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kMovePiece]);
  if (!block || !piece || !file.readAt(move.block.position, block.get(), move.block.size)) return false;

  // From the top down, so that no byte is overwritten before it has been copied.
  const uint64_t shift = *end - move.block.position;
  for (uint64_t position = move.block.position; position > move.region.position;) {
    const uint64_t size = std::min(kMovePiece, position - move.region.position);
    position -= size;
    if (!file.readAt(position, piece.get(), size) || !file.writeAt(position + shift, piece.get(), size)) return false;
  }
  // The shift has opened the gap behind the header: 40..140 in the example.
  return file.writeAt(move.header.size, block.get(), move.block.size) && file.flush();
}

class FilePatcher {
 public:
  bool open(bufstream* writer, bufstream_aux_callback callback, void* context, bool sendProgress, bool* failed) {
    _writer = writer;
    _callback = callback;
    _context = context;
    _sendProgress = sendProgress;
    _failure = WriteFailure(failed);
    // Name and file are taken now, because a split moves the writer on to another file and the
    // writer may be released before `close`. A writer that cannot tell its name is refused.
    _fileName = writtenFileName(writer);
    _file = firstFileOf(writer);
    return !_fileName.empty();
  }

  uint32_t usable() { return _writer->usable(_writer); }
  uint32_t chunk_size() { return _writer->chunk_size(_writer); }

  int32_t split(uint32_t param, uint32_t id, void* info) {
    return _writer->split ? _writer->split(_writer, param, id, info) : OV_ERR_FAILED;
  }

  uint8_t* request(uint32_t count) {
    uint8_t* block = _writer->request(_writer, count);
    // A refused request is traced too, with a result of 0.
    _trace(OV_WRITE_TRACE_REQUEST, count, block ? count : 0);
    return block;
  }

  uint32_t confirm(uint32_t count) { return _trace(OV_WRITE_TRACE_CONFIRM, count, _writer->confirm(_writer, count)); }

  uint32_t copybytes(uint8_t* data, uint32_t count) {
    return _trace(OV_WRITE_TRACE_COPYBYTES, count, _writer->copybytes(_writer, data, count));
  }

  int32_t auxinfo(uint32_t param, uint32_t id, void* info, uint32_t size) {
    int32_t result = OV_OK;
    // Patches and moves stay here and are not forwarded. A record that cannot be read is ignored
    // and still answered with OV_OK.
    if (id == BUF_SEEK_INFO) {
      if (const auto patch = readInfo<OvAuxPatch>(info, size)) result = _keep(*patch);
    } else if (id == BUF_SEEK_REORDER) {
      // A record longer than the struct is accepted and its leading part read. A later move
      // replaces an earlier one.
      if (size >= sizeof(OvAuxBlockMove) && info) _move = readInfo<OvAuxBlockMove>(info, sizeof(OvAuxBlockMove));
    } else {
      result = _writer->auxinfo(_writer, param, id, info, size);
    }
    if (_callback) _callback(_context, param, id, info, size);
    return result;
  }

  // The writer may be gone by now. Our own has left the file open for this; that of another kind has closed it, and it
  // is opened again by its name.
  void close(bool abort) {
    const bool patching = !abort && !_patches.empty();
    // The file is opened by name only when there is something to apply, so an aborted close
    // without a move does not touch another writer's file.
    if (!_file && (patching || _move)) _file = std::make_shared<OutputFile>(_fileName, OutputFile::Mode::Update);
    // Patches come before the move, so their positions count in the unmoved file: in the example
    // at `movedEnd`, a patch at 700 lands in the block and travels with it to 100.
    if (patching && !_applyPatches()) _failure.report("patch", _fileName);
    if (_move && !moveBlock(*_file, *_move)) _failure.report("reorder", _fileName);
    int error = 0;
    if (!letGo(_file, &error)) _failure.report("write", _fileName, error);
  }

 private:
  struct Patch {
    uint64_t position;
    std::vector<uint8_t> bytes;
  };

  uint32_t _trace(uint32_t kind, uint32_t asked, uint32_t result) {
    OvAuxWriteTrace trace{kind, asked, result};
    // The trace lives on the stack, so the callback must copy what it wants to keep.
    if (_callback && _sendProgress) _callback(_context, OV_WRITE_TRACE_PARAM, WRITE_TRACE_INFO, &trace, sizeof trace);
    return result;
  }

  // The bytes are copied, since they are needed only in `close`, long after the sender's call has
  // returned. Running out of memory becomes a reported failure and an error code, so that no
  // exception leaves through the record's functions.
  int32_t _keep(const OvAuxPatch& patch) try {
    const auto* bytes = static_cast<const uint8_t*>(patch.bytes);
    if (bytes) _patches.push_back({patch.position, {bytes, bytes + patch.size}});
    return OV_OK;
  } catch (const std::bad_alloc&) {
    _failure.report("patch", _fileName);
    return OV_ERR_FAILED;
  }

  bool _applyPatches() const {
    // Applied in order of arrival, so where two patches overlap the later one wins.
    for (const Patch& patch : _patches) _file->writeAt(int64_t(patch.position), patch.bytes.data(), patch.bytes.size());
    return _file->flush();
  }

  bufstream* _writer = nullptr;
  bufstream_aux_callback _callback = nullptr;
  void* _context = nullptr;
  bool _sendProgress = false;
  std::string _fileName;
  SharedFile _file;  // From the start, when the writer is our own.
  std::vector<Patch> _patches;
  std::optional<OvAuxBlockMove> _move;
  WriteFailure _failure;
};

}  // namespace

bufstream* bufstream_patch_new(bufstream* writer, bufstream_aux_callback callback, void* context, int32_t sendProgress,
                               bool* failed) {
  return newRecord<FilePatcher>(0, writer, callback, context, sendProgress != 0, failed);
}
