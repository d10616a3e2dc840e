/*
 * Changing lists relinks the node of a frame instead of copying it, so pointers got from
 * emptyBuffer() or fullBuffer() survive each move and end only with destroy().
 */
#include "core/media/frame_queue.h"

#include "core/base/exception.h"
#include "core/base/status.h"

namespace {

void moveHead(std::list<OvFrame>& from, std::list<OvFrame>& to) {
  OV_ASSERT(!from.empty());
  to.splice(to.end(), from, from.begin());
}

}  // namespace

int OvFrameQue::init(int n) {
  for (int i = 0; i < n; ++i) _empty.emplace_back();
  return OV_OK;
}

void OvFrameQue::destroy() {
  _empty.clear();
  _full.clear();
}

void OvFrameQue::moveToFull() { moveHead(_empty, _full); }

void OvFrameQue::moveToEmpty() { moveHead(_full, _empty); }
