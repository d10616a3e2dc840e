#pragma once

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/base/status.h"
#include "core/base/stream_type.h"
#include "core/codec/avs_triplet.h"
#include "core/transcode/decoder_list.h"
#include "core/transcode/link.h"
#include "core/transcode/process_params.h"
#include "core/value/any_vector.h"
#include "core/value/ptr_list.h"

class OvDecodePipe;
class OvEncodePipe;
class OvFileOpenCb;
class OvIStreamList;
class OvTaskState;

/// The wiring of one job: which stream of which decoder feeds which stream of the encode pipe, and how it is processed.
///
/// The task owns its links, which live until `unlink`, `setEncoder` or `link(dp)`. The decoders and the encode pipe
/// stay the caller's and must outlive the links. One thread uses a task at a time.
class OV_API OvTask {
 public:
  /// The room for an error text, with its terminator.
  static constexpr int ERRSIZ = 1024;

  OvTask();
  OvTask(const OvTask&) = delete;
  OvTask& operator=(const OvTask&) = delete;
  virtual ~OvTask();

  // Linking. Only the output streams that a link feeds are enabled. A failure leaves the earlier links in place.

  /// Deletes all links; null is allowed.
  void setEncoder(OvEncodePipe* ep);
  /// Opens the decoder and selects the stream as needed. Returns the index of the new link; 0 also when the streams are
  /// already linked and for a subpicture stream, which gets no link; or a negative code. A decoder stream feeds at most
  /// one encoder stream.
  int link(OvDecodePipe* dp, int type, int decStream, int encStream);
  /// The same, and gives the link the settings of `params`, but for the smart-render mode.
  int link(OvDecodePipe* dp, int type, int decStream, int encStream, const ProcessParams& params);
  /// Replaces all links by links from the selected video and audio streams, in order, to those of the encode pipe,
  /// which must have enough of them. Returns OV_OK or the first failure.
  int link(OvDecodePipe* dp);
  /// Adds a subpicture stream of an open decoder as a source of captions to the video link that feeds `encStream`.
  int linkMeta(OvDecodePipe* dp, int type, int decStream, int unused, int encStream,
               const MetaProcessParams& params = MetaProcessParams());
  void unlink();

  OvEncodePipe* encoder() const { return _encoder; }
  /// Each decoder that a link reads, once.
  const OvDPipeList& decoders() const { return _decoders; }
  const TPtrList<TransLink>& links() const { return _links; }
  int nrLinks() const { return _links.size(); }
  /// -1 for a link that is not of this task.
  int indexOfLink(const TransLink* link) const { return _links.indexOf(link); }
  /// The encoder stream that a decoder stream feeds, or -1.
  int linkedTo(const OvDecodePipe* dp, int type, int decStream) const;
  /// An index out of range is a broken precondition.
  TransLink* getLink(int index) const;
  // These give null when there is no such link.
  TransLink* getLink(int type, int n) const;
  TransLink* getLinkForOutput(int type, int encStream) const;
  TransLink* getLinkForInput(const OvDecodePipe* dp, int type, int decStream) const;
  void debugOutLinks() const;

  // The defaults of each stream type, for the settings that a link lacks. A mask of 0 stands for all types.

  const ProcessParams& processParams(int type) const { return _defaults[type]; }
  /// Merges the settings in. Filters need a mask of one type; chapters are for video and a channel map for audio alone.
  int setProcessParams(const ProcessParams& params, int typeMask = 0);
  void clearProcessParams(int typeMask = 0);
  /// Appends to `out` the dictionary with which each of `links` is to be opened.
  static int makeOpenParams(const OvTask& task, const TPtrList<TransLink>& links, AnyVector* out);

  // The command that is run, by execute_process, after a job has succeeded.

  const Any& postprocessCommand() const { return _postprocessCommand; }
  /// In a text, "%i" and "%o" stand for all inputs and outputs, "%i1" or "%o2" for one, and "%op" and "%ob" for the
  /// folder and the base name of the first output.
  void setPostprocessCommand(const Any& command) { _postprocessCommand = command; }
  /// The command with the names filled in, quoted so that each reaches the program unchanged.
  virtual Any currentPostprocessCommand() const;

  // Saving; see OvTaskState. The defaults and the meta sources are not saved.

  /// Replaces `state`. The task must have an encode pipe.
  void store(AnyDict& state, int unused = 0) const;
  /// Replaces the links by those of segment 0, with the files opened again and a new encode pipe. The caller owns both:
  /// the decoders are appended to `decoders`, the pipe goes to `*ep`. `cb`, unless null, follows the opening.
  ///
  /// A saved state is a file that the host reads, not a precondition: a value out of range or of the wrong kind, for an
  /// encoder or for the decoder of a file, is refused with an error code (OV_ERR_INVALID_VALUE for the built-in codecs)
  /// and an error that names the setting, and for a decoder the task and the file. A state without the structure of a
  /// task, or a source whose file does not open while another does, raises an assertion. After that and after any
  /// failure nothing has been handed over, and `*ep` is null.
  int restore(const OvTaskState& state, OvDPipeList* decoders, OvEncodePipe** ep, int unused = 0,
              OvFileOpenCb* cb = nullptr);
  /// `restore` into a new task, which the caller owns. A failure gives null, and deletes all that `decoders` holds.
  static OvTask* fromState(const OvTaskState& state, OvDPipeList* decoders, OvEncodePipe** ep, int flags = 0,
                           OvFileOpenCb* cb = nullptr);
  /// A new task that sends the streams of `dp` to the saved output, under its saved name, with the saved filters and
  /// channel maps. Outputs for which `dp` has no stream are removed; null when that would leave none of a type in
  /// `typeMask`, and on any failure. The caller owns the task and its `encoder()`, and deletes the task first.
  static OvTask* fromStateWithSource(const OvTaskState& state, OvDecodePipe* dp, int typeMask = 0);

  // Checks.

  /// Whether the links make a complete job: OV_OK, OV_ERR_TOO_FEW_VIEWS or OV_ERR_FAILED.
  int checkStreams();
  /// Under the debug option "ft_5657", whether Dolby audio goes only into the formats allowed for it: OV_OK,
  /// OV_WARNINGS or OV_ERR_ILLEGAL_TASK. `messages` receives the reasons.
  int checkLegal(AnyVector* messages = nullptr);
  /// The number of video links that can be smart-rendered. `result` receives their encoder streams under "vids".
  int checkSmartRender(AnyDict* result = nullptr) const;
  /// The number of video links whose encoder can run two passes; they are appended to `twoPass`.
  int checkMultiPass(TPtrList<TransLink>* twoPass = nullptr) const;
  /// Sets the links' in- and out-points so that none lasts longer than the shortest video stream.
  int checkDurations();

  // The last error. No later success resets it.
  int errorCode() const { return _errorCode; }
  const char* errorDesc() const { return _errorText; }

 protected:
  /// Logs the error and returns the code.
  int setError(int code, const char* format, ...) OV_PRINTF(3, 4);
  void updateBSEnabled();
  int checkMultiView();
  /// What `checkDurations` does, for any streams but none. `reference` receives the index of the one that sets the
  /// length.
  static int segmentAdjustDurations(OvIStreamList* streams, int* reference = nullptr);

 private:
  int _selectStream(OvDecodePipe* dp, int type, int decStream, int encStream);
  int _linkSelected(OvDecodePipe* dp, int type);
  void _checkStructure(const OvTaskState& state);

  OvDPipeList _decoders;
  TPtrList<TransLink> _links;
  OvEncodePipe* _encoder = nullptr;
  Any _postprocessCommand;
  OvAVS3plet<ProcessParams> _defaults;
  char _errorText[ERRSIZ] = "";
  int _errorCode = OV_OK;
};
