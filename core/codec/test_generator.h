#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/framerate.h"
#include "core/value/media_time.h"
#include "core/value/ptr_list.h"

class OvDecodePipe;

// What a generated audio stream plays.

inline constexpr int OV_GENERATOR_SOUND = 0;  ///< A clip at the start of every second.
inline constexpr int OV_GENERATOR_SILENCE = 1;

/// A generated video stream: a test pattern with a running timecode, in BGR4 unless `picture` has another format.
struct OV_API GeneratorVParams {
  MediaTime duration;
  OvFramerate framerate;
  /// The path of a PNG file, a pointer to an RGB OvFrame, or a vector of those. The first that is usable gives the
  /// size and the format, and is painted over. A frame is copied when the generator opens.
  Any picture;
  int width = 0;
  int height = 0;
  double frameAspect = 0.0;  ///< 0 for square pixels.
  int FOURCC = 0;            ///< Has no effect.
  int period = 0;            ///< Has no effect.
  int nrViews = 0;           ///< 1 to 10; any other number gives one view.
};

/// A generated audio stream. It is always 44100 Hz stereo of 16 bits: only `duration` and `mode` have an effect.
struct OV_API GeneratorAParams {
  MediaTime duration;
  int samplerate = 0;
  int channels = 0;
  int bitsPerSample = 0;
  int period = 0;
  int soundByte = 0;
  int mode = OV_GENERATOR_SOUND;
};

/// Makes the decoder "testgen", an input that needs no file. With its parameter "mode" set to "graybar" the picture
/// is a still scale of eleven grays.
class OV_API OvTestGenerator {
 public:
  /// A decoder with these streams, not yet open, which the caller frees with OvCodec::destroy; null when the library
  /// is not started. Either argument may be null.
  static OvDecodePipe* create(const TPtrList<GeneratorVParams>* videos, const TPtrList<GeneratorAParams>* audios);
  static OvDecodePipe* create(const GeneratorVParams* video, const GeneratorAParams* audio);
};
