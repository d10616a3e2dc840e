#include <string>
#include <utility>
#include <vector>

#include "builtin/filter_pipe.h"
#include "builtin/module_factories.h"
#include "core/base/dbg_log.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"

namespace {

// One bound alone is no range.
bool isOutsideRange(const OvVideoFilter& filter, int frameIndex) {
  const Any first = filter.getParam("_inFrames");
  const Any last = filter.getParam("_outFrames");
  return first.isValid() && last.isValid() && (frameIndex < first.asInt32() || frameIndex > last.asInt32());
}

// A filter that delivers frames, and the filters after it that work in place on those frames.
class FilterGroup {
 public:
  explicit FilterGroup(OvVideoFilter* head) : _head(head) {}

  /// Adds the filter if it can work on the group's frames.
  bool adopt(OvVideoFilter* filter) {
    // A converter that repeats frames shows the same one again, with all that was drawn on it.
    const OvVideoFilter* last = _members.empty() ? _head : _members.back();
    const bool repeats =
        std::string_view(last->name()) == "frconvert" && !last->getParam("_safeToApplyAfter").asInt32();
    if (repeats || !filter->applySupported()) return false;
    _members.push_back(filter);
    return true;
  }

  int framesReady() const { return _head->framesReady(); }
  OvFrame* frame() const { return _head->getFramePtr(); }

  /// `frameIndex` is the place in the pipe's output of the first frame that results.
  int write(OvFrame* frame, int frameIndex) {
    OV_ASSERT(framesReady() == 0);
    _frameIndex = frameIndex;
    return _applyMembers(_writeToHead(frame));
  }

  int pop() {
    ++_frameIndex;
    return _applyMembers(_head->pop());
  }

  std::string describe() const {
    std::string text = _head->name();
    for (const OvVideoFilter* member : _members) text.append(":").append(member->name());
    return text;
  }

 private:
  // Frames must pass the head even outside its range, so there it is switched off.
  int _writeToHead(OvFrame* frame) {
    const Any on = _head->getParam("_on");
    if (on.asInt32() == 0 || !isOutsideRange(*_head, _frameIndex)) return _head->writeFrame(frame);
    _head->setParam("_on", 0);
    int status = OV_OK;
    try {
      status = _head->writeFrame(frame);
    } catch (...) {
      _head->setParam("_on", on);
      throw;
    }
    _head->setParam("_on", on);
    return status;
  }

  // Runs every member on the waiting frame, if there is one. Returns the first failure, beginning with `status`.
  int _applyMembers(int status) {
    OvFrame* waiting = !_members.empty() && framesReady() != 0 ? frame() : nullptr;
    if (!waiting) return status;
    for (OvVideoFilter* member : _members) {
      const Any on = member->getParam("_on");
      if ((on.isValid() && !on) || isOutsideRange(*member, _frameIndex)) continue;
      const int result = member->apply(*waiting);
      if (status == OV_OK) status = result;
    }
    return status;
  }

  OvVideoFilter* _head;
  std::vector<OvVideoFilter*> _members;
  int _frameIndex = 0;
};

class OvVf final : public FilterPipe<OvVProcessPipe, OvVideoFilter> {
 public:
  ~OvVf() override { closeQuietly(); }

  int open() override;
  int close() override;
  int writeFrame(OvFrame* frame) override;
  int framesReady() const override;
  OvFrame* getFramePtr() override;
  int pop() override;
  int process(OvDecodePipe* decoder, int stream) override;
  using OvCodec::process;
  int totalIn() const override { return _totalIn; }
  int totalOut() const override { return _totalOut; }

 private:
  // The groups point into the chain.
  bool isChainFixed() const override { return _open; }

  void _buildGroups();
  int _writeToGroup(FilterGroup& group, OvFrame* frame);
  int _readFrom(OvDecodePipe* decoder, int stream);

  std::vector<FilterGroup> _groups;
  OvFrame _passedFrame;  // The output while the chain is empty.
  int _totalIn = 0;
  int _totalOut = 0;
};

int OvVf::open() {
  if (_open) return OV_OK;
  if (const int status = openFilters([](const OvVideoFilter&) { return OV_OK; })) {
    ov_dbg()->write("[video pipe] open error");
    return status;
  }
  _buildGroups();
  _passedFrame.frameNumber = OvFrame::OV_NO_FRAME_NUMBER;
  _totalIn = _totalOut = 0;
  _open = true;
  return OV_OK;
}

void OvVf::_buildGroups() {
  _groups.clear();
  for (const auto& filter : _filters) {
    if (_groups.empty() || !_groups.back().adopt(filter.get())) _groups.emplace_back(filter.get());
  }
  std::string layout;
  for (const FilterGroup& group : _groups) layout += (layout.empty() ? "" : "->") + group.describe();
  ov_dbg()->write("VideoProcessingPipe: %s", layout.c_str());
}

int OvVf::close() {
  const bool wasOpen = std::exchange(_open, false);
  _groups.clear();
  _passedFrame.destroy();
  // A filter that writes a file may fail only now. One that was never opened has nothing to lose.
  const int status = closeFilters(count());
  return wasOpen ? status : OV_OK;
}

int OvVf::writeFrame(OvFrame* frame) {
  OV_ASSERT(frame);
  if (_filters.empty()) {
    ++_totalIn;
    return _passedFrame.copy(*frame);
  }
  if (_groups.empty()) return OV_ERR_STATE;
  if (!frame->inited()) return OV_OK;
  ++_totalIn;
  return _writeToGroup(_groups.front(), frame);
}

int OvVf::_writeToGroup(FilterGroup& group, OvFrame* frame) {
  const int readyBefore = framesReady();
  const int status = group.write(frame, _totalOut);
  if (status != OV_OK) ov_dbg()->write("filter returned an error in write");
  _totalOut += framesReady() - readyBefore;
  return status;
}

int OvVf::framesReady() const {
  if (_filters.empty()) return _passedFrame.frameNumber != OvFrame::OV_NO_FRAME_NUMBER;
  return _groups.empty() ? 0 : _groups.back().framesReady();
}

OvFrame* OvVf::getFramePtr() {
  if (_filters.empty()) return &_passedFrame;
  return _groups.empty() ? nullptr : _groups.back().frame();
}

int OvVf::pop() {
  if (!_filters.empty()) return _groups.empty() ? OV_ERR_STATE : _groups.back().pop();
  _passedFrame.frameNumber = OvFrame::OV_NO_FRAME_NUMBER;
  return OV_OK;
}

int OvVf::process(OvDecodePipe* decoder, int stream) {
  if (_groups.empty()) return OV_ERR_FAILED;
  const int last = static_cast<int>(_groups.size()) - 1;
  for (;;) {
    // The frame that is furthest along moves first, so the group after it is always empty.
    int source = last;
    while (source >= 0 && _groups[source].framesReady() < 1) --source;
    if (source == last) return OV_OK;

    int status = OV_OK;
    if (source < 0) {
      status = _readFrom(decoder, stream);
    } else {
      status = _writeToGroup(_groups[source + 1], _groups[source].frame());
      status = firstFailure(status, _groups[source].pop());
    }
    if (status != OV_OK) return status;
  }
}

int OvVf::_readFrom(OvDecodePipe* decoder, int stream) {
  if (!decoder) return OV_ERR_NEED_INPUT;
  if (const int status = decoder->readFrame(stream)) return status;
  OvFrame* frame = decoder->getFramePtr(stream);
  return frame ? writeFrame(frame) : OV_ERR_STATE;
}

}  // namespace

OvCodec* createVideoPipe() { return new OvVf; }
