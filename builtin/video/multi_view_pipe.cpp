// "mvprocess": a video pipe for each view of a multi-view picture.

#include <optional>
#include <string_view>
#include <vector>

#include "builtin/module_factories.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"
#include "core/transcode/process_util.h"

namespace {

constexpr int kMaxViews = 8;

/// The host puts the filters of the first view in; those of the others are made from the job description.
class MVProcessPipe final : public OvVProcessPipe {
 public:
  int init() override {
    // Repeated calls keep the first pipe and the filters already put into it.
    if (_pipes.empty()) {
      CodecPtr<OvVProcessPipe> first(OvVProcessPipe::create());
      if (!first) return OV_ERR_FAILED;
      _pipes.push_back(std::move(first));
    }
    return OvCodec::init();
  }

  int setParam(const char* name, const Any& value) override {
    const std::string_view key = name;
    if (key == "nrViews") {
      // The count may not change while open, because open builds the pipes from it.
      requireState(State::Initialized, "setParam: nrViews");
      const int views = value.asInt32(1);
      if (views < 1 || views > kMaxViews) return setError(OV_ERR_INVALID_VALUE, "nrViews parameter out of valid range");
      _nrViews = views;
    } else if (key == "jobDescription") {
      const auto* job = value.asPointer<const VideoJobDescription>();
      OV_ASSERT(job);
      _job = *job;
    } else {
      return OvVideoFilter::setParam(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    if (name != std::string_view("nrViews")) return OvVideoFilter::getParam(name, value);
    value = _nrViews;
  }
  using OvCodec::getParam;

  int open() override {
    if (getState() == State::Open) return OV_OK;
    if (const int status = _first("open").open()) return status;
    // Runs when a further pipe cannot be made, by return or by exception: it closes the pipes and
    // cuts the list back to the first.
    ScopeExit undo([this] { guardedCall(name(), [this] { return _closePipes(); }); });
    // With one view the loop does not run and no job description is needed; with three it adds two
    // pipes.
    while (std::ssize(_pipes) < _nrViews) {
      OV_ASSERT(_job);
      CodecPtr<OvVProcessPipe> pipe(OvProcessUtil::createVideoPipeAux(*_job, "vprocess", false));
      if (!pipe) return setError(OV_ERR_STATE, "open: the job description needs no processing");
      _pipes.push_back(std::move(pipe));
    }
    undo.dismiss();
    setState(State::Open);
    return OV_OK;
  }

  int close() override {
    if (getState() != State::Open) return OV_OK;
    // The state changes before the pipes are closed, so a failure among them still leaves this
    // pipe closed.
    setState(State::Initialized);
    return _closePipes();
  }

  int insertFilter(OvVideoFilter* filter, int position) override {
    return _editable("insertFilter").insertFilter(filter, position);
  }
  int removeFilter(int position) override { return _editable("removeFilter").removeFilter(position); }
  int clearFilters() override { return _editable("clearFilters").clearFilters(); }
  OvVideoFilter* filter(int index) const override { return _first("filter").filter(index); }
  int count() const override { return _first("count").count(); }
  OvVideoFilter* filterByName(const char* name, int n) const override {
    return _first("filterByName").filterByName(name, n);
  }
  // The counters speak for the first view alone, which stands for the others as long as the pipes
  // stay in step.
  int framesReady() const override { return _first("framesReady").framesReady(); }
  int totalIn() const override { return _first("totalIn").totalIn(); }
  int totalOut() const override { return _first("totalOut").totalOut(); }
  void store(AnyDict& state) const override { _first("store").store(state); }

  /// Views beyond "nrViews" are ignored.
  int writeFrame(OvFrame* frame) override {
    requireState(State::Open, "writeFrame");
    OV_ASSERT(OvFrame_nrViews(frame) >= _nrViews);
    for (const auto& pipe : _pipes) {
      // Read before the pipe gets the frame, so the walk does not depend on what the pipe does to
      // the link.
      OvFrame* next = frame->nextView;
      // After a mere warning the other views must still get their frames, or the pipes fall out of step.
      if (const int status = withoutWarnings(pipe->writeFrame(frame))) return status;
      frame = next;
    }
    return OV_OK;
  }

  OvFrame* getFramePtr() override {
    requireState(State::Open, "getFramePtr");
    _output.clear();
    for (const auto& pipe : _pipes) _output.append(pipe->getFramePtr());
    // The views come out together or not at all: one pipe without a frame holds back the rest.
    if (_output.contains(nullptr)) return nullptr;
    if (_nrViews > 1) OvFrame_linkViews(_output);
    return _output.front();
  }

  int pop() override {
    requireState(State::Open, "pop");
    int status = OV_OK;
    // The remaining pipes are popped even after a failure, which keeps them in step; the first
    // failure is reported.
    for (const auto& pipe : _pipes) status = firstFailure(status, pipe->pop());
    return status;
  }

  int process(OvDecodePipe* decoder, int stream) override {
    requireState(State::Open, "process");
    if (_nrViews == 1) return _pipes.front()->process(decoder, stream);
    // What the pipes already hold goes first. Only when one asks for input is a picture read, its
    // views spread over the pipes, and the pipes moved on again.
    int status = _advance();
    while (status == OV_ERR_NEED_INPUT) {
      // Without a decoder the need for input goes back to the caller as it is, and so does the
      // status of a failed read; setError sees neither.
      if (!decoder) return status;
      if (const int result = decoder->readFrame(stream)) return result;
      status = writeFrame(decoder->getFramePtr(stream));
      if (status == OV_OK) status = _advance();
    }
    return status == OV_OK ? status : setError(status, "error in process()");
  }
  using OvCodec::process;

 private:
  OvVProcessPipe& _first(const char* operation) const {
    // The first pipe exists only after init, and front on an empty list would be undefined.
    requireInited(operation);
    return *_pipes.front();
  }

  OvVProcessPipe& _editable(const char* operation) const {
    requireState(State::Initialized, operation);
    return *_pipes.front();
  }

  // Moves on what the pipes hold. The first failure of any pipe comes before the need for input.
  int _advance() {
    int failure = OV_OK;
    bool needsInput = false;
    for (const auto& pipe : _pipes) {
      const int status = pipe->process(nullptr, 0);
      needsInput |= status == OV_ERR_NEED_INPUT;
      if (status != OV_ERR_NEED_INPUT) failure = firstFailure(failure, status);
    }
    // OK from one pipe and a need for input from another give the need for input; with an error
    // from a third the error wins, so process stops feeding frames.
    return firstFailure(failure, needsInput ? OV_ERR_NEED_INPUT : OV_OK);
  }

  int _closePipes() {
    // Set up before the closing, so the further pipes go even if a close throws. The first stays,
    // with the filters that the host put in.
    const ScopeExit dropViews([this] { _pipes.resize(1); });
    int status = OV_OK;
    for (const auto& pipe : _pipes) status = firstFailure(status, pipe->close());
    return status;
  }

  std::vector<CodecPtr<OvVProcessPipe>> _pipes;  // One for each view while open, else only the first.
  TPtrList<OvFrame> _output;
  int _nrViews = 1;
  std::optional<VideoJobDescription> _job;
};

}  // namespace

OvCodec* createMultiViewPipe() { return new MVProcessPipe; }
