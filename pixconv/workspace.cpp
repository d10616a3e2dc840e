#include "pixconv/workspace.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

namespace pixconv {
namespace {

constexpr size_t kKeptPlans = 8;
constexpr int kRowsPerBand = 8;

// At namespace scope, so that they outlive every static object that is made later and might still convert.
constinit std::mutex idleMutex;
constinit std::unique_ptr<Workspace> firstIdle;

int bandCount(int rows, int workers) {
  return std::clamp((rows - 1 + kRowsPerBand / 2) / kRowsPerBand, 1, std::min(workers, kMaxBands));
}

}  // namespace

Workspace::Lease Workspace::lease() {
  const std::lock_guard lock(idleMutex);
  if (!firstIdle) return Lease(new Workspace);
  Lease workspace(firstIdle.release());
  firstIdle = std::move(workspace->_nextIdle);
  return workspace;
}

void Workspace::GiveBack::operator()(Workspace* workspace) const noexcept {
  const std::lock_guard lock(idleMutex);
  workspace->_nextIdle = std::move(firstIdle);
  firstIdle.reset(workspace);
}

const Plan* Workspace::planFor(const Conversion& conversion) {
  if (const auto kept = std::ranges::find(_plans, conversion, &Plan::conversion); kept != _plans.end()) {
    _plans.splice(_plans.begin(), _plans, kept);
    return &*kept;
  }
  std::optional<Plan> plan = srs_setup_conversion(conversion);
  if (!plan) return nullptr;
  if (_plans.size() == kKeptPlans) _plans.pop_back();
  return &_plans.emplace_front(std::move(*plan));
}

void Workspace::run(const Plan& plan, const srs_image& source, const srs_image& destination, int workers) {
  const bool interlaced = plan.conversion.interlaced;
  const auto sources = interlaced ? srs_split_fields(source) : std::array<srs_image, 2>{source};
  const auto destinations = interlaced ? srs_split_fields(destination) : std::array<srs_image, 2>{destination};
  const int bands = bandCount(destinations[0].planes[0].rows, workers);
  for (int band = 0; band < bands; ++band) {
    for (const Pipeline& pipeline : plan.pipelines) _bands[band].reserve(pipeline);
  }
  const auto runBand = [&](int band) {
    for (size_t field = 0; field < plan.pipelines.size(); ++field) {
      _bands[band].run(plan.pipelines[field], sources[field], destinations[field], band, bands);
    }
  };
  _pool.run(bands, std::cref(runBand));
}

}  // namespace pixconv
