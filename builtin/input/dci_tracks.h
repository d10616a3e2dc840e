#pragma once

// The streams of a digital-cinema composition, each made of one asset from every reel.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/codec/decode_pipe.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"

/// The part of an asset's file that one reel plays, from the first stream of its type.
struct ReelStream {
  OvDecodePipe* decoder;  ///< Not owned.
  int type;
  bool stereoscopic;  ///< The decoder delivers the left and the right view as consecutive frames.
  MediaTime start;
  MediaTime duration;

  int views() const { return stereoscopic ? 2 : 1; }
  /// The rate of whole pictures, however many views each has.
  OvFramerate framerate() const;
  /// Pictures or samples a second.
  OvRatio rate() const;
  /// The time that the whole file lasts.
  MediaTime fileDuration() const;
};

/// Finds the reel that holds a picture or a sample of the composition.
class DciTrack {
 public:
  const std::vector<ReelStream>& reels() const { return _reels; }
  /// In pictures or samples.
  int64_t length() const { return _length; }
  /// Whether the last picture or sample has been read.
  bool readToItsEnd() const { return _next >= _length; }
  /// The first reel's parameters, with the length of the composition.
  const AnyDict& params() const { return _params; }

 protected:
  static constexpr int kNoReel = -1;

  struct Place {
    int reel;
    int64_t inFile;
    int64_t leftInReel;
  };

  /// There is at least one reel.
  explicit DciTrack(std::vector<ReelStream> reels);

  /// Nothing beyond the last reel.
  std::optional<Place> locate(int64_t position) const;

  std::vector<ReelStream> _reels;
  AnyDict _params;
  int64_t _next = 0;         ///< The position that is read next.
  int _readyReel = kNoReel;  ///< The reel whose decoder stands at that position.

 private:
  struct Span {
    int64_t first;
    int64_t count;
  };

  std::vector<Span> _spans;
  int64_t _length = 0;
};

class DciVideoTrack : public DciTrack {
 public:
  explicit DciVideoTrack(std::vector<ReelStream> reels);

  int allocate();
  /// Reads the picture at once; the next `read` only hands it out.
  int seek(int64_t frame);
  int read();
  OvFrame* frame() { return &_views[0]; }
  /// The "srParams" of each reel.
  AnyVector smartRenderSegments() const;

 private:
  int _seekReel(const Place& place);
  int _readViews(const Place& place);
  int _failure(int status, const Place& place) const;

  std::vector<OvFrame> _views;
  OvFramerate _framerate;
  bool _prefetched = false;
};

class DciAudioTrack : public DciTrack {
 public:
  explicit DciAudioTrack(std::vector<ReelStream> reels);

  int allocate();
  int seek(int64_t sample);
  /// What the files lack is silence. Afterwards the buffer's position is that of the sample after its last.
  int read(int count);
  OvPcm* pcm() { return &_pcm; }

 private:
  int _seekReel(const Place& place);
  int _appendFromReel(const Place& place, int count);

  OvPcm _pcm;
};
