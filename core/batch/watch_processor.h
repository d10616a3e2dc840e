#pragma once

#include "core/base/export.h"
#include "core/batch/watch_folder_input.h"
#include "core/batch/watch_task.h"

class OvDecodePipe;

/// Transcodes the files of a watch folder, on the caller's thread.
class OV_API OvWatchProcessor {
 public:
  /// Makes every target of every queued file, and of those that are queued meanwhile. OV_ERR_FAILED when a target
  /// failed or an output folder cannot be created; the message buffer tells more.
  ///
  /// No output replaces a file: its name gets "_1", "_2" and so on instead. A source is treated as the input's mode
  /// says only when it could be read whole and the outputs of all its targets are on the disk. Otherwise it stays, and
  /// is passed over until it changes or the input is opened again.
  int process(OvWatchFolderInput& input, OvWatchTask& task, int unused = 0);

 private:
  struct Outcome;

  Outcome _transcodeFile(OvWatchFolderInput& input, const OvWatchTask& task);
  int _transcodeTarget(OvWatchFolderInput& input, OvDecodePipe& dec, const OvWatchTask& task, int target,
                       int errorAtOpen);
};
