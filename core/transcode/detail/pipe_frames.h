#pragma once

// The check of the frames that a video pipe gives, wherever one is read: a plug-in's filter may give frames of any
// format and size, or none, and a frame of another shape would be taken as if it had the declared one, so that the
// output passed for whole.

#include <cstdint>
#include <span>

class OvFrame;
class OvVProcessPipe;

/// What the stage after a pipe takes.
struct PipeFrameShape {
  std::span<const uint32_t> fourccs;  ///< Any format when empty.
  uint32_t declared = 0;              ///< The format that the stage declared, to name; 0 when it left it open.
  int width = 0;                      ///< 0 leaves it open, as does a height of 0.
  int height = 0;
  int views = 1;  ///< Of a multi-view picture, each of which must fit.
};

/// OV_OK when the frame has the views of `shape` and each of them fits. Otherwise tells the message buffer which filter
/// of `pipe` broke its word and what it gave, and returns OV_ERR_STATE.
int checkPipeFrame(const OvVProcessPipe& pipe, const OvFrame* frame, const PipeFrameShape& shape);
