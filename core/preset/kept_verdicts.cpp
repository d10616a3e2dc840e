#include "core/preset/detail/kept_verdicts.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/preset/preset.h"

namespace {

// Bounds what presets that are gone can leave behind.
constexpr size_t kMostVerdicts = 1024;

struct Verdict {
  AnyDict preset;
  Any error;
};

struct Verdicts {
  std::mutex mutex;
  std::unordered_map<const OvPreset*, Verdict> byPreset;
};

// Never destroyed, since presets may be asked from the destructors of other static objects.
Verdicts& verdicts() {
  static Verdicts* const all = new Verdicts;
  return *all;
}

}  // namespace

std::optional<Any> keptVerdict(const OvPreset& preset) {
  Verdicts& all = verdicts();
  const std::scoped_lock lock(all.mutex);
  const auto found = all.byPreset.find(&preset);
  if (found == all.byPreset.end() || found->second.preset != preset) return std::nullopt;
  return found->second.error;
}

void keepVerdict(const OvPreset& preset, const Any& error) {
  Verdict verdict{preset, error};
  Verdicts& all = verdicts();
  const std::scoped_lock lock(all.mutex);
  if (all.byPreset.size() >= kMostVerdicts) all.byPreset.clear();
  all.byPreset.insert_or_assign(&preset, std::move(verdict));
}

void forgetKeptVerdicts() {
  Verdicts& all = verdicts();
  const std::scoped_lock lock(all.mutex);
  all.byPreset.clear();
}
