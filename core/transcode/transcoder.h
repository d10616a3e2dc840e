#pragma once

#include <cstdint>
#include <memory>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/transcode/task.h"
#include "core/value/any.h"

class OvCodec;
class OvMuxer;
class OvTranscoder_p;

/// What OvTranscoder::cbDone is given for a run that was stopped on request.
inline constexpr int OV_TRANSCODE_STOPPED = 1;

// The "flags" of the parameter "logTask".
inline constexpr int OV_TASKLOG_MUXED_FILE = 2;     ///< Describe the output file and the muxer.
inline constexpr int OV_TASKLOG_STREAM_FILES = 4;   ///< Name each stream's own file.
inline constexpr int OV_TASKLOG_RELATIVE = 8;       ///< Write file names without their folders.
inline constexpr int OV_TASKLOG_MARK_OUTPUTS = 16;  ///< Say of each file whether it is an output.

/// Runs one job: set the encode pipe, link the streams, and call `transcode`. Derive from it to follow the run.
///
/// The decoders and the encode pipe stay the host's and must outlive the transcoder, but after a stop that gave up (see
/// `stop`). A subclass calls `stop` in its own destructor, so that no callback comes once its members are gone. During
/// a run any thread may call `stop`, `pause`, `unpause`, `isPaused`, `getState`, `isTranscoding` and
/// `getParam("deadlock")`; linking or starting another run, even from `cbDone`, is a broken precondition.
class OV_API OvTranscoder {
 public:
  enum class State : int32_t { Unlinked = 1, Linked = 2, Transcoding = 3 };

  /// Takes the task over; makes an empty one for null.
  explicit OvTranscoder(OvTask* task = nullptr);
  OvTranscoder(const OvTranscoder&) = delete;
  OvTranscoder& operator=(const OvTranscoder&) = delete;
  /// Stops a run that is still going, and waits for its end however long it takes. Not to be called from a callback.
  virtual ~OvTranscoder();

  // Running.

  /// Runs `task`, which stays the caller's, in place of the transcoder's own until the run ends.
  virtual int transcode(OvTask* task, bool sync);
  /// Opens the links and the encode pipe, and then runs the job: on this thread when `sync`, else on a thread of its
  /// own. A failure to open is returned and never reaches `cbDone`; OV_ERR_FILE_WRITE when an output is an input too.
  ///
  /// A synchronous call returns OV_OK, also for a run that was stopped; a negative code; or the exit code of a
  /// post-processing command that failed. What a codec throws, while the job opens or runs, is a failure with the
  /// exception's text (OV_ERR_FAILED). What a callback of the host's other than `cbDone` throws ends the job the same
  /// way and is thrown again afterwards by a synchronous call; what `cbDone` throws leaves the job's result as it is,
  /// with a warning in ov_log(). A broken precondition is thrown at once.
  ///
  /// The messages of the job, on its threads and on those that its codecs start, go to its own log ("writeLogfile"),
  /// whatever other jobs run, and so does the read error of an input that had one, such as a file that ends early. A
  /// file that the host set with ov_log()->setLogFile stays the host's and gets them all.
  virtual int transcode(bool sync);
  /// Ends the run, closing the output as it stands. Called from a callback or a thread of any job, this one or another,
  /// it only asks and returns OV_OK. From elsewhere it waits for the end. The job's codecs are waited for at most the
  /// stall period ("deadlockPeriod") when the host set one, else ten seconds, counted from the stop or from the return
  /// of the host's last callback, whichever is later, and not counting the quarter of a second that every job waits at
  /// its start. A callback of the host's is waited for however long it runs, and so is a job that has ended its work
  /// and closes and syncs its output, through `cbDone` and the post-processing command: such a stop returns OV_OK and
  /// the job ends with OV_TRANSCODE_STOPPED.
  ///
  /// A job whose codec has not answered in time, such as one held up in a plug-in, is given up on: the result is
  /// OV_ERR_FAILED, `errorDesc()` says why, and `isTranscoding()` stays true until the job gets to its end, as a
  /// failure whose output is incomplete. From the moment this returns, the job calls back no more, `cbDone` included,
  /// and leaves the error as it stands. The host may then, in any order: destroy the transcoder, which waits for the
  /// end of the job; destroy the encode pipe and the decoders, which the library keeps until the transcoder is
  /// destroyed if the job uses them; and call cleanup_wrapper(), which keeps the plug-ins loaded for the rest of the
  /// process. A task given to `transcode(task, sync)` is the job's until `isTranscoding()` is false, which the
  /// destructor waits for.
  virtual int stop();
  /// OV_ERR_STATE, and nothing else, while no run is going; a broken precondition during a synchronous run. Every run
  /// starts unpaused.
  virtual int pause();
  /// OV_OK, and nothing else, while no run is going; a broken precondition during a synchronous run.
  virtual int unpause();

  /// - "twoPass", "smartRender": for the encoders that can.
  /// - "metaName": the base name of the statistics files of the first pass. A job whose statistics files would be
  ///   there already fails at its start and leaves them.
  /// - "progress": a dictionary whose first key says when `cbProgress` is called: "each", "off", "promile", "frames" (a
  ///   number of them), "time" (seconds of media) or "absoluteTime" (seconds on the clock). Otherwise at each percent.
  /// - "closeEncoder": 0 leaves the encode pipe open after the run.
  /// - "writeLogfile": copies the messages to the output's name with ".log" appended.
  /// - "logTask": {"file", "flags", "muxState"}, a request for a description of the job in XML.
  /// - "getOut": passed on to the first video encoder during a run.
  /// - "effects", "audioEffects", "chapters", "connMatrix": for every link without its own; prefer ProcessParams.
  /// - "timecodeOffset": accepted, without effect.
  ///
  /// Another name throws OvParamException, or gives OV_ERR_INVALID_PARAM when exceptions are disabled.
  virtual int setParam(const char* name, const Any& value);
  /// "twoPass", "secondPass", "connMatrix", "writeLogfile", "progress"; "srPossible", the number of links that can be
  /// smart-rendered; and "deadlock", 1 when the run looks stalled: no codec has finished a step for the stall period
  /// ("deadlockPeriod", else 300 seconds, far longer than the ten seconds that `stop` waits without it) and for
  /// "deadlockFactor" (else 20) times the longest step so far. Another name leaves `value` untouched.
  virtual void getParam(const char* name, Any& value) const;

  // Callbacks. All come on the thread that runs the job, and only the result of `cbProcess` counts.

  /// The end of a job: OV_OK, OV_TRANSCODE_STOPPED or a negative code. The state is still Transcoding.
  virtual int cbDone(int code);
  /// From 0 towards 1. Each pass of a two-pass run has half of that range.
  virtual int cbProgress(double progress);
  virtual int cbPaused(bool paused);
  /// After each round of one frame and its audio. Any result but 0 stops the run.
  virtual int cbProcess();
  /// Before the post-processing command runs.
  virtual int cbPostprocess(const Any& command);
  /// Before the encode pipe is closed or aborted.
  virtual int cbMuxClose(OvMuxer* muxer);

  // Linking; see OvTask. The three setters delete all links.

  int setEncoder(OvEncodePipe* pipe);
  /// The decoder for `linkAll`.
  int setDecoder(OvDecodePipe* dec);
  int setAudioDecoder(OvDecodePipe* dec);
  int link(OvDecodePipe* dec, int type, int decStream, int encStream);
  int link(OvDecodePipe* dec, int type, int decStream, int encStream, const ProcessParams& params);
  int linkMeta(OvDecodePipe* dec, int type, int decStream, int unused, int encStream,
               const MetaProcessParams& params = MetaProcessParams());
  /// Links every selected stream of the decoder; with an audio decoder, the first video stream of the one and the first
  /// audio stream of the other.
  int linkAll();
  void unlink();
  void unlinkAll() { unlink(); }

  OvTask* task() const;
  OvEncodePipe* encoder() const { return task()->encoder(); }
  const OvDPipeList& decoders() const { return task()->decoders(); }
  OvDecodePipe* videoDecoder() const;
  OvDecodePipe* audioDecoder() const;
  int nrLinks() const { return task()->nrLinks(); }
  TransLink* getLink(int index) const { return task()->getLink(index); }
  TransLink* getLink(int type, int n) const { return task()->getLink(type, n); }
  TransLink* getLinkForOutput(int type, int encStream) const { return task()->getLinkForOutput(type, encStream); }
  /// The link that a decoder stream feeds.
  TransLink* getLinkForOutput(const OvDecodePipe* dec, int type, int decStream) const {
    return task()->getLinkForInput(dec, type, decStream);
  }
  int linkedTo(const OvDecodePipe* dec, int type, int decStream) const {
    return task()->linkedTo(dec, type, decStream);
  }
  void debugOutLinks() const { task()->debugOutLinks(); }
  /// A filter of link `n` of that type, or null; see TransLink::filter. Only for `cbProgress` and `cbProcess`.
  OvCodec* filter(int type, int n, const char* name, int index = 0);

  State getState() const;
  bool isTranscoding() const { return getState() == State::Transcoding; }
  bool isPaused() const;

  // The last error, to be read in `cbDone` or while no run is going.
  int errorCode() const;
  int getErrorCode() const { return errorCode(); }
  const char* errorDesc() const;
  const char* getErrorDesc() const { return errorDesc(); }

 protected:
  // Both cut the text at 1023 characters and return the code; only the first logs it.
  int setError(int code, const char* format, ...) OV_PRINTF(3, 4);
  int copyError(int code, const char* text);

 private:
  const std::unique_ptr<OvTranscoder_p> _p;
};
