// "filesink" and "nullsink".

#include <string>
#include <string_view>

#include "builtin/module_factories.h"
#include "core/arch/detail/file_claim.h"
#include "core/base/dbg_log.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/sink.h"
#include "core/stream/auxinfo_observer.h"
#include "core/stream/file_buf_stream.h"
#include "core/stream/null_buf_stream.h"

namespace {

constexpr char kNotInited[] = "not inited";
// A name beyond this length gets a hint in the error text.
constexpr size_t kLongFilename = 259;

// A sink around one stream with a buffer of "bufsize" bytes.
template <class Stream>
class StreamSink : public OvSink {
 public:
  // A repeated init() succeeds without running the base's again.
  int init() override { return getState() == State::Constructed ? OvSink::init() : OV_OK; }

  int setParam(const char* name, const Any& value) final {
    if (getState() == State::Constructed) return setError(OV_ERR_FAILED, kNotInited);
    logSetParam(name, value);
    if (name != std::string_view("bufsize")) return _setOtherParam(name, value);
    // Read by _openStream, so a change while the sink is open waits for the next open().
    _bufferSize = value.toInt32();
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    // Unknown names yield an invalid value, which FileSink::getParam takes as the sign to ask
    // OvCodec.
    value = name == std::string_view("bufsize") ? Any(_bufferSize) : Any();
  }
  using OvCodec::getParam;

  int open() final {
    assertInited(kNotInited);
    // Opening an open sink starts over. If the stream then fails to open, the sink is left in
    // Initialized.
    if (getState() == State::Open) close();
    const int status = _openStream();
    if (status == OV_OK) setState(State::Open);
    return status;
  }

  // The state changes before the stream is closed, so even after a failed close the sink counts as
  // closed, and a second close() returns OV_OK.
  int close() final { return _leaveOpenState() ? _closeStream() : OV_OK; }

  OvBufStream* outputStream() final {
    // Available before open(), so that a muxer can attach and set "doNothing" in time for
    // _openStream to read it.
    if (getState() != State::Constructed) return &_stream;
    setError(OV_ERR_FAILED, "Not inited");
    return nullptr;
  }

 protected:
  virtual int _setOtherParam(const char* name, const Any& value) = 0;
  virtual int _openStream() = 0;
  virtual int _closeStream() = 0;

  // False when the sink was not open.
  bool _leaveOpenState() {
    assertInited(kNotInited);
    const bool wasOpen = getState() == State::Open;
    setState(State::Initialized);
    return wasOpen;
  }

  // A member of the sink, so the pointer from outputStream() is valid no longer than the sink.
  Stream _stream;
  int _bufferSize = OV_FILE_BUFFER_DEFAULT_SIZE;
};

class FileSink final : public StreamSink<OvFileBufStream> {
 public:
  FileSink() {
    _stream.setOwner(this);
    // Feeds "bytesWritten".
    _stream.registerObserver(&_progress);
  }

  ~FileSink() override {
    // Closing has to happen in this destructor: close() calls the virtual _closeStream, which is
    // pure again by the time the base is destroyed.
    if (getState() == State::Open) guardedCall("FileSink", [&] { close(); });
    // _progress is destroyed before the base's _stream, so the stream must let go of it first.
    _stream.unregisterObserver(&_progress);
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (key == "filename") {
      value = _filename;
    } else if (key == "bytesWritten") {
      value = static_cast<int64_t>(_progress.bytes());
    } else {
      StreamSink::getParam(name, value);
      if (!value.isValid()) OvCodec::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int flush() override {
    if (getState() != State::Open || _doNothing || !_stream.inited()) return OV_OK;
    // Held over both calls, so that no writer changes the free space between measuring it and
    // asking for more.
    const OVThreads::OvLock lock(_stream.criticalSection());
    bufstream* writer = _stream.input();
    // Asking for more than is free makes the writer store its whole buffer first.
    const uint32_t free = writer->usable(writer);
    // Free space equal to the capacity means that nothing is waiting. Otherwise, with 400 of 1000
    // bytes free, 401 are requested; a null answer means the store failed.
    return free == _capacity || writer->request(writer, free + 1) ? OV_OK : _flushFailed();
  }

  int abort() override {
    // The flag is the opposite of the one in _closeStream, and write failures are not reported
    // here.
    if (_leaveOpenState()) _stream.destroy(true);
    return OV_OK;
  }

 private:
  int _setOtherParam(const char* name, const Any& value) override {
    if (name != std::string_view("filename")) return OvCodec::setParam(name, value);
    _filename = value;
    return OV_OK;
  }

  int _openStream() override {
    // A muxer that writes files of its own sets this on the stream that it is attached to.
    _doNothing = _stream.getParam("doNothing").asInt32() != 0;
    // The sink still counts as open, but without a file; flush() and _closeStream check the flag
    // for that reason.
    if (_doNothing) return OV_OK;

    // Starts "bytesWritten" again for each file.
    _progress.reset();
    if (_stream.init(AnyDict("size", _bufferSize, "outfilename", _filename, "sendProgress", 1)) != OV_OK) {
      const std::string filename = _filename.utf8();
      ov_dbg()->error("Can not create output file '%s'", filename.c_str());
      // Looked up only after a failure, to give a more telling error than the general one below.
      if (const std::string conflict = writerConflict(_filename); !conflict.empty()) {
        return setError(OV_ERR_FILE_WRITE, "%s", conflict.c_str());
      }
      return setError(OV_ERR_FAILED, "Failed to open output file%s",
                      filename.size() > kLongFilename ? " (filename possibly too long)" : "");
    }
    // Measured while the buffer is still empty, as the mark by which flush() knows an empty
    // buffer.
    _capacity = _stream.input()->usable(_stream.input());
    return OV_OK;
  }

  // Destroying the stream writes its buffer and its patches and closes the file, any of which can fail.
  int _closeStream() override {
    const OVThreads::OvLock lock(_stream.criticalSection());
    _stream.destroy(false);
    // Asked after destroy(), since the last writes happen there. With "doNothing" there was no
    // file that could fail.
    return !_doNothing && _stream.writeFailed() ? _flushFailed() : OV_OK;
  }

  int _flushFailed() const {
    ov_dbg()->error("FileSink: error, can not flush %s", _filename.utf8().c_str());
    return OV_ERR_FAILED;
  }

  Any _filename;
  OvWriteProgressObserver _progress;
  uint32_t _capacity = 0;  // Of the open stream; "bufsize" may have changed since.
  bool _doNothing = false;
};

// Takes any parameter name without complaint, so settings meant for a file sink do no harm here.
class NullSink final : public StreamSink<OvNullBufStream> {
  int _setOtherParam(const char*, const Any&) override { return OV_OK; }

  int _openStream() override {
    if (_stream.init(AnyDict("size", _bufferSize)) == OV_OK) return OV_OK;
    return setError(OV_ERR_FAILED, "Failed to init bufstream object");
  }

  int _closeStream() override {
    _stream.destroy(false);
    return OV_OK;
  }
};

}  // namespace

OvCodec* createFileSink() { return new FileSink; }

OvCodec* createNullSink() { return new NullSink; }
