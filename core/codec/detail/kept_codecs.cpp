#include "core/codec/detail/kept_codecs.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "core/codec/codec.h"

namespace {

struct Keeping {
  std::mutex mutex;
  std::multimap<OvCodec*, const KeptCodecs*> keepers;  // Each codec with each of its keepers.
  std::set<OvCodec*> destroyed;                        // Those whose owners have destroyed them.
};

// Outlives every keeper, even one of a static object.
Keeping& keeping() {
  static Keeping* const state = new Keeping;
  return *state;
}

}  // namespace

KeptCodecs::~KeptCodecs() {
  std::vector<OvCodec*> due;
  {
    Keeping& state = keeping();
    const std::scoped_lock lock(state.mutex);
    std::erase_if(state.keepers, [&](const auto& entry) { return entry.second == this; });
    for (auto codec = state.destroyed.begin(); codec != state.destroyed.end();) {
      if (state.keepers.contains(*codec)) {
        ++codec;
      } else {
        due.push_back(*codec);
        codec = state.destroyed.erase(codec);
      }
    }
  }
  // A codec may own others, which its destructor destroys in turn.
  for (OvCodec* codec : due) OvCodec::destroy(codec);
}

void KeptCodecs::keep(const std::vector<OvCodec*>& codecs) {
  Keeping& state = keeping();
  const std::scoped_lock lock(state.mutex);
  for (OvCodec* codec : codecs) {
    const auto [first, last] = state.keepers.equal_range(codec);
    if (codec && std::none_of(first, last, [&](const auto& entry) { return entry.second == this; })) {
      state.keepers.emplace(codec, this);
    }
  }
}

bool KeptCodecs::putOff(OvCodec* codec) {
  Keeping& state = keeping();
  const std::scoped_lock lock(state.mutex);
  if (!state.keepers.contains(codec)) return false;
  state.destroyed.insert(codec);
  return true;
}

bool KeptCodecs::anyKept() {
  Keeping& state = keeping();
  const std::scoped_lock lock(state.mutex);
  return !state.keepers.empty();
}
