// The members of OvFile that use zlib.

#define ZLIB_CONST
#include <zlib.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/arch/detail/file_system.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/input_file.h"
#include "core/base/detail/output_file.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/file.h"
#include "core/base/status.h"
#include "core/value/any.h"

namespace {

// Both directions work in pieces of this many bytes, 204800, which is also the length of a full
// read.
constexpr int kChunkSize = 204800;

// Not through zlib's own file writer, which would empty an existing file before it knows that it can fill it again.
bool writeGzip(const unsigned char* data, int size, OutputFile& file) {
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  constexpr int kGzipWindowBits = MAX_WBITS + 16;
  constexpr int kDefaultMemoryLevel = 8;
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kDefaultMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  // From here every return frees the compressor's state.
  const ScopeExit endStream([&] { deflateEnd(&stream); });

  stream.next_in = data;
  stream.avail_in = size;
  std::vector<unsigned char> chunk(kChunkSize);
  int result = Z_OK;
  // With Z_FINISH, deflate returns Z_OK while output is still waiting because the chunk was full,
  // and Z_STREAM_END once the trailer is out. A failed write ends the loop early.
  while (result == Z_OK && file.ok()) {
    stream.next_out = chunk.data();
    stream.avail_out = kChunkSize;
    result = deflate(&stream, Z_FINISH);
    file.write(chunk.data(), kChunkSize - stream.avail_out);
  }
  return result == Z_STREAM_END;
}

// Appends chunk by chunk until a read comes back short. Content of exactly 204800 bytes takes a
// second read, which gives 0 and ends the loop.
bool readGzip(gzFile file, std::vector<unsigned char>& content) {
  int count = kChunkSize;
  while (count == kChunkSize) {
    const size_t filled = content.size();
    content.resize(filled + kChunkSize);
    count = gzread(file, content.data() + filled, kChunkSize);
    // The caller passes the size on as an int, so longer content fails here.
    if (count < 0 || filled + count > INT_MAX) return false;
    content.resize(filled + count);
  }
  // A cut file ends in a short read just as a whole one does.
  int error;
  gzerror(file, &error);
  return error == Z_OK;
}

}  // namespace

int OvFile::compress(const Any& path, const unsigned char* data, int size) {
  if (size < 0) return OV_ERR_FAILED;
  OutputFile file(path, OutputFile::Mode::Replace);
  // The file is closed only after a complete stream, so a failed compression never reaches
  // close().
  return writeGzip(data, size, file) && file.close() ? OV_OK : OV_ERR_FAILED;
}

int OvFile::decompress(const Any& path, Any& out) {
  if (const std::string why = whyNotSeekable(path); !why.empty()) {
    ov_dbg()->error("[OvFile] Cannot decompress %s: %s", path.utf8().c_str(), why.c_str());
    return OV_ERR_FAILED;
  }
  std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(systemPath(path).c_str(), "rbe"), gzclose);
  std::vector<unsigned char> content;
  // release() gives up ownership before gzclose runs, so the file is closed once and the result of
  // closing still counts. `out` is assigned only after this last check.
  if (!file || !readGzip(file.get(), content) || gzclose(file.release()) != Z_OK) return OV_ERR_FAILED;
  out = content.empty() ? Any() : Any(content.data(), int(content.size()));
  return OV_OK;
}
