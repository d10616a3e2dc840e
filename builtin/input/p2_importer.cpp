// "p2dec": the picture, the sound and the proxy of one clip of a P2 card.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "builtin/input/inner_decoders.h"
#include "builtin/module_factories.h"
#include "core/arch/detail/file_system.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/file.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/base/util.h"
#include "core/codec/factory.h"
#include "core/codec/plugin_names.h"
#include "core/codec/registry.h"
#include "core/media/pcm.h"
#include "core/packages/clip_meta.h"
#include "core/transcode/input_stream.h"

namespace {

using Decoders = std::vector<OvDecodePipe*>;

// Used for a proxy when the picture did not open or tells no numeric aspect.
constexpr double kDefaultFrameAspect = 16.0 / 9.0;

/// Null unless the file opens and has exactly one stream of that type.
CodecPtr<OvDecodePipe> openEssence(const Any& file, int type, const Any& fourcc = Any()) {
  const char* kind = type == OV_STREAM_VIDEO ? "video" : "audio";
  CodecPtr<OvDecodePipe> decoder(OvDecFactory::decodePipe(file, fourcc));
  if (!decoder || decoder->nrStreams(type) != 1) {
    ov_dbg()->debug("[P2Dec]Opening %s essence %s failed", kind, file.utf8().c_str());
    return nullptr;
  }
  ov_dbg()->debug("[P2Dec]Opened %s essence %s", kind, file.utf8().c_str());
  return decoder;
}

/// Why none of the essence files of a clip gave a stream, for the user: a kind of file that no decoder reads needs a
/// plug-in, which the library does not have built in.
std::string whyNoEssenceOpens(const AnyDict& files) {
  // The sound files come first, then picture and proxy. The result continues the caller's
  // sentence, as in ": a.mxf does not open; b.mxf does not open", and is empty if the clip names
  // no files.
  AnyVector essences = files.getVector("audio");
  for (const char* kind : {"video", "proxy"}) {
    if (files[kind].isText()) essences.append(files[kind]);
  }
  std::string reasons;
  for (const Any& file : essences) {
    const std::string ext = OvFile::getExt(file, true).utf8();
    // The extension decides: if no registered decoder claims it, a plug-in is lacking; otherwise
    // the fault lies with the file.
    const std::string reason = ov_registry()->decoders(ext.c_str()).empty()
                                   ? ovFormat("needs a plug-in that reads .%s files, and none is loaded", ext.c_str())
                                   : std::string("does not open");
    reasons += ovFormat("%s%s %s", reasons.empty() ? ": " : "; ", file.utf8().c_str(), reason.c_str());
  }
  return reasons;
}

OvIStream soundOf(OvDecodePipe* decoder) { return OvIStream(decoder, OV_STREAM_AUDIO, 0); }

// Needs at least one decoder. The first is compared with itself, so it always matches in format,
// but it still has to be mono. The check stops at the first misfit, and only that one is logged.
bool canBeInterleaved(const Decoders& decoders) {
  const OvIStream first = soundOf(decoders.front());
  return std::ranges::all_of(decoders, [&](OvDecodePipe* decoder) {
    const OvIStream sound = soundOf(decoder);
    const std::string file = decoder->getParam("filename").utf8();
    if (sound.channels() != 1) {
      ov_log()->error("Invalid P2 audio essence file %s, has %d channels and only 1 is allowed.", file.c_str(),
                      sound.channels());
      return false;
    }
    const bool alike = sound.bytesPerSample() == first.bytesPerSample() && sound.samplerate() == first.samplerate();
    if (!alike) ov_log()->error("Invalid P2 audio essence file %s, its format differs from the first.", file.c_str());
    return alike;
  });
}

/// Reads mono files side by side, as the channels of one stream.
class Interleaver {
 public:
  // All buffers take the rate and sample size of the first decoder, so canBeInterleaved has to
  // have accepted the list before. firstFailure carries an early failure past the channels that
  // follow.
  int init(const Decoders& decoders) {
    const OvIStream first = soundOf(decoders.front());
    const int rate = first.samplerate();
    _channels.resize(decoders.size());
    _planes.resize(static_cast<int>(decoders.size()));
    int status = _output.init(rate, _planes.size(), first.bytesPerSample(), rate);
    for (OvPcm& channel : _channels) status = firstFailure(status, channel.init(rate, 1, first.bytesPerSample(), rate));
    return status;
  }

  OvPcm* pcm() { return &_output; }

  // After a seek this keeps samples and position of the old place from being handed out again.
  void reset() {
    _output.count = 0;
    _output.meta = 0;
  }

  /// The longest channel sets the count; the others end in silence.
  int read(const Decoders& decoders, int count) {
    reset();
    std::optional<int64_t> position;
    int longest = 0;
    for (size_t i = 0; i < decoders.size(); ++i) {
      _channels[i].count = 0;
      const int result = decoders[i]->readSamples(count, 0);
      const OvPcm* pcm = decoders[i]->getAudioPtr(0);
      // A channel whose decoder fails is skipped and ends up silent as long as another one
      // delivers.
      if (withoutEndOfStream(result) < 0 || !pcm) continue;
      // A decoder may keep the samples of its last read when it finds the end; they are not new.
      const int read = std::max(0, std::min(result, count));
      if (appendSamples(_channels[i], pcm, read) < 0) return OV_ERR_FAILED;
      longest = std::max(longest, read);
      // Set even when 0 samples came, so that the checks below can tell the end of all files from
      // the failure of all. The last decoder that did not fail decides the position.
      position = pcm->meta;
    }
    if (!position) return OV_ERR_FAILED;
    if (longest == 0) return OV_ERR_END_OF_STREAM;

    for (int i = 0; i < _planes.size(); ++i) {
      // combineWrite takes the same count from each plane, so short channels are filled up first.
      // With 1000, 1000 and 600 samples read, the third gets 400 of silence.
      _channels[i].addSilence(longest - _channels[i].count);
      // The pointers are taken afresh on each read, after the filling, so they hold even if a
      // buffer has moved.
      _planes[i] = Any::pointer(_channels[i].buffer);
    }
    _output.meta = *position;
    _output.combineWrite(longest, _planes);
    return longest;
  }

 private:
  OvPcm _output;
  std::vector<OvPcm> _channels;
  AnyVector _planes;
};

// Joins the separate files of a clip into one importer. open finds the files and registers a
// stream for the sound, the picture and each part of the proxy, together with the decoders behind
// it in _sources. After that a stream has to be selected before it is sought or read, and each
// call goes through _selectedSources to those decoders. Sound from several mono files passes
// through _interleaver; everything else comes straight from one decoder.
class P2Dec final : public PackageImporter {
 public:
  int setParam(const char* name, const Any& value) override {
    logSetParam(name, value);
    // Parameters are taken only before open; afterwards even a known name is reported as invalid.
    return getState() == State::Initialized && keepParam(name, value) ? OV_OK : _raiseInvalidParam(name);
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (_picture && key == "srParams") {
      // The caller's value is handed on, so the picture's decoder also sees what it already holds.
      // Without a picture the base class answers.
      _picture->getParam(name, value);
    } else if (_picture && key == "program_stream_flag") {
      value = _picture->getParam(name);
    } else if (key == "meta") {
      value = _meta;
    } else if (key == "typeName") {
      value = _typeName();
    } else {
      PackageImporter::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int open() override;

  int close() override {
    // An open that failed has already released its decoders through its scope guard, so nothing is
    // left to do here.
    if (getState() != State::Open) return OV_OK;
    _release();
    return OvDecodePipe::close();
  }

  int nrFrames(int stream) const override {
    if (!_selectedSources(OV_STREAM_VIDEO, stream)) return OV_ERR_FAILED;
    return streamParams(OV_STREAM_VIDEO, stream)["frames"].asInt32();
  }

  int64_t nrSamples(int stream) const override {
    if (!_selectedSources(OV_STREAM_AUDIO, stream)) return OV_ERR_FAILED;
    // Taken from the stream's parameters and not from a decoder, because for interleaved sound the
    // count is that of the longest file.
    return streamParams(OV_STREAM_AUDIO, stream)["samples"].asInt64();
  }

  int seekToFrame(int64_t frame, int stream) override {
    const Decoders* sources = _selectedSources(OV_STREAM_VIDEO, stream);
    // Picture and proxy streams have exactly one source each, so the first is the whole stream.
    return sources ? sources->front()->seekToFrame(frame, 0) : OV_ERR_FAILED;
  }

  int readFrame(int stream) override {
    const Decoders* sources = _selectedSources(OV_STREAM_VIDEO, stream);
    return sources ? takeOnFailure(_decoders, sources->front()->readFrame(0)) : OV_ERR_FAILED;
  }

  OvFrame* getFramePtr(int stream) override {
    const Decoders* sources = _selectedSources(OV_STREAM_VIDEO, stream);
    return sources ? sources->front()->getFramePtr(0) : nullptr;
  }

  int seekToSample(int64_t sample, int stream) override {
    const Decoders* sources = _selectedSources(OV_STREAM_AUDIO, stream);
    if (!sources) return OV_ERR_FAILED;
    int result = OV_OK;
    // Each file is sought even after one fails, to keep the channels level. The combined result is
    // 0 only if every seek returned 0.
    for (OvDecodePipe* decoder : *sources) result |= decoder->seekToSample(sample, 0);
    if (sources->size() > 1) _interleaver.reset();
    return result;
  }

  int readSamples(int count, int stream) override {
    const Decoders* sources = _selectedSources(OV_STREAM_AUDIO, stream);
    if (!sources) return OV_ERR_FAILED;
    return takeOnFailure(
        _decoders, sources->size() > 1 ? _interleaver.read(*sources, count) : sources->front()->readSamples(count, 0));
  }

  OvPcm* getAudioPtr(int stream) override {
    const Decoders* sources = _selectedSources(OV_STREAM_AUDIO, stream);
    if (!sources) return nullptr;
    // This has to choose by the same test as readSamples, or the caller would get a buffer that
    // the last read did not fill.
    return sources->size() > 1 ? _interleaver.pcm() : sources->front()->getAudioPtr(0);
  }

  int select(int type, int stream) override { return _changeSelection(type, stream, true); }
  int deselect(int type, int stream) override { return _changeSelection(type, stream, false); }

  bool isSelected(int type, int stream) const override {
    const bool isMedia = type == OV_STREAM_VIDEO || type == OV_STREAM_AUDIO;
    // Only the error is recorded; the answer still comes from the base class. select and deselect
    // rely on this for their error text.
    if (isMedia && !hasStream(type, stream)) setError(OV_ERR_FAILED, "invalid stream nr");
    return PackageImporter::isSelected(type, stream);
  }

 private:
  /// Null when the pipe is not open; an assertion when the stream is not selected.
  const Decoders* _selectedSources(int type, int stream) const {
    if (getState() != State::Open) {
      setError(OV_ERR_FAILED, "stream not opened");
      return nullptr;
    }
    OV_ASSERT(isSelected(type, stream));
    return &_sources[type][stream];
  }

  int _changeSelection(int type, int stream, bool on) {
    assertOpen();
    // Asking for the present state does nothing, so the decoders are not selected twice.
    if (isSelected(type, stream) == on) return OV_OK;
    if (!hasStream(type, stream)) return OV_ERR_FAILED;
    int result = OV_OK;
    for (OvDecodePipe* decoder : _sources[type][stream]) {
      // The clip's stream number only picks the sources. Within each decoder the stream is number
      // 0: a proxy's video may be stream 1 of the clip, yet it is stream 0 of its own file.
      result |= on ? decoder->select(type, 0) : decoder->deselect(type, 0);
    }
    // If any decoder fails, the stream counts as not selected, and later reads are stopped by the
    // assertion in _selectedSources.
    setSelected(type, stream, on && result == OV_OK);
    return result;
  }

  Any _typeName() const {
    if (!_picture) return "N/A";
    // Only pictures read by the MPEG decoder are named by their width below, where 1440 and 960
    // give "P2 AVCintra 50" and others, such as 1920, "P2 AVCintra 100".
    if (_picture->name() != std::string_view(OV_PLUGIN_MPEG_DECODER)) return _picture->getParam("typeName");
    const int width = _picture->getVideoParam(0, "width").asInt32();
    return width == 1440 || width == 960 ? "P2 AVCintra 50" : "P2 AVCintra 100";
  }

  // The only place that adds streams. Both lists grow together, so a stream's number within its
  // type is also its index in _sources.
  void _addStream(int type, AnyDict params, Decoders sources) {
    addStream(type, std::move(params));
    _sources[type].push_back(std::move(sources));
  }

  void _release() {
    // The borrowed pointers are dropped before release(), so that none outlives its decoder. _meta
    // is kept and can still be asked for after a close.
    _sources = {};
    _picture = nullptr;
    _interleaver = {};
    release();
  }

  int _openSound(const AnyVector& files);
  void _openPicture(const Any& file);
  void _openProxy(const Any& file);

  OvAVS3plet<std::vector<Decoders>> _sources;  // For each stream, the decoders whose first stream it is made of.
  // Borrowed from _decoders; null when the clip's picture did not open.
  OvDecodePipe* _picture = nullptr;
  // One is enough, since only the stream made by _openSound can have more than one source.
  Interleaver _interleaver;
  OvMeta _meta;
};

int P2Dec::open() {
  close();
  ov_dbg()->debug("[P2Dec]Opening P2 clip %s", _filename.utf8().c_str());
  // The card's folders are found from the names of those above the clip, which a relative path may lack.
  AnyDict files;
  if (!_filename.isText() || !OvUtil::getP2FolderStructure(absolutePath(systemPath(_filename)), files)) {
    ov_dbg()->debug("[P2Dec]Failed");
    return OV_ERR_FILE_READ;
  }
  // Only once the file is known to be a clip, so that another kind's file is refused by its own importer alone.
  const OpeningDescription opening(_filename);
  if (opening.isRefused()) return OV_ERR_FAILED;
  _meta = OvMeta::parseP2(files["clip"]);
  OvUtil::debugOutDict(_meta);

  // From here on, any return or exception before dismiss() gives back the decoders opened so far.
  ScopeExit undo([this] { _release(); });
  // Sound that opens but does not fit together fails the whole clip, while a picture or proxy that
  // does not open is merely left out. The proxy comes last because it takes its aspect from the
  // picture, and so that its streams follow the clip's own.
  if (const int status = _openSound(files.getVector("audio"))) return status;
  if (files["video"].isText()) _openPicture(files["video"]);
  if (files["proxy"].isText()) _openProxy(files["proxy"]);
  // The clip is of this importer's kind, so why it does not open is the user's to read.
  if (nrStreams(OV_STREAM_ALL) == 0) {
    ov_log()->error("[P2Dec]No picture, sound or proxy of clip %s opens%s", _filename.utf8().c_str(),
                    whyNoEssenceOpens(files).c_str());
    return OV_ERR_FAILED;
  }
  undo.dismiss();
  return OvDecodePipe::open();
}

int P2Dec::_openSound(const AnyVector& files) {
  Decoders decoders;
  bool oneFile = false;
  for (int i = 0; i < files.size() && !oneFile; ++i) {
    CodecPtr<OvDecodePipe> decoder = openEssence(files[i], OV_STREAM_AUDIO);
    // A file that does not open is skipped and the later ones move up: if the second of four is
    // missing, the stream has three channels, and the third file becomes channel two.
    if (!decoder) continue;
    // If the first file that opens has as many channels as there are files, it stands for all of
    // them. With four files listed and four channels in the first, the loop ends there and the
    // others stay unopened.
    oneFile = decoders.empty() && soundOf(decoder.get()).channels() == files.size();
    decoders.push_back(_decoders.keep(std::move(decoder)));
  }
  // A clip without sound is not an error; it just gets no audio stream.
  if (decoders.empty()) return OV_OK;
  // A single file that does not hold all the channels is checked too. If four are listed and only
  // a stereo one opens, the clip is refused.
  if (!oneFile && !canBeInterleaved(decoders)) return OV_ERR_FILE_READ;
  if (const int status = decoders.size() > 1 ? _interleaver.init(decoders) : OV_OK) return status;

  // The longest file sets the length, matching the interleaver, which fills the shorter ones with
  // silence. With 480000 samples at 48000 Hz the duration is 10 s.
  long long samples = 0;
  for (const OvDecodePipe* decoder : decoders)
    samples = std::max(samples, decoder->getAudioParam(0, "samples").asInt64());
  const double seconds = MediaTime(samples, soundOf(decoders.back()).samplerate(), OV_TIMESCALE).seconds();
  AnyDict params = firstStreamParams(*decoders.back(), OV_STREAM_AUDIO);
  // The other parameters come from the last decoder, which canBeInterleaved found to agree with
  // the rest in rate and sample size.
  params.update({{"channels", oneFile ? files.size() : static_cast<int>(decoders.size())},
                 {"samples", samples},
                 {"duration", seconds},
                 {"aDuration", seconds}});
  _addStream(OV_STREAM_AUDIO, std::move(params), std::move(decoders));
  return OV_OK;
}

void P2Dec::_openPicture(const Any& file) {
  // The host's fourcc goes to the picture alone; sound and proxy are opened without it.
  CodecPtr<OvDecodePipe> decoder = openEssence(file, OV_STREAM_VIDEO, _fourcc);
  if (!decoder) return;
  _picture = _decoders.keep(std::move(decoder));
  _addStream(OV_STREAM_VIDEO, firstStreamParams(*_picture, OV_STREAM_VIDEO), {_picture});
}

void P2Dec::_openProxy(const Any& file) {
  CodecPtr<OvDecodePipe> decoder(OvDecFactory::decodePipe(file));
  if (!decoder) return ov_dbg()->debug("[P2Dec]Opening proxy %s failed", file.utf8().c_str());
  ov_dbg()->debug("[P2Dec]Opened proxy %s", file.utf8().c_str());
  OvDecodePipe* proxy = _decoders.keep(std::move(decoder));

  // Read before the loop, because without a picture the proxy's own video becomes video stream 0
  // there.
  const Any pictureAspect = streamParams(OV_STREAM_VIDEO, 0)["frameAspect"];
  const double aspect = pictureAspect.isNumber() ? pictureAspect.toDouble() : kDefaultFrameAspect;
  for (const int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    if (proxy->nrStreams(type) < 1) continue;
    AnyDict params = firstStreamParams(*proxy, type);
    params.set("proxy", 1);
    if (type == OV_STREAM_VIDEO) {
      params.set("frameAspect", aspect);
      // The pixel shape follows from the picture's aspect: a proxy of 320 x 240 shown at 16:9
      // gives 1.778 * 240 / 320 = 1.333. The lower bound of 1 avoids a division by zero when the
      // width is unknown.
      params.set("pixelAspect", aspect * params.getInt32("height") / std::max(params.getInt32("width"), 1));
    }
    // Picture and sound of the proxy share one decoder, which is listed as the source of both
    // streams.
    _addStream(type, std::move(params), {proxy});
  }
}

}  // namespace

OvCodec* createP2Importer() { return new P2Dec; }
