#pragma once

#include "core/base/export.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

/// Which encoders may feed which muxer: the name of each muxer module -> a list of the names of encoder modules.
/// Naming a muxer that is not in the table is a broken precondition.
class OV_API CodecCompat : public AnyDict {
 public:
  CodecCompat() = default;
  CodecCompat(const CodecCompat& other) = default;
  CodecCompat& operator=(const CodecCompat& other) = default;
  ~CodecCompat() override;

  /// Gives every registered muxer an empty list, and leaves those of other muxers alone. Returns OV_OK.
  int init();
  void set(const char* codec, const char* muxer, bool allowed);
  bool isCompatible(const char* codec, const char* muxer) const;
  /// The registered modules of a type (0 for any) that the muxer takes, in the order of the registry.
  AnyVector list(const char* muxer, int type) const;
};
