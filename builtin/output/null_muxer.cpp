// "nullmux": takes streams of every type and discards them.

#include <memory>
#include <string_view>

#include "builtin/module_factories.h"
#include "builtin/output/standalone_muxer.h"
#include "core/base/dbg_log.h"
#include "core/stream/null_buf_stream.h"

namespace {

// Gives each added stream a null buffer stream as its sink and leaves the bookkeeping to
// StandaloneMuxer, adding checks of the state and the stream index. Opening resets the audio and
// video streams and requires an enabled one, while closing has nothing to finish.
constexpr char kNotInited[] = "Not initialized";
constexpr int kMaxStreams = 100;

// It stays in the state Initialized while it is open.
class NullMux final : public StandaloneMuxer {
 public:
  void getParam(const char* name, Any& value) const override {
    if (name != std::string_view("maxStreams")) return OvMuxer::getParam(name, value);
    value = AnyDict("total", kMaxStreams, "vids", kMaxStreams, "auds", kMaxStreams, "subs", kMaxStreams);
  }
  using OvCodec::getParam;

  int attachOutStream(OvBufStream* stream) override {
    assertInited(kNotInited);
    return StandaloneMuxer::attachOutStream(stream);
  }

  int detachOutStream() override {
    assertInited(kNotInited);
    return StandaloneMuxer::detachOutStream();
  }

  OvBufStream* addStream(int type, const AnyDict& desc) override {
    return _addInput(type, std::make_unique<OvNullBufStream>(this), desc);
  }

  int removeStream(int type, int stream) override {
    OV_ASSERT((type & ~OV_STREAM_ALL) == 0, "Invalid stream type");
    OV_ASSERT(stream < nrStreams(type), "Invalid stream number");
    return StandaloneMuxer::removeStream(type, stream);
  }

  int open() override {
    bool anyEnabled = false;
    for (int type : {OV_STREAM_AUDIO, OV_STREAM_VIDEO}) {
      // The loop does not stop at the first enabled stream, so every audio and video stream is
      // reset, disabled ones included. Subpicture streams are not visited: a muxer with nothing
      // but those fails to open.
      for (const auto& stream : _inputs[type]) {
        stream->reset();
        anyEnabled = anyEnabled || stream->enabled();
      }
    }
    if (!anyEnabled) ov_dbg()->error("NullMux: no enabled streams!");
    OV_ASSERT(anyEnabled);
    return OV_OK;
  }

  int close() override { return OV_OK; }
};

}  // namespace

OvCodec* createNullMuxer() { return new NullMux; }
