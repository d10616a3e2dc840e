#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/export.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/ptr_list.h"

class OvPcm;

/// Mixes the channels of several input streams into output channels, with weights in 16.16 fixed point.
class OV_API OvAudioMix {
 public:
  /// `channels` holds the number of channels of each input stream. All weights become 0. Asserts when there is no
  /// output channel; OV_ERR_FAILED for counts that are negative or too large.
  int init(int nrOut, const AnyVector& channels);
  /// Gives each input channel an output channel of its own, in order.
  int initLinear(const AnyVector& channels);

  /// OV_ERR_INVALID_ARG for an index out of range, and for a weight that is not below 32768 in size.
  int setWeight(int out, int stream, int channel, double weight);
  /// The fixed-point number: 65536.0 for a weight of 1. Asserts on an index out of range.
  double weight(int out, int stream, int channel) const;

  int nrOutChannels() const { return _nrOut; }
  int nrInStreams() const { return static_cast<int>(_usedChannels.size()); }
  /// One more than the highest channel of the stream that was given a weight. Asserts on a stream out of range.
  int maxNrInChannels(int stream) const;

  /// Replaces the content of `out` by the mix of the first `n` samples of `in`, which has a buffer for each stream.
  /// All samples have four bytes; the results are limited to 24 bits. Asserts on a buffer that does not fit.
  int mixChannels(int n, OvPcm& out, const TPtrList<OvPcm>& in);

  void store(AnyDict& state) const;
  /// OV_ERR_FAILED, leaving an empty mixer, for another kind of state. Weights that do not fit are left out.
  int restore(const AnyDict& state);

 private:
  int _allocate(int nrOut, int nrStreams, int maxChannels);
  int _setWeight(int out, int stream, int channel, int64_t value);
  size_t _index(int out, int stream, int channel) const;
  /// The weights of the stream's used channels.
  std::span<const int64_t> _inChCoeffs(int out, int stream) const;

  int _nrOut = 0;
  int _maxChannels = 0;
  std::vector<int> _usedChannels;  ///< For each input stream.
  std::vector<int64_t> _weights;
};
