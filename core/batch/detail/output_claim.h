#pragma once

#include <functional>

#include "core/value/any_vector.h"

class OvEncodePipe;

/// Gives an encode pipe a file name under which it overwrites nothing, and holds that name against other processes with
/// empty files. Those that are still empty when the claim ends are removed.
class OutputClaim {
 public:
  /// Says which paths must stay free although nothing is there yet.
  using Reserved = std::function<bool(const Any& path)>;

  explicit OutputClaim(OvEncodePipe& pipe) : _pipe(pipe) {}
  OutputClaim(const OutputClaim&) = delete;
  OutputClaim& operator=(const OutputClaim&) = delete;
  ~OutputClaim();

  /// Tries `name`, then the same with "_1", "_2" and so on after its base name. False when none is free.
  bool take(const Any& name, const Reserved& isReserved);
  /// The files that exist under the name that was taken.
  AnyVector files() const;

 private:
  bool _tryCurrentName(const Reserved& isReserved);
  void _removePlaceholders();

  OvEncodePipe& _pipe;
  AnyVector _names;
  bool _splits = false;
  AnyVector _placeholders;
};
