#pragma once

/// Inflates one zlib stream held in memory. Returns 0, or a negative number when the stream is damaged, cut short or
/// larger than `capacity`.
int inflateBuffer(const unsigned char* data, int size, unsigned char* out, int capacity);
