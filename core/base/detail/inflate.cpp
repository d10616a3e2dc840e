/*
 * Decompresses a whole zlib stream in one call, without growing the output.
 */
#include "core/base/detail/inflate.h"

#define ZLIB_CONST
#include <zlib.h>

#include "core/base/exception.h"
#include "core/base/status.h"

int inflateBuffer(const unsigned char* data, int size, unsigned char* out, int capacity) {
  // A negative size would turn into a huge unsigned count below.
  if (size < 0 || capacity < 0) return OV_ERR_FAILED;
  z_stream stream{};
  if (const int error = inflateInit(&stream); error != Z_OK) return error;

  stream.next_in = data;
  stream.avail_in = size;
  stream.next_out = out;
  stream.avail_out = capacity;
  const int result = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  OV_ASSERT(result != Z_STREAM_ERROR);
  // Only `Z_STREAM_END` means that the stream was complete and its checksum matched.
  return result == Z_STREAM_END ? OV_OK : OV_ERR_FAILED;
}
