#pragma once

#include <cstdint>
#include <memory>

// The resampler core: a polyphase filter of 16 taps in 64 phases, in integer arithmetic, for interleaved 32-bit
// samples. It keeps only its position; the caller holds the input and passes it in blocks.

struct srsmpl;

/// Mono and stereo input give one channel when `outChannels` is 1 and two otherwise. Null when more than two channels
/// are to change their number, when a rate or `inChannels` is below 1, or without memory.
srsmpl* srsmpl_init(int outChannels, int outRate, int inChannels, int inRate);
void srsmpl_free(srsmpl* p);

/// The number of input samples that `n` consecutive outputs span; `n` and the rates are at least 1.
int64_t srsmpl_input_needed(int outRate, int inRate, int n);
int64_t srsmpl_input_needed(const srsmpl* p, int n);
/// How far into the next block the windows of the next `n` outputs reach: the input that they need whole. `n` is at
/// least 1.
int64_t srsmpl_window_end(const srsmpl* p, int n);
/// The length of an output's window.
int srsmpl_taps(const srsmpl* p = nullptr);

/// Writes exactly `n` samples; where a window reaches outside the block, those taps are left out. Returns 0.
int srsmpl_process(srsmpl* p, int32_t* out, int n, const int32_t* in, int inCount);
/// Writes the samples whose windows end inside the block, at most `maxOut`, and returns their number.
int srsmpl_process_all(srsmpl* p, int32_t* out, int maxOut, const int32_t* in, int inCount);
/// How many samples at the start of the last block are no longer needed. The next block must begin after them.
int srsmpl_consumed(srsmpl* p);

struct ResamplerDeleter {
  void operator()(srsmpl* p) const { srsmpl_free(p); }
};
using ResamplerPtr = std::unique_ptr<srsmpl, ResamplerDeleter>;
