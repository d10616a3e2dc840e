// "testaenc" records its samples, and writes them as they are.
//
// Events: "writePcm" (the number of samples).

#include <string_view>

#include "core/codec/encoder.h"
#include "core/media/pcm.h"
#include "core/stream/auxinfo.h"
#include "core/stream/auxinfo_records.h"
#include "tests/plugin/scripted_encoder.h"
#include "tests/plugin/test_module.h"

namespace {

class TestAudioEncoder final : public ScriptedEncoder<OvAudioEncoder> {
 public:
  TestAudioEncoder() { _params = AnyDict("samplerate", 48000, "channels", 2, "bitsPerSample", 16); }

  // OV_ALL_SAMPLES is resolved before enter(), so the event carries the real number. A status
  // other than 0 from enter() ends the call with nothing recorded or written. A null `pcm` still
  // makes its event, but gives no unit.
  int writePcm(const OvPcm* pcm, int count) override {
    if (pcm && count == OV_ALL_SAMPLES) count = pcm->count;
    if (const int status = enter("writePcm", count)) return status;
    if (!pcm) return OV_OK;
    const std::string_view bytes(reinterpret_cast<const char*>(pcm->buffer), pcm->samples2bytes(count));
    testControl().recordSamples(*this, bytes);
    return writeUnit(bytes, AUDIO_AU_CODE, OvAuxAudioUnit{});
  }
};

// The initialiser registers the codec while the module loads.
const bool registered = registerTestCodec<TestAudioEncoder>("testaenc");

}  // namespace
