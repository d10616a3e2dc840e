#pragma once

#include <cstdint>

#include "core/base/export.h"
#include "core/transcode/job_description.h"
#include "core/value/any_dict.h"
#include "core/value/media_time.h"

class OvAProcessPipe;
class OvDecodePipe;
class OvEncodePipe;
class OvMuxer;
class OvVideoEncoder;
class OvVProcessPipe;

/// The control with which a host should offer a filter's parameter.
enum OvGuiControl : int {
  OV_GUI_EDIT = 1,
  OV_GUI_SLIDER = 2,
  OV_GUI_CHECKBOX = 3,
  OV_GUI_FILESELECT_LOAD = 4,
  OV_GUI_FILESELECT_SAVE = 5,
  OV_GUI_COMBOBOX = 6,
};

/// Builds the pipes that stand between a decoder and an encoder, and describes the parameters of filters.
///
/// The caller owns each pipe it receives; null means that the job needs no processing. A custom filter that cannot be
/// made or restored is reported in the message buffer and left out.
class OV_API OvProcessUtil {
 public:
  OvProcessUtil() = delete;

  // A parameter descriptor is {"name", "type", "guiControl", "description"} and perhaps "range" or "allowed". Its type
  // is Int32, Float, String or WString. Arguments that contradict each other raise an assertion.

  /// There is a range only when `min` is of that type, and a step only when `step` is.
  static AnyDict createParamDesc(const char* name, Any::Type type, OvGuiControl gui, const char* description = nullptr,
                                 const Any& min = Any(), const Any& max = Any(), const Any& step = Any());
  static AnyDict createParamDesc(const char* name, Any::Type type, OvGuiControl gui, const char* description,
                                 const AnyVector& allowed);
  /// When the descriptor is not sound, `error` (which may be null) receives the reason.
  static bool checkParamDesc(const AnyDict& desc, Any* error = nullptr);

  /// An open "vprocess" pipe. One that does not open raises an assertion.
  static OvVProcessPipe* createVideoPipe(const VideoJobDescription& job);
  /// The same with a pipe of another module, unless `moduleName` is null.
  static OvVProcessPipe* createVideoPipeAux(const VideoJobDescription& job, const char* moduleName, bool dontOpen);
  /// As createVideoPipe; from two views on, a pipe that processes each view.
  static OvVProcessPipe* createVideoPipeMV(const VideoJobDescription& job, int views);
  /// Tells the video encoder of a stream what `pipe`, which may be null, leaves for it to do.
  static void adjustVideoEncoder(const VideoJobDescription& job, OvVProcessPipe* pipe, OvEncodePipe* ep, int encStream);
  static void adjustVideoEncoder(const VideoJobDescription& job, OvVProcessPipe* pipe, OvVideoEncoder& encoder);
  /// Converts frame numbers, Int32 or Int64 as the first one is, between two rates. No points leave `out` untouched.
  static void rescaleTimePoints(const AnyVector& points, const OvRatio& from, const OvRatio& to, AnyVector* out);

  /// An "aprocess" pipe that is not yet open. An "adelay" filter without a positive delay is left out and sets
  /// `startCut`, the time by which the caller must start the input later. A "panning" filter that routes to a channel
  /// that the stream lacks at its place raises an OvParamException, whose message is in the message buffer too.
  static OvAProcessPipe* createAudioPipe(const AudioJobDescription& job, MediaTime& startCut);
  /// Gives the peak level of the samples `from` to `to` to the filters that ask for it. This may read the whole stream.
  static void applyStreamReport(OvAProcessPipe* pipe, OvDecodePipe* dp, int stream, int64_t from, int64_t to);
  /// Fills `out` with the lists "video" and "audio": the delay that keeps each stream of the muxer in step with
  /// smart-rendered audio. Empty when no stream needs one.
  static void calculateSRAudioDelayCorrections(OvMuxer* muxer, AnyDict& out);

  /// Measures how a built-in profile and a decoder module together bend the brightness curve, by encoding and decoding
  /// a gray scale in the temporary folder. The result, from -0.8 to 0.8, is the "gamma" that undoes it; 0 when that is
  /// below 0.02, and after any failure, whose cause goes to the debug log.
  static double getGammaCorrection(const char* decoder, int profile);
};
