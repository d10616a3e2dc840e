/*
 * Keeps interleaved samples in one heap block that is enlarged in place or moved as data arrives.
 * The appending methods reserve their room through `_append`, which grows the block if necessary,
 * advances the count and returns where the new frames begin; the caller then fills them. A pointer
 * into the buffer taken before an append or `grow` may therefore be stale afterwards.
 */
#include "core/media/pcm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/media/detail/samples.h"
#include "core/value/any_vector.h"

namespace {

constexpr int kMillisecondsPerSecond = 1000;

/// The size of a block for that many frames, never 0; none when a byte count would not fit an int.
std::optional<size_t> blockSize(int64_t frames, int channels, int bytesPerSample) {
  constexpr int kMax = std::numeric_limits<int>::max();
  if (frames < 0 || frames > kMax || channels < 0 || bytesPerSample < 0) return std::nullopt;
  const int64_t frameBytes = int64_t{channels} * bytesPerSample;
  // `frameBytes` is limited before it is multiplied, so the 64-bit product cannot overflow. For
  // 16-bit stereo, 4 bytes a frame, 536,870,911 frames pass and one more does not.
  if (frameBytes > kMax || frames * frameBytes > kMax) return std::nullopt;
  // `calloc` and `realloc` may return null for a size of 0, which the callers would take for a
  // lack of memory.
  return std::max<int64_t>(frames * frameBytes, 1);
}

unsigned char* channelData(const AnyVector& planes, int channel) {
  auto* data = static_cast<unsigned char*>(planes[channel].asGeneric());
  OV_ASSERT(data);
  return data;
}

/// The steps are in samples.
void copySamples(unsigned char* to, size_t toStep, const unsigned char* from, size_t fromStep, int count, int bytes) {
  withSampleWidth(bytes, [&](auto width) {
    for (int i = 0; i < count; ++i) std::memcpy(to + i * toStep * width, from + i * fromStep * width, width);
  });
}

}  // namespace

// The assignment starts with `destroy`, which relies on the member initialisers: `inited` is
// false, so nothing is freed.
OvPcm::OvPcm(const OvPcm& src) { *this = src; }

OvPcm& OvPcm::operator=(const OvPcm& src) {
  if (&src == this) return *this;
  destroy();
  if (src.inited) {
    const int status = init(src.capacity, src.channels, src.bytesPerSample, src.sampleRate);
    OV_ASSERT(status == OV_OK);
    // Copies the whole capacity, so frames past the count come along too. `init` has left the
    // count at 0, hence the next line.
    std::memcpy(buffer, src.buffer, sizeBytes());
    count = src.count;
  }
  // Must follow `init`, whose `destroy` zeroes `meta`. An uninitialised source still hands over
  // both values.
  copyMeta(src);
  return *this;
}

OvPcm::~OvPcm() { destroy(); }

int OvPcm::init(int capacity, int channels, int bytesPerSample, int samplerate) {
  // The old samples are gone even when the new buffer cannot be had; the object is then
  // uninitialised.
  destroy();
  const std::optional<size_t> size = blockSize(capacity, channels, bytesPerSample);
  if (size) buffer = static_cast<unsigned char*>(std::calloc(*size, 1));
  if (!buffer) return OV_ERR_NO_MEMORY;

  this->capacity = capacity;
  this->channels = channels;
  this->bytesPerSample = bytesPerSample;
  sampleRate = samplerate;
  inited = true;
  return OV_OK;
}

void OvPcm::destroy() {
  if (inited) std::free(buffer);
  buffer = nullptr;
  count = capacity = channels = bytesPerSample = 0;
  meta = 0;
  inited = false;
}

void OvPcm::copyMeta(const OvPcm& src) {
  sampleRate = src.sampleRate;
  meta = src.meta;
}

int OvPcm::grow(int n) {
  _checkInited();
  OV_ASSERT(n >= 0);
  const std::optional<size_t> size = blockSize(int64_t{capacity} + n, channels, bytesPerSample);
  void* grown = size ? std::realloc(buffer, *size) : nullptr;
  // Checked before `buffer` is assigned: a failed `realloc` leaves the old block allocated, and
  // storing the null would lose it. The bytes gained are not zeroed, unlike those from `init`.
  OV_ASSERT(grown);
  buffer = static_cast<unsigned char*>(grown);
  return capacity += n;
}

int OvPcm::erase(int n) {
  OV_ASSERT(n >= 0);
  // With 10 frames and `n` = 4, frames 4 to 9 move to the front and 6 remain. The ranges may
  // overlap, so `memcpy` would not do.
  if (n > 0 && n < count) std::memmove(buffer, ptr(n), samples2bytes(count - n));
  count = std::max(count - n, 0);
  return OV_OK;
}

unsigned char* OvPcm::_append(int n) {
  _checkInited();
  OV_ASSERT(n > 0);
  // With capacity 100, count 90 and `n` = 25, the room is 10 and the buffer grows by 15.
  if (const int room = capacity - count; n > room) grow(n - room);
  // Taken after growing, which may move the block. As `n` is positive, `count` is now below the
  // capacity, as `ptr` demands.
  unsigned char* end = ptr(count);
  count += n;
  return end;
}

int OvPcm::write(int n, const unsigned char* data) {
  if (n == 0) return OV_OK;
  unsigned char* end = _append(n);
  std::memcpy(end, data, samples2bytes(n));
  return OV_OK;
}

int OvPcm::addSilence(int n) {
  if (n < 1) return OV_OK;
  unsigned char* end = _append(n);
  std::memset(end, bytesPerSample == 1 ? kSilence8 : 0, samples2bytes(n));
  return OV_OK;
}

int OvPcm::combineWrite(int n, const AnyVector& planes) {
  if (n == 0) return OV_OK;
  _checkInited();
  OV_ASSERT(isSampleWidth(bytesPerSample));
  // A missing channel must be found before the count moves.
  for (int c = 0; c < channels; ++c) channelData(planes, c);

  unsigned char* end = _append(n);
  for (int c = 0; c < channels; ++c) {
    // Channel 1 of 16-bit stereo starts at byte 2 and steps by two samples, so it fills bytes 2,
    // 6, 10 and so on.
    copySamples(end + c * bytesPerSample, channels, channelData(planes, c), 1, n, bytesPerSample);
  }
  return OV_OK;
}

int OvPcm::combineRead(int n, const AnyVector& planes) const {
  // Through `ptr`, this needs a capacity of at least one frame, even when `n` is 0.
  const unsigned char* first = ptr(0);
  OV_ASSERT(n <= count);
  OV_ASSERT(planes.size() == channels);
  for (int c = 0; c < channels; ++c) {
    copySamples(channelData(planes, c), 1, first + c * bytesPerSample, channels, n, bytesPerSample);
  }
  return OV_OK;
}

void OvPcm::clear() {
  _checkInited();
  std::memset(buffer, 0, sizeBytes());
}

unsigned char* OvPcm::ptr(int i) { return const_cast<unsigned char*>(std::as_const(*this).ptr(i)); }

const unsigned char* OvPcm::ptr(int i) const {
  _checkInited();
  OV_ASSERT(i >= 0 && i < capacity, "Invalid sample");
  return buffer + samples2bytes(i);
}

int OvPcm::samples2bytes(int n) const {
  _checkInited();
  return saturateTo<int>(int64_t{n} * channels * bytesPerSample);
}

int OvPcm::bytes2samples(int bytes) const {
  _checkInited();
  // 10 bytes of 16-bit stereo give 10 / 2 / 2 = 2 frames; the incomplete third is dropped.
  return bytesPerSample > 0 && channels > 0 ? bytes / bytesPerSample / channels : 0;
}

int OvPcm::ms2samples(int ms, int rate) const {
  _checkInited();
  // Uses the rate passed in, not `sampleRate`: 15 ms at 11025 Hz are 165.375, so 165 frames.
  return saturateTo<int>(mulDiv(ms, rate, kMillisecondsPerSecond));
}

int OvPcm::samples2ms(int n, int rate) const {
  _checkInited();
  return saturateTo<int>(mulDiv(n, kMillisecondsPerSecond, rate));
}

void OvPcm::_checkInited() const { OV_ASSERT(inited, "OvPcm not inited"); }
