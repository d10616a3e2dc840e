// "dcidec": the reels of a digital-cinema composition, played back to back.

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "builtin/input/dci_tracks.h"
#include "builtin/input/inner_decoders.h"
#include "builtin/module_factories.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/base/util.h"
#include "core/codec/factory.h"
#include "core/codec/stream_path.h"
#include "core/packages/dci_cpl.h"
#include "core/value/geometry.h"

namespace {

using Reel = OvAVS3plet<std::vector<ReelStream>>;

constexpr int kMediaTypes[] = {OV_STREAM_VIDEO, OV_STREAM_AUDIO};
constexpr const char* kVideoFormat[] = {"framerate", "width", "height"};
constexpr const char* kAudioFormat[] = {"samplerate", "channels", "bytesPerSample"};

bool liesInsideItsFile(const OvDciCplAsset& asset) {
  const MediaTime rest = asset.intrinsicDuration - asset.getStartPt();
  return rest.ticks() > 0 && asset.duration <= rest;
}

/// The decoder of the asset's file, selected; null, with the reason in `refusal`, when it cannot play the asset.
CodecPtr<OvDecodePipe> openAssetFile(const OvDciCplAsset& asset, std::string& refusal) {
  const char* kind = OvStreamPath::typeName(asset.type);
  const std::string path = asset.filename.utf8();
  const Any openParameters = AnyDict("xyz2rgb", 1);
  CodecPtr<OvDecodePipe> decoder(OvDecFactory::decodePipe(asset.filename, Any(), nullptr, &openParameters));
  if (!decoder) {
    refusal = ovFormat("Failed to open %s asset %s", kind, path.c_str());
  } else if (decoder->nrStreams(asset.type) < 1) {
    refusal = ovFormat("Can not find %s in %s", kind, path.c_str());
  } else if (decoder->select(asset.type, 0) != OV_OK) {
    refusal = ovFormat("Can not select %s in %s", kind, path.c_str());
  } else {
    return decoder;
  }
  return nullptr;
}

/// Empty when the values agree; else what differs, with both values in the debug log.
std::string mismatch(const char* name, const ReelStream& a, const Any& valueA, const ReelStream& b, const Any& valueB) {
  if (valueA == valueB) return {};
  const std::string text =
      ovFormat("%s mismatch between %s and %s", name, a.decoder->getParam("filename").utf8().c_str(),
               b.decoder->getParam("filename").utf8().c_str());
  ov_dbg()->error("%s:", text.c_str());
  OvUtil::debugOutAny(name, valueA);
  OvUtil::debugOutAny(name, valueB);
  return text;
}

std::string formatMismatch(const ReelStream& a, const ReelStream& b) {
  std::string text = mismatch("stereoscopic", a, a.stereoscopic, b, b.stereoscopic);
  for (const char* name : a.type == OV_STREAM_VIDEO ? kVideoFormat : kAudioFormat) {
    if (!text.empty()) break;
    text = mismatch(name, a, a.decoder->getStreamParam(a.type, 0, name), b, b.decoder->getStreamParam(b.type, 0, name));
  }
  return text;
}

/// Empty when the reels have streams of the same number and formats; else what differs.
std::string streamMismatch(const Reel& a, const Reel& b) {
  if (a.video.size() != b.video.size() || a.audio.size() != b.audio.size()) {
    return "Numbers of streams in reels does not match.";
  }
  for (const int type : kMediaTypes) {
    for (size_t n = 0; n < a[type].size(); ++n) {
      if (std::string text = formatMismatch(a[type][n], b[type][n]); !text.empty()) return text;
    }
  }
  return {};
}

// The picture sets the length of a reel; without one, the shortest sound does.
MediaTime reelDuration(const Reel& reel) {
  return reel.video.empty() ? std::ranges::min(reel.audio, {}, &ReelStream::duration).duration : reel.video[0].duration;
}

void levelDurations(Reel& reel, MediaTime duration) {
  for (const int type : kMediaTypes) {
    for (ReelStream& stream : reel[type]) stream.duration = duration;
  }
}

/// What the file holds of an asset from where the playlist starts it.
MediaTime heldFrom(const ReelStream& stream) {
  const MediaTime held = stream.fileDuration() - stream.start;
  return held.ticks() > 0 ? held : MediaTime(0, OV_TIMESCALE);
}

class DciDec final : public PackageImporter {
 public:
  int setParam(const char* name, const Any& value) override {
    logSetParam(name, value);
    return keepParam(name, value) ? OV_OK : OvDecodePipe::setParam(name, value);
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (!_isOpen() && (key == "filesize" || key == "srParams")) {
      value.invalidate();
    } else if (key == "srParams") {
      const int stream = value.isPair() ? value.asPair().second : value.asInt32(0);
      OV_ASSERT(hasStream(OV_STREAM_VIDEO, stream));
      value = AnyDict("decoder_name", "join_decoder", "segments", _video[stream].smartRenderSegments());
    } else {
      PackageImporter::getParam(name, value);
      if (key == "_inputFiles" && _isOpen()) value.asVector().append(_assetMapPath);
    }
  }
  using OvCodec::getParam;

  int open() override;

  int close() override {
    if (!_isOpen()) return OV_OK;
    _release();
    return OvDecodePipe::close();
  }

  int nrFrames(int stream) const override {
    return _isOpen() ? streamParams(OV_STREAM_VIDEO, stream).getInt32("frames") : OV_ERR_FAILED;
  }

  int64_t nrSamples(int stream) const override { return streamParams(OV_STREAM_AUDIO, stream).getInt64("samples"); }

  int seekToFrame(int64_t frame, int stream) override {
    return hasStream(OV_STREAM_VIDEO, stream) && frame >= 0 ? _video[stream].seek(frame) : OV_ERR_FAILED;
  }

  int seekToSample(int64_t sample, int stream) override {
    return hasStream(OV_STREAM_AUDIO, stream) && sample >= 0 ? _audio[stream].seek(sample) : OV_ERR_FAILED;
  }

  int readFrame(int stream) override {
    return hasStream(OV_STREAM_VIDEO, stream) ? _tellFailures(_video[stream].read(), _video[stream]) : OV_ERR_FAILED;
  }

  int readSamples(int count, int stream) override {
    return hasStream(OV_STREAM_AUDIO, stream) ? _tellFailures(_audio[stream].read(count), _audio[stream])
                                              : OV_ERR_FAILED;
  }

  OvFrame* getFramePtr(int stream) override {
    return hasStream(OV_STREAM_VIDEO, stream) ? _video[stream].frame() : nullptr;
  }

  OvPcm* getAudioPtr(int stream) override {
    return hasStream(OV_STREAM_AUDIO, stream) ? _audio[stream].pcm() : nullptr;
  }

  int select(int type, int stream) override {
    if (const int status = _markSelected(type, stream, true)) return status;
    // A failure shows again in the first read.
    if (type == OV_STREAM_VIDEO) seekToFrame(0, stream);
    if (type == OV_STREAM_AUDIO) seekToSample(0, stream);
    return OV_OK;
  }

  int deselect(int type, int stream) override { return _markSelected(type, stream, false); }
  int selected(AnyDict& streams) const override {
    return _isOpen() ? PackageImporter::selected(streams) : OV_ERR_FAILED;
  }

 private:
  bool _isOpen() const { return getState() == State::Open; }

  // What is read goes out as it is, but a caller who asks afterwards learns that the composition was not read whole:
  // the first read failure of an asset's file becomes the importer's own error, and so does, with the last picture or
  // sample of a track, a file that ends before what the playlist plays of it. A job reads no further than that.
  int _tellFailures(int result, const DciTrack& track) {
    takeOnFailure(_decoders, result);
    const bool atEnd = result == OV_ERR_END_OF_STREAM || (result >= 0 && track.readToItsEnd());
    if (atEnd && !_shortfall.empty()) {
      if (!_decoders.firstFailed()) setError(OV_ERR_FILE_READ, "%s", _shortfall.c_str());
      _shortfall.clear();
    }
    return result;
  }

  int _markSelected(int type, int stream, bool on) {
    if (_isOpen() && type != OV_STREAM_VIDEO && type != OV_STREAM_AUDIO) return OV_OK;
    if (!hasStream(type, stream)) return OV_ERR_FAILED;
    setSelected(type, stream, on);
    return OV_OK;
  }

  void _release() {
    _video.clear();
    _audio.clear();
    _shortfall.clear();
    release();
  }

  /// Why the composition cannot be played; empty when it can.
  std::string _openMedia(const OvDciCpl& playlist);
  std::string _openAsset(const OvDciCplAsset& asset, Reel& reel);
  /// What the shortest file of the reel holds, when that is less than what the reel plays of it; warns of the first.
  std::optional<MediaTime> _shortestHeld(const Reel& reel, MediaTime duration);
  /// Why the tracks of the type cannot be made; empty when they are.
  template <class Track>
  std::string _addTracks(int type, const std::vector<Reel>& reels, std::vector<Track>& tracks);

  Any _assetMapPath;
  std::string _shortfall;  // Why the composition ends early; empty when its files hold it whole, or once it was told.
  std::vector<DciVideoTrack> _video;
  std::vector<DciAudioTrack> _audio;
};

int DciDec::open() {
  close();
  const std::string name = _filename.utf8();
  ov_dbg()->debug("[DCIDec]Opening Composition play list %s", name.c_str());
  OvDciCpl playlist;
  if (playlist.read(_filename) != OV_OK) {
    ov_dbg()->error("[DCIDec]Failed opening Composition play list %s", name.c_str());
    return OV_ERR_FAILED;
  }
  // Only once the file is known to be a playlist, so that another kind's file is refused by its own importer alone.
  const OpeningDescription opening(_filename);
  if (opening.isRefused()) return OV_ERR_FAILED;

  ScopeExit undo([this] { _release(); });
  // The file is a playlist, so why it does not open is the user's to read.
  if (const std::string refusal = _openMedia(playlist); !refusal.empty()) {
    ov_dbg()->error("[DCIDec]Failed opening media files");
    ov_log()->error("[DciDec] Composition playlist %s cannot be played by %s: %s", name.c_str(), this->name(),
                    refusal.c_str());
    return setError(OV_ERR_FAILED, "%s", refusal.c_str());
  }
  undo.dismiss();
  _assetMapPath = playlist.assetMapPath;
  return OvDecodePipe::open();
}

std::string DciDec::_openMedia(const OvDciCpl& playlist) {
  std::vector<Reel> reels;
  bool endedEarly = false;
  for (const OvDciCplReel* listed : playlist.reels) {
    Reel& reel = reels.emplace_back();
    for (const OvDciCplAsset* asset : listed->assets) {
      if (std::string refusal = _openAsset(*asset, reel); !refusal.empty()) return refusal;
    }
    if (std::string refusal = reels.size() > 1 ? streamMismatch(reels.front(), reel) : ""; !refusal.empty()) {
      return refusal;
    }
    // The reels after one that ends early are checked, but not played: the composition ends with that file.
    const MediaTime duration = endedEarly ? MediaTime(0, OV_TIMESCALE) : reelDuration(reel);
    const std::optional<MediaTime> held = _shortestHeld(reel, duration);
    levelDurations(reel, held ? *held : duration);
    endedEarly |= held.has_value();
  }
  if (reels.empty()) return "none of its reels has an asset that can be played";
  if (std::string refusal = _addTracks(OV_STREAM_VIDEO, reels, _video); !refusal.empty()) return refusal;
  return _addTracks(OV_STREAM_AUDIO, reels, _audio);
}

std::optional<MediaTime> DciDec::_shortestHeld(const Reel& reel, MediaTime duration) {
  std::optional<MediaTime> held;
  for (const int type : kMediaTypes) {
    for (const ReelStream& stream : reel[type]) {
      // What the reel plays of the asset, in whole pictures or samples as the track counts them; past the asset's own
      // duration, the reel plays silence that the playlist asks for.
      const MediaTime plays = std::min(stream.duration, duration);
      const MediaTime inFile = heldFrom(stream);
      if (inFile.position(stream.rate()) >= plays.position(stream.rate())) continue;
      if (!held || inFile < *held) held = inFile;
      if (_shortfall.empty()) {
        _shortfall = ovFormat("%s ends early: %s holds %.2f of the %.2f s that it plays", _filename.utf8().c_str(),
                              stream.decoder->getParam("filename").utf8().c_str(), inFile.seconds(), plays.seconds());
        ov_log()->warning("%s", _shortfall.c_str());
      }
    }
  }
  return held;
}

std::string DciDec::_openAsset(const OvDciCplAsset& asset, Reel& reel) {
  const std::string path = asset.filename.utf8();
  if (!liesInsideItsFile(asset)) {
    return ovFormat("Entry point and duration of %s exceed its intrinsic duration", path.c_str());
  }
  std::string refusal;
  CodecPtr<OvDecodePipe> decoder = openAssetFile(asset, refusal);
  if (!decoder) return refusal;

  const ReelStream stream{_decoders.keep(std::move(decoder)), asset.type, asset.stereoscopic, asset.getStartPt(),
                          asset.getDuration()};
  if (const MediaTime real = stream.fileDuration(); real != asset.intrinsicDuration) {
    ov_log()->warning("Duration in cpl for %s is %fs, and real duration in file is %fs", path.c_str(),
                      asset.intrinsicDuration.seconds(), real.seconds());
  }
  reel[asset.type].push_back(stream);
  return {};
}

template <class Track>
std::string DciDec::_addTracks(int type, const std::vector<Reel>& reels, std::vector<Track>& tracks) {
  const size_t count = reels.front()[type].size();
  tracks.reserve(count);  // The views of a picture point to each other, so a track must not be copied.
  for (size_t n = 0; n < count; ++n) {
    std::vector<ReelStream> parts;
    for (const Reel& reel : reels) parts.push_back(reel[type][n]);
    Track& track = tracks.emplace_back(std::move(parts));
    // The format of the first reel's file is that of all.
    if (track.allocate() != OV_OK) {
      return ovFormat("Can not hold the %s frames of %s", OvStreamPath::typeName(type),
                      reels.front()[type][n].decoder->getParam("filename").utf8().c_str());
    }
    addStream(type, track.params());
  }
  return {};
}

}  // namespace

OvCodec* createDciImporter() { return new DciDec; }
