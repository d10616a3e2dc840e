#pragma once

#include "core/base/export.h"
#include "core/captions/cc_data.h"

// Flags of OvCcProcessor::start: the fillers of that CEA-608 field go out as valid null pairs.

inline constexpr int OV_CC_VALID_FILLERS_FIELD_1 = 1 << OV_CC_608_FIELD_1;
inline constexpr int OV_CC_VALID_FILLERS_FIELD_2 = 1 << OV_CC_608_FIELD_2;

/// A queue of caption pairs that hands each output frame exactly the slots that its frame rate calls for.
class OV_API OvCcProcessor : public OvCcData {
 public:
  /// Begins a run with an empty queue. Pairs of a standard that is switched off stay queued until the next run.
  int start(bool do608, bool do708, const OvFramerate& rate, int fillerFlags = 0);

  /// Queues copies of the pairs.
  int append(const OvCcData& data) { return extend(data); }
  using OvCcData::append;

  /// Replaces `out` by the slots of the next frame: the pairs queued before the first that is later than `frameTime`,
  /// as far as they fit, and fillers. Asserts unless the rate is 24p, 30p, 60i, 60p or the NTSC form of one of them.
  /// `fieldFlags` has no effect.
  int get(OvCcData& out, const MediaTime& frameTime, int fieldFlags = 0);

 private:
  bool _do608 = false;
  bool _do708 = false;
  OvFramerate _rate;
  int _fillerFlags = 0;
  unsigned _frameCount = 0;
};
