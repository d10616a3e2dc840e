#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/codec/file_mux_config.h"

/// Puts encoded streams, each in a file of its own, into one container without decoding them. It needs a muxer that
/// implements OvMuxer::muxElementaryStreams, which none of the built-in ones does.
///
/// Derive from it to follow the work; a subclass calls `stop` in its own destructor.
class OV_API OvFileMux {
 public:
  OvFileMux();
  OvFileMux(const OvFileMux&) = delete;
  OvFileMux& operator=(const OvFileMux&) = delete;
  /// Stops a remux that is still running. Not to be called from a callback.
  virtual ~OvFileMux();

  /// Starts a remux of a copy of `config` on a thread of its own, and with `sync` waits for its end.
  ///
  /// OV_OK says only that it was started: its result goes to `cbDone`. OV_ERR_FAILED, which `cbDone` gets too, when the
  /// muxer or the thread cannot be made; OV_ERR_STATE while another remux runs.
  int remux(const OvFileMuxConfig& config, bool sync);
  /// Makes a running remux fail, and waits for that. From a callback it only asks for the end.
  void stop();
  bool running() const;

  /// The muxer has written so many more bytes: they go to the file, and `cbProgress` is called.
  void onProgress(int bytes);

  /// An estimate from the sizes of the inputs, which may pass 1000. Comes on the remux thread.
  virtual void cbProgress(int permille);
  /// OV_OK, the muxer's failure, or OV_ERR_FILE_WRITE when the output could not be written or is one of the inputs.
  /// Comes on the remux thread, while `running` is still true, unless `remux` itself fails. The output is held against
  /// other writers from the start, but emptied or made only once the muxer has written to it: a remux that fails before
  /// leaves it as it was. The reason of a failure is in ov_log().
  virtual void cbDone(int status);

 private:
  class Private;
  const std::unique_ptr<Private> _p;
};
