#pragma once

#include <cstdint>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

class OvCodec;
class OvDecodePipe;
class OvEncodePipe;
class OvFramerate;

/// Small services that the library and its hosts share.
class OV_API OvUtil {
 public:
  // Times, numbers and sizes. Hours never wrap.

  static void msec2hmsmsec(int milliseconds, int& h, int& m, int& s, int& ms);
  /// A negative time counts as 0.
  static void sec2hms(int seconds, int& h, int& m, int& s);
  /// Writes the time of a frame as "h:mm:ss:mmm"; the buffer needs 32 bytes. A rate of 0 gives the time 0.
  static void printPos(int frame, float fps, char* buffer);
  static float clip(float value, float low, float high);
  static bool equ(double a, double b, double eps);
  /// See OvNum::ratio.
  static int ratio(double value, int& num, int& den, int maxDen, double eps);
  /// The number of 16x16 blocks that cover a picture.
  static int macroblocks(int width, int height);
  /// Truncated; 0 for a rate of 0.
  static long long samplesForFrames(int frames, const OvFramerate& rate, int sampleRate);
  /// The frame that a 27 MHz time stamp falls into.
  static long long pts2FrameNr(long long pts, double fps, bool unused = false);
  /// The index of the first of the nearest elements, or -1 for an empty list.
  static int findClosestDouble(const AnyVector& values, double value, double* closest = nullptr);
  static unsigned processId();
  static void sleep(int ms);

  // Aspect ratios. With `standard`, the usual SD and web sizes get the pixel aspects that their standards give them.

  /// Returns 0. The result is 1:1 when the aspect or a side is 0.
  static int getPixelAspect(int* num, int* den, double displayAspect, int width, int height, bool standard);
  /// 1.0 when any of the four numbers is 0.
  static double getFrameAspect(int parNum, int parDen, int width, int height, bool standard);

  // Pixel formats.

  /// True for two names of one format.
  static bool equalFcc(uint32_t a, uint32_t b);
  /// True for formats that differ only in the order of their components.
  static bool exchengeableFOURCC(uint32_t a, uint32_t b);
  /// The format after a rotation. A quarter turn swaps the sides, and makes 4:2:2 into 4:2:0 with even sides.
  static void rotateDimensions(int angle, uint32_t fourcc, int width, int height, uint32_t& outFourcc, int& outWidth,
                               int& outHeight);

  /// The degrees by which the video of an MP4 file is to be turned: the sum of the movie's and every track's rotation,
  /// each from 0 to 359. OV_ERR_FILE_READ when the file cannot be opened or read, OV_ERR_SYNTAX when its boxes are
  /// damaged or it has no movie header.
  static int getMp4Rotation(const Any& path);

  // Profile numbers of presets.

  /// A legacy, version-1 number.
  static bool isProfile1(int profile);
  /// A current number.
  static bool isProfile2(int profile);
  /// Anywhere from the first legacy number to the last current one.
  static bool isExProfile(int profile);
  static bool isMpeg2Profile(int profile);
  /// The name of a quality from 2 to 6, in list 0 ("Lowest" to "Highest") or list 1 ("Low" to "Best").
  static const char* cqtQualityStr(int quality, int list = 0);

  // Setting up an encode pipe. See also OvFormatMatcher.

  /// Copies the named parameters of the decoder's first video or audio stream to the pipe's first encoder of that type.
  /// Those that the encoder refuses are dropped, but for "framerate", of which close variants are tried.
  static void matchParams(const OvDecodePipe* decoder, int type, OvEncodePipe* pipe, const AnyVector& names);
  /// Appends the target bit rate of each encoder. `rest`, unless null, receives 1000 times the pipe's
  /// "estimateSecKb" less all the targets; 0 when there is no estimate.
  static void getRates(const OvEncodePipe* pipe, AnyVector& video, AnyVector& audio, int* rest);
  /// Divides `total` bits per second: replaces the lists by an OvBitrate for each encoder, within its "bitrateRange"
  /// or, without one, its current rate. Sets nothing on the pipe, and returns true.
  static bool targetBitrate(const OvEncodePipe* pipe, int total, AnyVector& video, AnyVector& audio);
  /// Has no suggestion: returns false and changes nothing.
  static bool suggestRates(const OvEncodePipe* pipe, float, float, float, int* video, int* audio);
  /// What follows "enc." in a parameter name; invalid for any other name.
  static Any codecStructParam(const char* name);

  // The library and its system.

  static Any libraryPath();
  /// Four numbers with dots between them.
  static const char* libraryVersion();
  /// As "yyyy-mm-dd".
  static const char* buildDate();
  static const char* buildPlatform();
  static Any cpuDescription();

  // Names. The first five are those of OvFile.

  static Any tempDir();
  static Any getExt(const Any& path, bool lower = false);
  static Any getPath(const Any& path);
  static Any getBasename(const Any& path);
  static void winFname(const Any& in, Any& out);
  /// See ov_arch_is_absolute_path.
  static bool isAbsolutePath(const Any& path);
  /// A path in `folder` for a temporary metadata file, which others cannot guess.
  static Any makeMetaName(const Any& folder);
  /// {"value": channels, "name": a text for users}; `names` allows "mono" and "stereo".
  static AnyDict channelDesc(int channels, bool names);
  /// Finds all files of the P2 clip that `path` is one file of. `out` gets "baseName", the paths "clip", "video",
  /// "icon" and "proxy" (invalid for a missing file) and the lists "audio" and "voice". False when there is no such
  /// clip.
  static bool getP2FolderStructure(const Any& path, AnyDict& out);

  // Digests and encodings.

  /// The MD5 of a text in UTF-8 or of a Generic block, in lower-case hexadecimal, cut to whole bytes within `maxChars`.
  /// Any other value gives the empty text.
  static Any md5Digest(const Any& data, int maxChars = 32);
  /// CR LF follows each full line of 57 input bytes.
  static Any base64Encode(const char* bytes, int length);
  /// Skips characters outside the alphabet. The result is a String that may hold zero bytes, and a copy of it ends at
  /// the first of them: read it where it is.
  static Any base64Decode(const char* text, int length);

  /// Sorts the effect dictionaries into `front` and `back` by "_front", each ordered by "_position". With `onlyActive`
  /// those whose "_on" is not true are left out.
  static void getSortedEffects(const AnyVector& effects, AnyVector& front, AnyVector& back, bool onlyActive);

  // Dumps to the debug log, one line for each value. `noRecurse` leaves out what nested containers hold.

  static void debugOutAny(const char* label, const Any& value, int width = 32, int indent = 0, int noRecurse = 0);
  static void debugOutDict(const AnyDict& dict, int indent = 0, int noRecurse = 0);
  static void debugOutVector(const AnyVector& vector, int indent = 0, int noRecurse = 0);
  static void debugOutSetParam(const OvCodec* codec, const char* name, const Any& value);
};
