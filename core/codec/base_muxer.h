#pragma once

#include <memory>
#include <vector>

#include "core/codec/avs_triplet.h"
#include "core/codec/muxer.h"

/// A muxer that keeps its input streams in one list for each type; a derived class's addStream appends to `_inputs`.
/// Attaching, detaching and removing need the state Initialized. That, and naming a stream that exists, are
/// preconditions: the error is set before the assertion is raised.
class OV_API BaseMuxer : public OvMuxer {
 public:
  BaseMuxer();
  ~BaseMuxer() override;

  int attachOutStream(OvBufStream* stream) override;
  int detachOutStream() override;
  /// The mask 0 removes nothing.
  int removeStreams(int typeMask) override;
  int removeStream(int type, int stream) override;
  /// The mask 0 counts all streams.
  int nrStreams(int typeMask) const override;
  OvBufStream* stream(int type, int stream) const override;

 protected:
  OvBufStream* _output = nullptr;  ///< Not owned.
  OvAVS3plet<std::vector<std::unique_ptr<OvBufStream>>> _inputs;
};
