// The XML description of a job that the transcoder parameter "logTask" asks for. It is here, and not with the
// transcoder, because it looks into the batch decoder.

#include "core/base/dbg_log.h"
#include "core/base/file.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/batch/batch_decoder.h"
#include "core/codec/audio_filter.h"
#include "core/codec/detail/module_names.h"
#include "core/codec/detail/stored_state.h"
#include "core/codec/stream_path.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"
#include "core/transcode/detail/transcode_run.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/xml_parser.h"
#include "core/xml/xml_trans.h"

namespace {

// Builds an XML tree that describes a transcoding job and writes it to a file. `_transcodeLog`
// takes the path, the flags and an optional mux state from the settings, and `TranscodeLog` adds
// the muxed file, if asked for, and one element per link with its inputs, encoder and processing.
// A batch decoder is broken up into the segments behind it, while any other decoder is logged as
// one segment. A segment or picture that cannot be read is reported in the log, and the rest of
// the tree is still written.
constexpr OvAVS3plet<const char*> kStreamTypeNames{"video", "audio", "subtitle"};

enum class Role { Input, Output };

struct InputSegment {
  OvDecodePipe* decoder = nullptr;
  int stream = 0;
  MediaTime in;
  MediaTime out;
  // Null for a decoder that is not a batch decoder. Its input then has no "processing" element,
  // and the processing of the link is described with the output stream.
  OvCodec* pipe = nullptr;
};

const char* boolText(bool value) { return value ? "true" : "false"; }

void addDict(XmlNode* parent, const char* name, const AnyDict& dict) {
  XmlTrans().DictToXml(dict, addXmlElement(parent, name));
}

void addValue(XmlNode* parent, const char* name, const Any& value) {
  XmlNode* node = addXmlElement(parent);
  XmlTrans().AnyToXml(value, node);
  // The name is set after `AnyToXml` has filled the node, so that `name` is the one that stays.
  node->setName(name);
}

template <class Pipe>
void addFilters(XmlNode* parent, const OvCodec* codec) {
  // The cast gives null for a null codec and for a pipe of the other kind, and the loop then does
  // nothing. This lets `addProcessing` try both kinds on the same pipe.
  const Pipe* pipe = dynamic_cast<const Pipe*>(codec);
  for (int i = 0; pipe && i < pipe->count(); ++i) {
    const OvCodec& filter = *pipe->filter(i);
    // A plug-in may give its module any name; the state has it too.
    addDict(parent, isXmlName(filter.name()) ? filter.name() : "filter", storedState(filter));
  }
}

void addProcessing(XmlNode* parent, const OvCodec* pipe) {
  // Written even without a filter or a pipe, so the element may be empty.
  XmlNode* node = addXmlElement(parent, "processing");
  addFilters<OvVProcessPipe>(node, pipe);
  addFilters<OvAProcessPipe>(node, pipe);
}

void addPicture(XmlNode* node, const InputSegment& segment) {
  const OvFrame* frame = segment.decoder->getFramePtr(segment.stream);
  // The path, decoder and stream number of the segment are in the tree by now, so a missing frame
  // costs only the picture details.
  if (!frame || !frame->inited()) {
    return ov_log()->error("[logLinkInputNode]cannot access frame ptr for decoder %s", segment.decoder->name());
  }
  addXmlText(node, "pixelFormat", ovFourCCText(frame->four_cc()));
  addValue(node, "framerate", frame->framerate);
  addXmlText(node, "width", std::to_string(frame->width()));
  addXmlText(node, "height", std::to_string(frame->height()));
  addXmlText(node, "frameAspect",
             ovFormat("%f", segment.decoder->getVideoParam(segment.stream, "frameAspect").asDouble()));
  addValue(node, "inPoint", segment.in);
  addValue(node, "outPoint", segment.out);
  if (segment.pipe) addProcessing(node, segment.pipe);
}

// The file that holds this stream alone, or would; invalid when there is no name for it.
Any streamFileOf(const OvEncodePipe& pipe, const TransLink& link, const OvCodec& encoder) {
  const OvMuxer* muxer = pipe.muxer();
  // The `string_view` makes this a comparison of text; two plain pointers would be compared by
  // address.
  const Any names = muxer && muxer->name() == std::string_view(kRawMuxerName) ? muxer->getParam("filenames") : Any();
  if (!names.asVector().empty()) {
    // The list names the audio files first. With two audio streams, audio stream 1 has index 1 and
    // video stream 0 has index 2 + 0 = 2.
    const int audioFirst = link.type() == OV_STREAM_VIDEO ? muxer->nrStreams(OV_STREAM_AUDIO) : 0;
    return names.asVector()[audioFirst + link.encStreamNr()];
  }
  const std::string file = pipe.getFilename().utf8();
  const std::string extension = encoder.getParam("extension").utf8();
  return file.empty() || extension.empty() ? Any() : OvFile::changeExt(file, extension.c_str());
}

class TranscodeLog {
 public:
  TranscodeLog(const OvEncodePipe& pipe, int flags) : _pipe(pipe), _flags(flags) {}

  /// `stored`, unless null, is described in place of the muxer.
  void addMuxedFile(XmlNode* root, const AnyDict* stored) const {
    Any file = _pipe.getFilename();
    AnyDict state;
    Any meta;
    if (stored) {
      // A copy, because two entries are taken out below and the caller's state must keep them.
      state = *stored;
      meta = state["_meta"];
      // A reference into `state`, so it has to be used before the loop below removes its entry.
      // `meta` is a value of its own and outlasts the removal.
      const Any& extension = state["_extension"];
      if (extension.isText() && file.isText()) file = OvFile::changeExt(file, extension.utf8().c_str());
      for (const char* key : {"_extension", "_meta"}) state.remove(key);
    } else if (const OvMuxer* muxer = _pipe.muxer()) {
      state = storedState(*muxer);
      meta = muxer->getParam("meta");
    }

    XmlNode* node = addXmlElement(root, "muxedFile");
    _addPath(node, file, Role::Output);
    addDict(node, "multiplexer", state);
    _addMeta(node, meta.asDict());
  }

  void addOutputStream(XmlNode* root, TransLink& link) const {
    XmlNode* node = addXmlElement(root, "outputStream");
    // The type is an index into the names, so it is tested before the lookup.
    node->setAttr("streamType", ovIsStreamType(link.type()) ? kStreamTypeNames[link.type()] : "unknown");
    // Comes before the encoder is looked up, so that an output without one still shows where its
    // data comes from.
    _addInput(addXmlElement(node, "input"), link);

    const OvEncoder* encoder = _pipe.encoder(link.type(), link.encStreamNr());
    if (!encoder) return;
    addDict(node, "encoder", storedState(*encoder));
    const Any pinfo = encoder->getParam("pinfo");
    // Gets a name of its own, since the same element may also receive a "path" for the stream
    // file.
    if (pinfo.asDict()["file"].isText()) _addPath(node, pinfo.asDict()["file"], Role::Output, "pinfo");
    addProcessing(node, link.processPipe());
    const Any file = _flags & OV_TASKLOG_STREAM_FILES ? streamFileOf(_pipe, link, *encoder) : Any();
    if (file.isValid()) _addPath(node, file, Role::Output);
    if (encoder->getParam("smartRenderingOn")) addXmlElement(node, "smartRendering")->setAttr("srType", "SmartCopy");
    if (encoder->getParam("twoPass")) addXmlElement(node, "multiplePass")->setAttr("nrPasses", "2");
  }

 private:
  void _addPath(XmlNode* parent, const Any& file, Role role, const char* name = "path") const {
    const bool relative = _flags & OV_TASKLOG_RELATIVE;
    // Relative means the bare file name: "dir/a.mpg" is written as "a.mpg", with no regard to
    // where the log itself is stored.
    XmlNode* node = addXmlText(parent, name, relative ? OvFile::getFilename(file.utf8()).utf8() : file.utf8());
    node->setAttr("relative", boolText(relative));
    // Without this flag the attribute is left out altogether; with it, inputs say "false".
    if (_flags & OV_TASKLOG_MARK_OUTPUTS) node->setAttr("output", boolText(role == Role::Output));
  }

  void _addMeta(XmlNode* parent, const AnyDict& meta) const {
    // The images hang below the meta file, so without a text name for that file they are not
    // listed either.
    if (!meta["metaFile"].isText()) return;
    XmlNode* node = addXmlElement(parent, "meta");
    _addPath(node, meta["metaFile"], Role::Input);
    if (!meta["pngFiles"].isVector()) return;
    XmlNode* images = addXmlElement(node, "images");
    for (const Any& file : meta.getVector("pngFiles")) _addPath(images, file, Role::Input);
  }

  void _addInput(XmlNode* node, const TransLink& link) const {
    const auto* batch = dynamic_cast<const OvBatchDecoder*>(link.decoder());
    if (!batch)
      return _addSegment(node, link.type(), {link.decoder(), link.decStreamNr(), link.inPoint(), link.outPoint()});
    for (int i = 0; i < batch->nrSegments(); ++i) {
      InputSegment segment;
      // The call fills the decoder, stream, times and pipe of the segment. If it fails, this
      // segment is left out and the loop goes on with the next.
      if (batch->getSegmentStreamState(i, link.type(), link.decStreamNr(), &segment.decoder, &segment.stream,
                                       &segment.in, &segment.out, &segment.pipe) == OV_OK) {
        _addSegment(node, link.type(), segment);
      } else {
        ov_log()->error("[logLinkInputNode] Cannot log segment %d for %s stream %d", i,
                        OvStreamPath::typeName(link.type()), link.decStreamNr());
      }
    }
  }

  void _addSegment(XmlNode* parent, int type, const InputSegment& segment) const {
    XmlNode* node = addXmlElement(parent, "inputSegment");
    _addPath(node, segment.decoder->getParam("filename"), Role::Input);
    addXmlText(node, "decoder", segment.decoder->name());
    addXmlText(node, "streamNr", std::to_string(segment.stream));
    // For other types the segment ends here, so in and out points are logged for video only.
    if (type == OV_STREAM_VIDEO) addPicture(node, segment);
  }

  // Held by reference, so the pipe must outlive the log; `_transcodeLog` keeps the log on its
  // stack for a single call.
  const OvEncodePipe& _pipe;
  const int _flags;
};

}  // namespace

void TranscodeRun::_transcodeLog() const {
  const Any& file = _settings.logTask["file"];
  // Both a text path and integer flags are needed; if either is missing, nothing is written, and
  // there is no message.
  if (!file.isText() || !_settings.logTask["flags"].isInt()) return;
  const int flags = _settings.logTask["flags"].asInt32();
  const Any& muxState = _settings.logTask["muxState"];
  ov_dbg()->info("Logging transcoder settings to %s, flags =%d%s", file.utf8().c_str(), flags,
                 muxState.isDict() ? ", using stored mux state" : "");

  XmlNode root("transcodingTask");
  root.setAttr("version", "1.0");
  const TranscodeLog log(*_pipe, flags);
  // The stored mux state matters only together with this flag. Anything but a dictionary is passed
  // as null, and the muxer of the pipe is described instead.
  if (flags & OV_TASKLOG_MUXED_FILE) log.addMuxedFile(&root, muxState.isDict() ? &muxState.asDict() : nullptr);
  for (TransLink* link : _task.links()) log.addOutputStream(&root, *link);

  // The folder is made first, so that the file can be created in it. Failing to store the tree is
  // only logged, as the function has no result to pass on.
  OvFile::mkpath(OvFile::getPath(file));
  if (XmlParser::storeXmlTree(file, &root, nullptr) != OV_OK) ov_log()->error("Failed to store transcoding task");
}
