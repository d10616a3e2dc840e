#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"

/// What a decoder has learnt about one file and would rather not find out again, such as an index. The keys are its
/// own.
class OV_API OvDecoderState : public AnyDict {
 public:
  using AnyDict::AnyDict;
};

/// Keeps decoder states on disk, each for as long as the last-write time of its input file stays the same.
///
/// An input is known by the text of its name, which must be a String or a WString: two spellings of one file have two
/// states. A state that turns out stale or damaged is deleted, and counts as absent.
class OV_API OvDecoderStateManager {
 public:
  /// The states lie in the folder `name` under `base`, by default under "decstate" in the user's settings folder.
  /// When that folder cannot be made, the manager stores and finds nothing.
  explicit OvDecoderStateManager(const char* name, const Any& base = Any());

  /// Replaces the file's state; after a failure it has none. OV_ERR_FILE_WRITE when it cannot be written.
  int storeState(const Any& file, const OvDecoderState& state);
  /// OV_ERR_FAILED, leaving `state` alone, when the file has no valid state.
  int restoreState(const Any& file, OvDecoderState& state);
  bool stateStored(const Any& file);
  int deleteState(const Any& file);
  /// Deletes every state, and nothing else that the folder holds.
  void clearStates();

 private:
  Any _fileStateDir(const Any& file) const;
  bool _stateStored(const Any& file, AnyDict* decoder);

  Any _folder;
  bool _disabled = false;
};
