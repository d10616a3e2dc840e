/*
 * Deals queued caption pairs out to output frames. `start` sets the rate and empties the queue;
 * each `get` then lays out the slots of one frame, fills them with due pairs in queue order, pads
 * with fillers and removes what it took. The layout depends on a running frame count, so `get` has
 * to be called once for each output frame, in order.
 */
#include "core/captions/cc_processor.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/base/exception.h"
#include "core/base/status.h"

namespace {

// A slot is named by the type of its filler.
constexpr int kField1 = OV_CC_608_FIELD_1;
constexpr int kField2 = OV_CC_608_FIELD_2;
constexpr int k708 = OV_CC_708_DATA;
constexpr int kSlotKinds = 3;

using Slots = std::vector<int>;

/// Captions have 600 slots a second, of which 30 belong to each CEA-608 field.
Slots paddedFor(int framesPerSecond, Slots slots) {
  // This gives 20 slots at 30 frames a second, 25 at 24 and 10 at 60.
  constexpr int kSlotsPerSecond = 600;
  slots.resize(kSlotsPerSecond / framesPerSecond, k708);
  return slots;
}

Slots slotsOfFrame(const OvFramerate& rate, unsigned frame) {
  if (rate.is29p() || rate.is30p()) return paddedFor(30, {kField1, kField2});
  if (rate.is59i() || rate.is60i()) {
    return paddedFor(30, rate.isTopFirst() ? Slots{kField1, kField2} : Slots{kField2, kField1});
  }
  if (rate.is59p() || rate.is60p()) return paddedFor(60, {frame % 2 == 0 ? kField1 : kField2});

  OV_ASSERT(rate.is23p() || rate.is24p());
  // Four film frames hold five slots of each field (1+2+1+1 and 1+1+1+2), and six such rounds a
  // second make the 30.
  const Slots film[] = {
      {kField1, kField2}, {kField1, kField2, kField1}, {kField2, kField1}, {kField2, kField1, kField2}};
  return paddedFor(24, film[frame % std::size(film)]);
}

}  // namespace

int OvCcProcessor::start(bool do608, bool do708, const OvFramerate& rate, int fillerFlags) {
  _do608 = do608;
  _do708 = do708;
  _rate = rate;
  _fillerFlags = fillerFlags;
  // Restarts the alternation of fields at 60p and the round of four at 24p.
  _frameCount = 0;
  return clear();
}

int OvCcProcessor::get(OvCcData& out, const MediaTime& frameTime, int) {
  const Slots slots = slotsOfFrame(_rate, _frameCount);

  std::array<AnyVector, kSlotKinds> due;
  AnyVector taken;
  for (const int kind : {kField1, kField2, k708}) {
    // A kind that is switched off gets no due pairs, so its slots go out as fillers.
    if (!(kind == k708 ? _do708 : _do608)) continue;
    const int types = kind == k708 ? OV_CC_MASK_708 : 1 << kind;
    const int room = static_cast<int>(std::ranges::count(slots, kind));
    due[kind] = find(&types, nullptr, nullptr, nullptr, &frameTime, nullptr, true, &room);
    taken.extend(due[kind]);
  }

  out.clear();
  std::array<int, kSlotKinds> used{};
  MediaTime lastTime;
  for (const int kind : slots) {
    // Once the due pairs of a kind are used up, the index is invalid and the slot gets a filler,
    // which takes the time of the slot before it.
    const Any& index = due[kind][used[kind]++];
    OvCcBytePair pair = index.isValid() ? *at(index.asInt32()) : OvCcBytePair(lastTime, kind, 0, 0, false);
    // This also turns queued CEA-608 pairs that are invalid into null pairs, not just the padding.
    if (_fillerFlags >> kind & 1) pair.invalidToNull();
    lastTime = pair.time;
    out.append(pair);
  }

  ++_frameCount;
  // Removed after copying, as removal would shift the indices in `due`. They were gathered kind by
  // kind and may not ascend, so `remove` has to sort them.
  return remove(taken);
}
