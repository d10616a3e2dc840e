// "mvmetadec": one video stream whose frames carry a view from each of several files.

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>

#include "builtin/input/inner_decoders.h"
#include "builtin/input/multi_view_xml.h"
#include "builtin/module_factories.h"
#include "core/base/detail/outcome.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/codec/base_decode_pipe.h"
#include "core/codec/factory.h"
#include "core/media/frame.h"
#include "core/xml/detail/value_forms.h"
#include "core/xml/metafile.h"

namespace {

/// Keeps the last word of the decoder factory on a file that did not open.
struct OpenCb final : OvFileOpenCb {
  // Returns OV_OK even for a failure, which is only noted; a later failure replaces the message of
  // an earlier one.
  int fileOpenFinished(int status, const OvFileOpenCbData& data) override {
    if (status != OV_OK) message = data.message;
    return OV_OK;
  }

  Any message;
};

CodecPtr<OvDecodePipe> openViewFile(const Any& file, AnyDict state, OpenCb& callback) {
  // Without a decoder name the factory chooses one by itself. The callback is not passed on then,
  // so its message stays empty and _openView reports the failure in its own words.
  if (!state["name"].isText()) return CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(file));
  state.set("name", state["name"].toString());
  return CodecPtr<OvDecodePipe>(OvDecFactory::restoreDecoder(file, state, &callback));
}

// Runs one decoder per view in step and presents them as a single video stream. openViews has to
// succeed before open, since it fills _views and the stream's parameters. Each read then collects
// one frame per view in _current and links them, and firstView hands out the first of these,
// through which the others travel.
class MVStream final : public DPipeVideoStream {
 public:
  /// There is at least one view. Relative names lie in `folder`, if there is one.
  int openViews(const AnyVector& views, const Any& folder) {
    for (const Any& view : views) {
      if (const int status = _openView(view.asDict(), folder)) return status;
    }
    // Size, rate and length are those of the first view, whatever the others have; only nrViews
    // describes the whole set.
    params() = firstStreamParams(*_views.front().decoder, OV_STREAM_VIDEO);
    params().set("nrViews", views.size());
    return OV_OK;
  }

  int open() override {
    for (const View& view : _views) {
      if (view.decoder->select(OV_STREAM_VIDEO, 0) != OV_OK) return OV_ERR_FAILED;
    }
    return DPipeVideoStream::open();
  }

  int close() override {
    for (const View& view : _views) view.decoder->deselect(OV_STREAM_VIDEO, 0);
    return DPipeVideoStream::close();
  }

  int seek(int64_t frame) {
    int sum = 0;
    // Each decoder is moved even if an earlier one failed, so that the views stay on the same
    // frame where they can. The sum is OV_OK when every seek returns OV_OK.
    for (const View& view : _views) sum += view.decoder->seekToFrame(frame, 0);
    return sum;
  }

  // The stream lasts as long as its longest view. With files of 100, 80 and 100 frames, reads 81
  // to 100 show the second view black, and read 101 returns OV_ERR_END_OF_STREAM.
  int read() {
    _current.clear();
    const OvFrame* live = nullptr;
    for (View& view : _views) {
      const int status = view.decoder->readFrame(0);
      OvFrame* frame = status == OV_OK ? view.decoder->getFramePtr(0) : &view.blank;
      // Only the end of a file may be covered by the blank frame. Any other status, or a missing
      // frame, fails the read for all views, and firstView then returns null.
      if (withoutEndOfStream(status) != OV_OK || !frame) {
        _current.clear();
        return OV_ERR_FAILED;
      }
      if (status == OV_OK) live = frame;
      _current.append(frame);
    }
    OvFrame_linkViews(_current);
    if (!live) return OV_ERR_END_OF_STREAM;
    // _current holds pointers, so the number also reaches blanks that are already linked. It comes
    // from the last view in order that still gave a frame.
    for (View& view : _views) view.blank.frameNumber = live->frameNumber;
    return OV_OK;
  }

  OvFrame* firstView() const { return _current.empty() ? nullptr : _current.front(); }
  const InnerDecoders& decoders() const { return _decoders; }
  InnerDecoders& decoders() { return _decoders; }

 private:
  struct View {
    OvDecodePipe* decoder = nullptr;
    OvFrame blank;  // Shown once the file has ended.
  };

  int _openView(const AnyDict& description, const Any& folder) {
    Any file = description["filename"];
    // An empty or non-text name leaves the decoder null and ends in the "Failed to open" error
    // below.
    const bool named = file.isText() && file;
    if (named && folder && !OvFile::isAbsolutePath(file)) file = OvFile::joinPath(folder, file);

    OpenCb callback;
    CodecPtr<OvDecodePipe> decoder = named ? openViewFile(file, description.getDict("decoder"), callback) : nullptr;
    if (callback.message) return setError(OV_ERR_FAILED, "%s", callback.message.utf8().c_str());
    // The entry is added before the checks, so after a failure _views may hold one with a null
    // decoder. The stream must then be dropped, as MVMetaDec::open does.
    View& view = _views.emplace_back();
    if (!decoder || decoder->nrVideoStreams() < 1 ||
        initFrameFor(view.blank, firstStreamParams(*decoder, OV_STREAM_VIDEO)) != OV_OK) {
      return setError(OV_ERR_FAILED, "Failed to open %s", file.utf8().c_str());
    }
    // A view without frames would be black throughout.
    if (decoder->nrFrames(0) == 0) return setError(OV_ERR_FAILED, "%s holds no whole frame", file.utf8().c_str());
    view.blank.setBlack();
    // _decoders takes the ownership; the view only borrows the pointer.
    view.decoder = _decoders.keep(std::move(decoder));
    return OV_OK;
  }

  InnerDecoders _decoders;
  // A deque grows without moving the views it already holds, so the reference in _openView and the
  // addresses of the blanks stay good.
  std::deque<View> _views;
  TPtrList<OvFrame> _current;
};

// Offers the views as video stream 0. The list of views comes from the host through setParam, or
// else is read from the metafile at each open; reading, seeking and closing are passed on to the
// one MVStream.
class MVMetaDec final : public TakesOnInnerFailures<BaseDecodePipe> {
 public:
  int setParam(const char* name, const Any& value) override {
    if (name != std::string_view("views")) return BaseDecodePipe::setParam(name, value);
    const bool valid = value.isVector() && std::ranges::all_of(value.asVector(), &Any::isDict);
    // A value of the wrong form also drops the earlier list. After it, or after an empty vector,
    // open goes back to reading the metafile.
    _views = valid ? value.asVector() : AnyVector();
    _viewsFromHost = !_views.empty();
    return valid ? OV_OK : OV_ERR_INVALID_PARAM;
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (key == "filename") {
      value = _filename.isText() ? _filename : Any("<Multi-View Input>");
    } else if (key == "filesize") {
      // There is no stream before open, hence the size of 0 and, below, the empty list of files.
      value = _stream() ? _stream()->decoders().fileSize() : 0;
    } else if (key == "_inputFiles") {
      value = _stream() ? _stream()->decoders().files() : AnyVector();
    } else if (key == "fileInfo") {
      value = _fileInfo();
    } else if (key == "store") {
      value = AnyDict("views", _views);
    } else if (key == "isMeta") {
      value = !_hasFilename();
    } else if (key == "metaData") {
      value = AnyVector(kMultiViewElement, AnyDict(kClassKey, kMultiViewElement, "views", _views));
    } else {
      BaseDecodePipe::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int open() override {
    close();
    const OpeningDescription opening(_filename);
    if (opening.isRefused()) return setError(OV_ERR_FAILED, "Failed to open %s", _filename.utf8().c_str());
    if (!_viewsFromHost) {
      OV_ASSERT(_hasFilename(), "Invalid value for 'filename' parameter");
      _views = OvMetafile(_filename).element(kMultiViewElement).asDict().getVector("views");
      if (_views.empty()) return setError(OV_ERR_SYNTAX, "Failed to parse data from metafile");
    }
    // The description is of this importer's kind, so why it does not open is the user's to read.
    auto stream = std::make_unique<MVStream>();
    // Relative names are looked up beside the metafile. The stream joins _streams only once all
    // its views are open, so a failure leaves none behind.
    if (const int status = stream->openViews(_views, OvFile::getPath(_filename))) {
      ov_log()->error("%s", stream->errorDesc());
      // The text passes through "%s" because a file name in it may contain a percent sign.
      return setError(status, "%s", stream->errorDesc());
    }
    _streams.push_back(std::move(stream));
    return OvDecodePipe::open();
  }

  // The frames go out as they are, but the first read failure of a view's file becomes the importer's own error.
  int readFrame(int) override {
    requireState(State::Open, "readFrame");
    return takeOnFailure(_stream()->decoders(), _stream()->read());
  }

  OvFrame* getFramePtr(int) override {
    requireState(State::Open, "getFramePtr");
    return _stream()->firstView();
  }

  int seekToFrame(int64_t frame, int) override {
    requireState(State::Open, "seek");
    return _stream()->seek(frame);
  }

 private:
  // The cast holds because open adds nothing but an MVStream.
  MVStream* _stream() const { return static_cast<MVStream*>(findStream(OV_STREAM_VIDEO, 0)); }
  bool _hasFilename() const { return _filename.isText() && _filename; }

  AnyVector _fileInfo() const {
    AnyVector lines(getParam("filename"));
    for (int i = 0; i < _views.size(); ++i) {
      lines.append(ovFormat("- View #%d: %s", i + 1, _views[i].asDict()["filename"].utf8().c_str()));
    }
    return lines;
  }

  AnyVector _views;
  bool _viewsFromHost = false;
};

}  // namespace

OvCodec* createMultiViewImporter() { return new MVMetaDec; }
