#include "core/codec/file_mux.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/arch/detail/file_claim.h"
#include "core/arch/detail/file_system.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/file_id.h"
#include "core/base/detail/job_context.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/file.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/muxer.h"
#include "core/codec/plugin_names.h"
#include "core/stream/buf_stream_fifo.h"
#include "core/stream/file_buf_stream.h"

namespace {

constexpr char kLogContext[] = "[OvFileMux]";
constexpr char kInvalidState[] = "[OvFileMux] invalid muxer state";
constexpr int kBufferBytes = 4000000;
constexpr int kChunkBytes = 1000000;

// How much larger than its streams a container is expected to be.
constexpr double kUsualOverhead = 1.1;
constexpr double kOldTransportStreamOverhead = 1.8;

CodecPtr<OvMuxer> restoreMuxer(const AnyDict& state) {
  const char* name = state["name"].asString();
  if (!name) {
    ov_log()->error(kInvalidState);
    return nullptr;
  }
  CodecPtr<OvMuxer> muxer = createCodec<OvMuxer>(name);
  if (!muxer) {
    ov_log()->error("[OvFileMux] invalid muxer name %s", name);
    return nullptr;
  }
  muxer->init();
  if (muxer->restore(state) == OV_OK) return muxer;
  ov_log()->error(kInvalidState);
  return nullptr;
}

double inputBytes(const OvFileMuxConfig& config) {
  double total = 0;
  for (int i = 0; i < config.nrStreams(); ++i) {
    const OvElementaryStream& input = config.at(i);
    total += static_cast<double>(input.filesize > 0 ? input.filesize : std::max(OvFile::flength(input.filename), 0LL));
  }
  return std::max(total, 1.0);
}

bool overwritesInput(const OvFileMuxConfig& config) {
  for (int i = 0; i < config.nrStreams(); ++i) {
    if (sameFile(config.filename, config.at(i).filename)) return true;
  }
  return false;
}

// The FIFO that the muxer writes into, and the file behind it.
class LocBufstream final : public OvBufStreamFifoCb {
 public:
  explicit LocBufstream(OvFileMux& remuxer) : _remuxer(remuxer) {}

  /// The file is opened, and emptied, only once the muxer has given its first bytes, so that a muxer that fails before
  /// leaves it as it was.
  int openFifo(const Any& filename) {
    _filename = filename;
    return init(AnyDict("size", kBufferBytes, "chunk", kChunkBytes));
  }

  /// The first failure since `openFifo`. The file of a muxer that succeeded without a byte is made all the same.
  int closeFile(int status) {
    if (status == OV_OK && !_file.inited()) _openFile();
    _file.destroy(0);
    return firstFailure(_failure, _file.writeFailed() ? OV_ERR_FILE_WRITE : OV_OK);
  }

  void drain() {
    bufstream* from = output();
    if (_failure == OV_OK && from->usable(from) > 0 && !_file.inited() && !_openFile()) return;
    bufstream* to = _file.input();
    while (_failure == OV_OK && from->usable(from) > 0) {
      const uint32_t count = std::min(from->chunk_size(from), from->usable(from));
      uint8_t* bytes = from->request(from, count);
      if (!bytes || to->copybytes(to, bytes, count) != count) return _fail(OV_ERR_FILE_WRITE);
      from->confirm(from, count);
    }
  }

  // The muxer, whose write this interrupts, may be written in C.
  void cbProgress(int bytes) override {
    if (const int status = guardedCall(kLogContext, [&] { _remuxer.onProgress(bytes); })) _fail(status);
  }

 private:
  bool _openFile() {
    const int status = _file.init(AnyDict("outfilename", _filename, "size", kBufferBytes));
    if (status != OV_OK) _fail(status);
    return status == OV_OK;
  }

  void _fail(int status) {
    _failure = firstFailure(_failure, status);
    stopProcessing();
  }

  OvFileMux& _remuxer;
  Any _filename;
  OvFileBufStream _file;
  int _failure = OV_OK;
};

}  // namespace

class OvFileMux::Private {
 public:
  explicit Private(OvFileMux& owner) : _owner(owner) {}

  bool running() const { return _running; }

  /// OV_ERR_STATE while a remux runs; after any other failure none does.
  int start(const OvFileMuxConfig& config) {
    if (_running.exchange(true)) return OV_ERR_STATE;
    const std::scoped_lock lock(_threadMutex);
    if (_thread.joinable()) _thread.join();
    const int status = guardedCall(kLogContext, [&] {
      _config = config;
      _totalBytes = inputBytes(_config);
      _processedBytes = 0;
      _muxer = restoreMuxer(_config.muxerState());
      if (!_muxer) return OV_ERR_FAILED;
      _thread = startJobThread([this] { _run(); });
      return OV_OK;
    });
    if (status != OV_OK) {
      _muxer.reset();
      _becomeIdle();
    }
    return status;
  }

  void requestStop() {
    const std::scoped_lock lock(_stopMutex);
    if (!_running || std::exchange(_stopRequested, true)) return;
    if (_fifo) _fifo->stopProcessing();
  }

  void join() {
    if (_threadId == std::this_thread::get_id()) return;
    const std::scoped_lock lock(_threadMutex);
    if (_thread.joinable()) _thread.join();
  }

  /// Returns the progress in permille.
  int advance(int bytes) {
    if (_fifo) _fifo->drain();
    _processedBytes += bytes;
    const bool oldTransportStream = _muxer && _muxer->name() == std::string_view(OV_PLUGIN_TS_OLD_MUXER);
    const double permille = static_cast<double>(_processedBytes) * 1000 / _totalBytes;
    return truncateTo<int>(permille / (oldTransportStream ? kOldTransportStreamOverhead : kUsualOverhead));
  }

 private:
  void _run() {
    _threadId = std::this_thread::get_id();
    const int status = guardedCall(kLogContext, [&] { return _mux(); });
    guardedCall(kLogContext, [&] { _owner.cbDone(status); });
    _threadId = std::thread::id();
    _becomeIdle();
  }

  int _mux() {
    LocBufstream fifo(_owner);
    const ScopeExit release([&] {
      _exposeFifo(nullptr);
      _muxer.reset();
    });
    if (overwritesInput(_config)) {
      ov_log()->error("[OvFileMux] output file %s is also an input", _config.filename.utf8().c_str());
      return OV_ERR_FILE_WRITE;
    }
    // Held as a job's outputs are, against the other writers, while the muxer has not yet written to it.
    ClaimsAhead ahead;
    if (const int status = _claimOutput(ahead)) return status;
    if (const int status = fifo.openFifo(_config.filename)) return status;

    _exposeFifo(&fifo);
    int status = _muxer->muxElementaryStreams(_config, fifo);
    // A muxer that does not check its writes takes no notice of the stop.
    if (_exposeFifo(nullptr)) status = firstFailure(status, OV_ERR_FAILED);
    if (status == OV_OK) fifo.drain();
    if (status != OV_OK && *_muxer->errorDesc()) {
      ov_log()->error("[OvFileMux] %s: %s", _muxer->displayName(), _muxer->errorDesc());
    }
    return firstFailure(fifo.closeFile(status), status);
  }

  int _claimOutput(ClaimsAhead& ahead) const {
    if (ahead.claim(_config.filename)) return OV_OK;
    const int error = errno;
    const std::string name = _config.filename.utf8();
    if (error != 0) {
      ov_log()->error("[OvFileMux] output file %s cannot be written: %s", name.c_str(), systemErrorText(error).c_str());
      return OV_ERR_FILE_WRITE;
    }
    ov_log()->error("[OvFileMux] %s", heldOutputText(_config.filename).c_str());
    return OV_ERR_FILE_WRITE;
  }

  /// Sets the FIFO that a request to stop acts on, and returns whether there has been such a request.
  bool _exposeFifo(LocBufstream* fifo) {
    const std::scoped_lock lock(_stopMutex);
    _fifo = fifo;
    if (_fifo && _stopRequested) _fifo->stopProcessing();
    return _stopRequested;
  }

  void _becomeIdle() {
    const std::scoped_lock lock(_stopMutex);
    _stopRequested = false;
    _running = false;
  }

  OvFileMux& _owner;
  OvFileMuxConfig _config;
  CodecPtr<OvMuxer> _muxer;
  double _totalBytes = 1;
  int64_t _processedBytes = 0;
  std::atomic<bool> _running = false;

  std::mutex _threadMutex;
  std::thread _thread;
  std::atomic<std::thread::id> _threadId;

  // Only the remux thread changes `_fifo`, so that thread reads it without the lock.
  std::mutex _stopMutex;
  LocBufstream* _fifo = nullptr;
  bool _stopRequested = false;
};

OvFileMux::OvFileMux() : _p(std::make_unique<Private>(*this)) {}

OvFileMux::~OvFileMux() { stop(); }

int OvFileMux::remux(const OvFileMuxConfig& config, bool sync) {
  const int status = _p->start(config);
  if (status == OV_ERR_FAILED) cbDone(status);
  if (status == OV_OK && sync) _p->join();
  return status;
}

void OvFileMux::stop() {
  _p->requestStop();
  _p->join();
}

bool OvFileMux::running() const { return _p->running(); }

void OvFileMux::onProgress(int bytes) { cbProgress(_p->advance(bytes)); }

void OvFileMux::cbProgress(int) {}

void OvFileMux::cbDone(int) {}
