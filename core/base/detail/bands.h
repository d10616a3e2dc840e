#pragma once

// Lambdas on the worker pool. Nothing here allocates; the rules of OvParallelProcessor::execute apply.

#include <algorithm>
#include <cstdint>

#include "core/base/parallel.h"

/// Calls `work(index)` once for each index below `count`, and returns when all calls have ended.
template <class Work>
void forEachIndex(OvParallelProcessor& pool, int count, const Work& work) {
  const auto job = [](const void* context, int index) { (*static_cast<const Work*>(context))(index); };
  pool._run(count, job, &work);
}

/// Splits `rows` into one band per worker of the shared pool, or into a single band when they are few, and calls
/// `work(firstRow, endRow)` for each. Every band begins at a multiple of `rowStep`.
template <class Work>
void forEachBand(int rows, int rowStep, const Work& work) {
  constexpr int kMinBandRows = 8;
  if (rows <= 0) return;

  OvParallelProcessor& pool = *ov_parallel();
  const int workers = pool.nrThreads();
  const int bands = rows / workers < std::max(kMinBandRows, rowStep) ? 1 : workers;
  const int64_t steps = rows / rowStep;
  const auto firstRow = [&](int band) { return band == bands ? rows : int(steps * band / bands) * rowStep; };
  forEachIndex(pool, bands, [&](int band) { work(firstRow(band), firstRow(band + 1)); });
}

template <class Work>
void forEachBand(int rows, const Work& work) {
  forEachBand(rows, 1, work);
}
