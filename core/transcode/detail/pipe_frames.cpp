#include "core/transcode/detail/pipe_frames.h"

#include <algorithm>
#include <string>

#include "core/base/format.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"
#include "core/transcode/detail/pipe_filters.h"

namespace {

// A format or a size that the stage left open is not named.
std::string describeShape(const PipeFrameShape& shape) {
  std::string text = ovFourCCText(shape.declared);
  if (shape.width <= 0 && shape.height <= 0) return text;
  if (!text.empty()) text += ' ';
  return text + ovFormat("%dx%d", shape.width, shape.height);
}

bool fits(const OvFrame& view, const PipeFrameShape& shape) {
  return (shape.fourccs.empty() || std::ranges::find(shape.fourccs, view.four_cc()) != shape.fourccs.end()) &&
         (shape.width <= 0 || view.width() == shape.width) && (shape.height <= 0 || view.height() == shape.height);
}

bool isSupplied(const OvCodec& codec) { return codec.module() && comesFromAPlugin(*codec.module()); }

// The engine's own filters give what the plan asks of them, so the last filter that a plug-in library supplied is
// the one to name; without such a filter, the last.
const char* suspectOfBreach(const OvVProcessPipe& pipe) {
  const OvVideoFilter* suspect = nullptr;
  for (int i = 0; const OvVideoFilter* filter = pipe.filter(i); ++i) {
    if (!suspect || isSupplied(*filter) || !isSupplied(*suspect)) suspect = filter;
  }
  return suspect ? suspect->name() : pipe.name();
}

}  // namespace

int checkPipeFrame(const OvVProcessPipe& pipe, const OvFrame* frame, const PipeFrameShape& shape) {
  const OvFrame* view = frame;
  for (int i = 0; i < shape.views; ++i, view = view->nextView) {
    if (!view) {
      ov_log()->error("Video filter %s said that a frame was ready, but gave none", suspectOfBreach(pipe));
      return OV_ERR_STATE;
    }
    if (fits(*view, shape)) continue;
    ov_log()->error("Video filter %s gave a frame of %s %dx%d, where the stream takes %s", suspectOfBreach(pipe),
                    ovFourCCText(view->four_cc()).c_str(), view->width(), view->height(), describeShape(shape).c_str());
    return OV_ERR_STATE;
  }
  return OV_OK;
}
