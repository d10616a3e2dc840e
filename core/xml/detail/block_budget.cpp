#include "core/xml/detail/block_budget.h"

#include <algorithm>
#include <climits>

#include "core/base/file.h"
#include "core/xml/detail/hex_runs.h"
#include "core/xml/detail/value_forms.h"

namespace {

constexpr int64_t kBlockFloor = int64_t{64} << 20;
constexpr int64_t kBlockBytesPerFileByte = 64;

/// What the blocks of the tree allocate, up to the first that passes `budget`; more than `budget` then.
int64_t blockBytes(const XmlNode& node, int64_t budget) {
  int64_t total = 0;
  if (node.hasName(findValueForm(Any::Type::Generic)->element)) {
    const int64_t size = hexRunsSize(node.data());
    if (size <= INT_MAX) total = std::max<int64_t>(size, 0);
  }
  for (int i = 0; i < node.nrChildren() && total <= budget; ++i) total += blockBytes(*node.child(i), budget - total);
  return total;
}

}  // namespace

int64_t blockBudget(const Any& file) {
  return std::max<int64_t>(kBlockFloor, kBlockBytesPerFileByte * std::max(OvFile::flength(file), 0LL));
}

bool blocksExceed(const XmlNode& root, int64_t budget) { return blockBytes(root, budget) > budget; }
